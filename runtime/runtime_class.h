// The base of the component's runtime classes: the IUnknown and IInspectable answers
// from the class's interface table, the strong count kept in the weak-reference block,
// the IWeakReferenceSource face, and the module object count from construction to the
// end of the last Release (after the object, its marshaler and its share of the
// weak-reference block are gone). RuntimeObjectCreate makes an object the one way
// objects are made.
//
// Derived supplies:
//   static constexpr InterfaceEntry<Derived> kInterfaces[]   the faces it answers for
//   static constexpr WCHAR kRuntimeClassName[]               its runtime class name
//   static constexpr TrustLevel kTrustLevel                  its trust level
#pragma once

#include "platform_api.h"

#include "free_threaded_marshaler.h"
#include "heap_object.h"
#include "interface_table.h"
#include "module_object_count.h"
#include "weak_reference_block.h"

#include <type_traits>

template <typename Derived, typename MainFace, typename... Faces>
class RuntimeClass : public MainFace, public IWeakReferenceSource, public Faces... {
  public:
    RuntimeClass(const RuntimeClass&) = delete;
    RuntimeClass& operator=(const RuntimeClass&) = delete;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** result) override {
        return QueryInterfaceFromTable(static_cast<Derived*>(this), Derived::kInterfaces, iid, result);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return weakReference->StrongAddRef(); }
    STDMETHODIMP_(ULONG) Release() override {
        WeakReferenceBlock* block = weakReference;
        ULONG count = block->StrongRelease();
        if (count == 0) {
            HeapObjectDelete(static_cast<Derived*>(this));
            block->Release();  // the object's own reference to its block
            // Last: DllCanUnloadNow may answer S_OK from here on, so none of the
            // library's code may run for this object afterwards.
            ModuleObjectCountDecrement();
        }
        return count;
    }

    // IInspectable
    STDMETHODIMP GetIids(ULONG* iidCount, IID** iids) override {
        return PublishedIidsFromTable(Derived::kInterfaces, iidCount, iids);
    }
    STDMETHODIMP GetRuntimeClassName(HSTRING* className) override {
        if (className == nullptr) {
            return E_POINTER;
        }
        constexpr UINT32 length = sizeof(Derived::kRuntimeClassName) / sizeof(WCHAR) - 1;
        return WindowsCreateString(Derived::kRuntimeClassName, length, className);
    }
    STDMETHODIMP GetTrustLevel(TrustLevel* trustLevel) override {
        if (trustLevel == nullptr) {
            return E_POINTER;
        }
        *trustLevel = Derived::kTrustLevel;
        return S_OK;
    }

    // IWeakReferenceSource
    STDMETHODIMP GetWeakReference(IWeakReference** weak) override {
        if (weak == nullptr) {
            return E_POINTER;
        }
        weakReference->AddRef();
        *weak = weakReference;
        return S_OK;
    }

    // The object's identity: the main face as IInspectable.
    IInspectable* Inspectable() { return static_cast<MainFace*>(this); }

  protected:
    RuntimeClass() { ModuleObjectCountIncrement(); }
    ~RuntimeClass() = default;

  private:
    template <typename T>
    friend HRESULT RuntimeObjectCreate(T** result);

    WeakReferenceBlock* weakReference = nullptr;
};

// Makes a T together with its weak-reference block and, for agile classes, the
// aggregated free-threaded marshaler. The caller holds the only reference. When either
// allocation fails the answer is E_OUTOFMEMORY and nothing is left allocated; a failed
// marshaler leaves the object usable (its IMarshal methods report E_OUTOFMEMORY).
template <typename T>
HRESULT RuntimeObjectCreate(T** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    *result = nullptr;
    WeakReferenceBlock* block = WeakReferenceBlock::Create();
    if (block == nullptr) {
        return E_OUTOFMEMORY;
    }
    T* object = HeapObjectNew<T>();
    if (object == nullptr) {
        block->Release();
        return E_OUTOFMEMORY;
    }
    object->weakReference = block;
    block->Attach(object->Inspectable());
    if constexpr (std::is_base_of<FtmBase, T>::value) {
        object->AggregateMarshaler(object->Inspectable());
    }
    *result = object;
    return S_OK;
}

// A new T, delivered as one of its faces (null on failure). IInspectable is reached
// through the class's own choice of base, as every other face by conversion.
template <typename T, typename Face>
HRESULT RuntimeObjectCreateAs(Face** face) {
    if (face == nullptr) {
        return E_POINTER;
    }
    T* object = nullptr;
    HRESULT hr = RuntimeObjectCreate(&object);
    if constexpr (std::is_same<Face, IInspectable>::value) {
        *face = SUCCEEDED(hr) ? object->Inspectable() : nullptr;
    } else {
        *face = SUCCEEDED(hr) ? object : nullptr;
    }
    return hr;
}

// The creator that an activation factory calls: a new T as IInspectable.
template <typename T>
HRESULT RuntimeObjectActivate(IInspectable** instance) {
    return RuntimeObjectCreateAs<T>(instance);
}
