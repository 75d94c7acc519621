// The activation factory of a runtime class: ActivateInstance calls the class's
// creator. The factory is kept in the library's cache, which holds one reference; it
// counts as a live object of the library while anyone besides the cache holds it.
#pragma once

#include "platform_api.h"

#include "interface_table.h"

class ActivationFactory final : public IActivationFactory {
  public:
    using Creator = HRESULT (*)(IInspectable** instance);

    // A new factory with one reference for the caller; E_OUTOFMEMORY leaves nothing.
    static HRESULT Create(Creator create, TrustLevel trustLevel, ActivationFactory** result);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** result) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IInspectable
    STDMETHODIMP GetIids(ULONG* iidCount, IID** iids) override;
    STDMETHODIMP GetRuntimeClassName(HSTRING* className) override;
    STDMETHODIMP GetTrustLevel(TrustLevel* trustLevel) override;

    // IActivationFactory
    STDMETHODIMP ActivateInstance(IInspectable** instance) override;

    static const InterfaceEntry<ActivationFactory> kInterfaces[3];

    ActivationFactory() = default;
    ActivationFactory(const ActivationFactory&) = delete;
    ActivationFactory& operator=(const ActivationFactory&) = delete;

  private:
    ~ActivationFactory() = default;
    template <typename T>
    friend void HeapObjectDelete(T* object);

    LONG volatile referenceCount = 1;
    Creator create = nullptr;
    TrustLevel trustLevel = BaseTrust;
};
