// Owns one COM reference: released when the holder goes.
#pragma once

#include <utility>

// Move-only: a copy would need an AddRef, which nothing here calls, and two holders would release
// one reference twice.
template <typename Interface>
class ComPtr {
  public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        // Without this test a self-move would release the reference and leave the holder empty.
        if (this != &other) {
            Reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }

    Interface* Get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // For out parameters: drops the current reference first.
    Interface** Receive() {
        Reset();
        return &pointer_;
    }
    void Reset() {
        // The member is nulled before Release runs, so code reached from Release finds the holder
        // already empty.
        if (pointer_ != nullptr) std::exchange(pointer_, nullptr)->Release();
    }

  private:
    Interface* pointer_ = nullptr;
};
