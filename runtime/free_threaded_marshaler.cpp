/*
 * Forwards the IMarshal methods to an aggregated free-threaded marshaler. AggregateMarshaler
 * stores the marshaler's own unknown, Marshaler asks it for IMarshal for each call, and the
 * destructor releases it. References on that IMarshal count on the outer object, while those on
 * the stored unknown belong to the marshaler alone.
 */
#include "free_threaded_marshaler.h"

// Call once per object, since a second success would overwrite the pointer without releasing it.
// RuntimeObjectCreate calls it after setting weakReference, which the outer object's AddRef and
// Release need.
void FtmBase::AggregateMarshaler(IUnknown* outer) {
    IUnknown* created = nullptr;
    if (SUCCEEDED(CoCreateFreeThreadedMarshaler(outer, &created))) {
        marshaler = created;
    }
}

// This ends the marshaler's own lifetime and does not call back into the outer object's count,
// which has already reached zero.
FtmBase::~FtmBase() {
    if (marshaler != nullptr) {
        marshaler->Release();
    }
}

IMarshal* FtmBase::Marshaler() {
    if (marshaler == nullptr) {
        return nullptr;
    }
    IMarshal* face = nullptr;
    // The reference gained here is on the outer object. Kept in a member it would hold the object
    // alive forever, so each caller releases it after use.
    if (FAILED(marshaler->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&face)))) {
        return nullptr;
    }
    return face;
}

// Each call borrows the marshaler's IMarshal for its duration; without a marshaler the
// answer is E_OUTOFMEMORY, the failure that left it missing.
#define KV_FORWARD_TO_MARSHALER(call) \
    IMarshal* face = Marshaler();     \
    if (face == nullptr) {            \
        return E_OUTOFMEMORY;         \
    }                                 \
    HRESULT hr = face->call;          \
    face->Release();                  \
    return hr

// The borrowed reference also keeps this object alive during the call; the result is saved in a
// local because the release comes before the return.
STDMETHODIMP FtmBase::GetUnmarshalClass(REFIID iid, void* object, DWORD destContext,
                                        void* destContextData, DWORD flags, CLSID* classId) {
    KV_FORWARD_TO_MARSHALER(
        GetUnmarshalClass(iid, object, destContext, destContextData, flags, classId));
}

STDMETHODIMP FtmBase::GetMarshalSizeMax(REFIID iid, void* object, DWORD destContext,
                                        void* destContextData, DWORD flags, DWORD* size) {
    KV_FORWARD_TO_MARSHALER(GetMarshalSizeMax(iid, object, destContext, destContextData, flags, size));
}

STDMETHODIMP FtmBase::MarshalInterface(IStream* stream, REFIID iid, void* object, DWORD destContext,
                                       void* destContextData, DWORD flags) {
    KV_FORWARD_TO_MARSHALER(MarshalInterface(stream, iid, object, destContext, destContextData, flags));
}

STDMETHODIMP FtmBase::UnmarshalInterface(IStream* stream, REFIID iid, void** result) {
    // An interface out pointer is null on failure, also when no marshaler answers.
    if (result != nullptr) {
        *result = nullptr;
    }
    KV_FORWARD_TO_MARSHALER(UnmarshalInterface(stream, iid, result));
}

STDMETHODIMP FtmBase::ReleaseMarshalData(IStream* stream) {
    KV_FORWARD_TO_MARSHALER(ReleaseMarshalData(stream));
}

STDMETHODIMP FtmBase::DisconnectObject(DWORD reserved) {
    KV_FORWARD_TO_MARSHALER(DisconnectObject(reserved));
}

#undef KV_FORWARD_TO_MARSHALER
