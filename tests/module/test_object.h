// A small runtime class built on the activation machinery, for the white-box tests:
// an agile IMediaExtension with weak references, counting its destructions.
#pragma once

#include "platform_api.h"

#include "runtime_class.h"

class TestObject final : public RuntimeClass<TestObject, IMediaExtension, FtmBase> {
  public:
    static constexpr InterfaceEntry<TestObject> kInterfaces[] = {
        {&IID_IUnknown, InterfaceFace<TestObject, IMediaExtension>, false},
        {&IID_IInspectable, InterfaceFace<TestObject, IMediaExtension>, false},
        {&IID_IMediaExtension, InterfaceFace<TestObject, IMediaExtension>, true},
        {&IID_IWeakReferenceSource, InterfaceFace<TestObject, IWeakReferenceSource>, true},
        {&IID_IMarshal, InterfaceFace<TestObject, IMarshal>, false},
        {&IID_IAgileObject, InterfaceFace<TestObject, IMarshal>, false},
    };
    static constexpr WCHAR kRuntimeClassName[] = L"Test.Object";
    static constexpr TrustLevel kTrustLevel = PartialTrust;

    STDMETHODIMP SetProperties(IPropertySet*) override { return S_OK; }

    ~TestObject() { ++destroyed; }

    static inline int destroyed = 0;
};
