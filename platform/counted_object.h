// The IUnknown of the platform's plain objects (not attribute stores): an atomic
// reference count that deletes the object at zero, its place in the live-object count,
// and QueryInterface for IUnknown and the object's interface. An object may also answer
// a private identifier with itself, without a reference, so that the platform can tell
// its own objects from foreign ones behind the same interface (Native).
#pragma once

#include "platform_internal.h"

namespace platform {

template <typename Interface>
class CountedObject : public Interface {
  public:
    CountedObject(const CountedObject&) = delete;
    CountedObject& operator=(const CountedObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (native_ != nullptr && riid == *native_) {
            *ppv = this;
            return S_OK;
        }
        if (riid == IID_IUnknown || riid == own_) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = refs_.Release();
        if (left == 0) delete this;
        return left;
    }

    // The platform's Derived object behind an interface (no reference), or null.
    template <typename Derived>
    static Derived* Native(IUnknown* object, REFIID native) {
        void* found = nullptr;
        if (object == nullptr || FAILED(object->QueryInterface(native, &found))) return nullptr;
        return static_cast<Derived*>(static_cast<CountedObject*>(found));
    }

  protected:
    // `own` and `native` have static storage (DEFINE_GUID constants).
    explicit CountedObject(REFIID own, const GUID* native = nullptr) : own_(own), native_(native) {
        ObjectCreated();
    }
    virtual ~CountedObject() { ObjectDestroyed(); }

  private:
    const GUID& own_;
    const GUID* const native_;
    RefCount refs_;
};

}  // namespace platform
