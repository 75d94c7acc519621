// The IMarshal face of an agile object: the calls go to a free-threaded marshaler that
// the object aggregates when it is made. When that marshaler could not be made the
// object still answers for IMarshal, and each method reports E_OUTOFMEMORY.
#pragma once

#include "platform_api.h"

class FtmBase : public IMarshal {
  public:
    FtmBase(const FtmBase&) = delete;
    FtmBase& operator=(const FtmBase&) = delete;

    // Aggregates a free-threaded marshaler with outer as its controlling unknown. A
    // failure leaves the face without a marshaler; the object is still usable.
    void AggregateMarshaler(IUnknown* outer);

    STDMETHODIMP GetUnmarshalClass(REFIID iid, void* object, DWORD destContext, void* destContextData,
                                   DWORD flags, CLSID* classId) override;
    STDMETHODIMP GetMarshalSizeMax(REFIID iid, void* object, DWORD destContext, void* destContextData,
                                   DWORD flags, DWORD* size) override;
    STDMETHODIMP MarshalInterface(IStream* stream, REFIID iid, void* object, DWORD destContext,
                                  void* destContextData, DWORD flags) override;
    STDMETHODIMP UnmarshalInterface(IStream* stream, REFIID iid, void** result) override;
    STDMETHODIMP ReleaseMarshalData(IStream* stream) override;
    STDMETHODIMP DisconnectObject(DWORD reserved) override;

  protected:
    FtmBase() = default;
    ~FtmBase();

  private:
    // The marshaler's IMarshal with a reference (through the outer object), or null.
    IMarshal* Marshaler();

    IUnknown* marshaler = nullptr;  // the aggregated marshaler's own unknown
};
