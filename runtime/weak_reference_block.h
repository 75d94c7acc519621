// The weak-reference block made together with each reference-counted object. It holds
// the object's strong reference count and a pointer back to the object, and lives on
// (with a count of its own) while weak references to the object exist, so that Resolve
// can tell a dead object from a live one without touching freed memory.
#pragma once

#include "platform_api.h"

class WeakReferenceBlock final : public IWeakReference {
  public:
    // A block with a strong count of 1 and one block reference (the object's); null when
    // out of memory.
    static WeakReferenceBlock* Create();

    // Links the block to its object; done once, before the object is handed out.
    void Attach(IInspectable* object) { this->object = object; }

    ULONG StrongAddRef();
    // Returns the new strong count; at 0 the caller destroys the object and then
    // releases the object's block reference.
    ULONG StrongRelease();

    // IUnknown: the block's own count.
    STDMETHODIMP QueryInterface(REFIID iid, void** result) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IWeakReference: the requested interface of the object while it lives, otherwise
    // S_OK with a null result. Never revives an object whose strong count reached 0.
    STDMETHODIMP Resolve(REFIID iid, IInspectable** result) override;

    WeakReferenceBlock() = default;
    WeakReferenceBlock(const WeakReferenceBlock&) = delete;
    WeakReferenceBlock& operator=(const WeakReferenceBlock&) = delete;

  private:
    ~WeakReferenceBlock() = default;
    template <typename T>
    friend void HeapObjectDelete(T* object);

    LONG volatile strongCount = 1;
    LONG volatile blockCount = 1;
    IInspectable* object = nullptr;
};
