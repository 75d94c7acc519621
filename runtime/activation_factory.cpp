/*
 * Implements a class's activation factory on one atomic reference count and the interface table.
 * Create hands out a factory with count 1, which the module object count does not yet see; AddRef
 * and Release adjust that count only when crossing between 1 and 2. ActivateInstance passes the
 * request to the creator stored by Create.
 */
#include "activation_factory.h"

#include "heap_object.h"
#include "module_object_count.h"

// The three entries give the same pointer, so identity comparisons through IUnknown hold. Only
// IActivationFactory is published, so GetIids returns one identifier.
const InterfaceEntry<ActivationFactory> ActivationFactory::kInterfaces[3] = {
    {&IID_IUnknown, InterfaceFace<ActivationFactory, IActivationFactory>, false},
    {&IID_IInspectable, InterfaceFace<ActivationFactory, IActivationFactory>, false},
    {&IID_IActivationFactory, InterfaceFace<ActivationFactory, IActivationFactory>, true},
};

HRESULT ActivationFactory::Create(Creator create, TrustLevel trustLevel, ActivationFactory** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    // Stored before the null test, so a failed allocation leaves the caller's pointer null.
    ActivationFactory* factory = HeapObjectNew<ActivationFactory>();
    *result = factory;
    if (factory == nullptr) {
        return E_OUTOFMEMORY;
    }
    factory->create = create;
    factory->trustLevel = trustLevel;
    return S_OK;
}

STDMETHODIMP ActivationFactory::QueryInterface(REFIID iid, void** result) {
    return QueryInterfaceFromTable(this, kInterfaces, iid, result);
}

// The cache's reference is the first one: the count going from 1 to 2 means a holder
// besides the cache appeared, from 2 to 1 that the last of them left.
STDMETHODIMP_(ULONG) ActivationFactory::AddRef() {
    LONG count = InterlockedIncrement(&referenceCount);
    if (count == 2) {
        ModuleObjectCountIncrement();
    }
    return static_cast<ULONG>(count);
}

STDMETHODIMP_(ULONG) ActivationFactory::Release() {
    LONG count = InterlockedDecrement(&referenceCount);
    if (count == 1) {
        ModuleObjectCountDecrement();
    } else if (count == 0) {
        HeapObjectDelete(this);
    }
    // The local copy is returned because the object, and its referenceCount, may already be freed.
    return static_cast<ULONG>(count);
}

STDMETHODIMP ActivationFactory::GetIids(ULONG* iidCount, IID** iids) {
    return PublishedIidsFromTable(kInterfaces, iidCount, iids);
}

STDMETHODIMP ActivationFactory::GetRuntimeClassName(HSTRING* className) {
    if (className == nullptr) {
        return E_POINTER;
    }
    *className = nullptr;
    // A factory has no runtime class name to give; the null message attaches no text of its own to
    // the reported error.
    RoOriginateError(E_ILLEGAL_METHOD_CALL, nullptr);
    return E_ILLEGAL_METHOD_CALL;
}

STDMETHODIMP ActivationFactory::GetTrustLevel(TrustLevel* level) {
    if (level == nullptr) {
        return E_POINTER;
    }
    *level = trustLevel;
    return S_OK;
}

STDMETHODIMP ActivationFactory::ActivateInstance(IInspectable** instance) {
    if (instance == nullptr) {
        return E_POINTER;
    }
    // The creator alone decides what the instance pointer holds on failure; RuntimeObjectActivate,
    // for one, sets it to null.
    return create(instance);
}
