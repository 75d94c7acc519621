// The base of the component's COM objects that are not runtime classes (the media
// source, the pending open of a byte-stream handler): QueryInterface from the class's
// interface table, an atomic reference count, and the module object count from
// construction to the end of the last Release. ComObjectCreate makes one.
//
// Derived supplies:
//   static constexpr InterfaceEntry<Derived> kInterfaces[]   the faces it answers for
// and lets HeapObjectDelete reach its destructor.
#pragma once

#include "platform_api.h"

#include "heap_object.h"
#include "interface_table.h"
#include "module_object_count.h"

template <typename Derived, typename... Faces>
class ComObject : public Faces... {
  public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** result) override {
        return QueryInterfaceFromTable(static_cast<Derived*>(this), Derived::kInterfaces, iid, result);
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&referenceCount));
    }
    STDMETHODIMP_(ULONG) Release() override {
        LONG count = InterlockedDecrement(&referenceCount);
        if (count == 0) {
            HeapObjectDelete(static_cast<Derived*>(this));
            // Last: DllCanUnloadNow may answer S_OK from here on.
            ModuleObjectCountDecrement();
        }
        return static_cast<ULONG>(count);
    }

  protected:
    ComObject() { ModuleObjectCountIncrement(); }
    ~ComObject() = default;

  private:
    LONG volatile referenceCount = 1;
};

// A new T with one reference for the caller; E_OUTOFMEMORY leaves nothing.
template <typename T>
HRESULT ComObjectCreate(T** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    *result = HeapObjectNew<T>();
    return *result != nullptr ? S_OK : E_OUTOFMEMORY;
}
