// com_ptr<T>: owns one COM reference, released when the holder goes. The one smart
// pointer of everything above platform/ (the component, the tool, the tests).
//
// Header-only and freestanding: no exceptions, no RTTI, no C runtime and no standard
// library, so that it builds into the DLL as well as into programs.
//
//   get()        the pointer, no reference taken
//   put()        releases what is held and gives the slot, for an out parameter
//   put_void()   the same as void**, for QueryInterface-style out parameters
//   attach(p)    releases what is held and takes over the caller's reference p
//   detach()     gives up the reference to the caller, holding nothing
//   reset()      releases what is held
//   copy_to(pp)  a new reference for the caller in *pp (null when empty)
//   = p          shares p: AddRef of p, then Release of what was held
//
// There is deliberately no constructor from a raw pointer: adopting (attach) and
// sharing (assignment) are always spelled out.
#pragma once

template <typename T>
class com_ptr {
  public:
    com_ptr() noexcept = default;
    com_ptr(decltype(nullptr)) noexcept {}
    ~com_ptr() { reset(); }

    com_ptr(const com_ptr& other) noexcept : ptr_(other.ptr_) {
        if (ptr_ != nullptr) ptr_->AddRef();
    }
    com_ptr(com_ptr&& other) noexcept : ptr_(other.detach()) {}
    com_ptr& operator=(const com_ptr& other) noexcept { return *this = other.ptr_; }
    com_ptr& operator=(com_ptr&& other) noexcept {
        if (this != &other) attach(other.detach());
        return *this;
    }
    com_ptr& operator=(T* other) noexcept {
        if (other != nullptr) other->AddRef();
        if (ptr_ != nullptr) ptr_->Release();
        ptr_ = other;
        return *this;
    }
    com_ptr& operator=(decltype(nullptr)) noexcept {
        reset();
        return *this;
    }

    T* get() const noexcept { return ptr_; }
    T* operator->() const noexcept { return ptr_; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }

    void reset() noexcept {
        if (ptr_ != nullptr) detach()->Release();
    }
    void attach(T* other) noexcept {
        reset();
        ptr_ = other;
    }
    T* detach() noexcept {
        T* detached = ptr_;
        ptr_ = nullptr;
        return detached;
    }
    T** put() noexcept {
        reset();
        return &ptr_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
    void copy_to(T** out) const noexcept {
        if (ptr_ != nullptr) ptr_->AddRef();
        *out = ptr_;
    }

  private:
    T* ptr_ = nullptr;
};
