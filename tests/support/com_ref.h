// An owned COM reference for tests: released when the holder goes.
#pragma once

// Owns one reference to a COM object and releases it on destruction, on Reset and before Out
// exposes the slot for a new pointer. Adopting a raw pointer takes over the caller's reference
// without AddRef, and a move hands it on through Detach, so neither touches the count.
template <typename T>
class ComRef {
  public:
    ComRef() = default;
    explicit ComRef(T* adopted) : held(adopted) {}
    ~ComRef() { Reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& other) noexcept : held(other.Detach()) {}
    ComRef& operator=(ComRef&& other) noexcept {
        // Without this test a self-move would release the held object.
        if (this != &other) {
            Reset();
            held = other.Detach();
        }
        return *this;
    }

    T* Get() const { return held; }
    T* operator->() const { return held; }
    explicit operator bool() const { return held != nullptr; }
    // For out parameters: drops what is held first.
    T** Out() {
        Reset();
        return &held;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* Detach() {
        T* detached = held;
        held = nullptr;
        return detached;
    }
    void Reset() {
        if (held != nullptr) {
            held->Release();
            held = nullptr;
        }
    }

  private:
    T* held = nullptr;
};
