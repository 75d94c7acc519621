// The parts of the C++ runtime that the component's code needs, without a C runtime:
// the allocation operators on the process heap, std::nothrow, and the handler the
// compiler puts into the virtual tables of abstract interface classes.
#include <windows.h>

#include <cstddef>
#include <new>

namespace std {
const nothrow_t nothrow{};
}  // namespace std

namespace {

void* HeapAllocate(std::size_t bytes) {
    // A zero-byte request still yields a distinct block, as operator new requires.
    return HeapAlloc(GetProcessHeap(), 0, bytes != 0 ? bytes : 1);
}

void HeapRelease(void* block) {
    if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

// The throwing forms cannot report failure without exceptions; the component uses
// the nothrow forms, so a failure here ends the process at once instead of handing
// back a null pointer the caller does not test.
void* HeapAllocateOrTrap(std::size_t bytes) {
    void* block = HeapAllocate(bytes);
    if (block == nullptr) __builtin_trap();
    return block;
}

}  // namespace

void* operator new(std::size_t bytes) { return HeapAllocateOrTrap(bytes); }
void* operator new[](std::size_t bytes) { return HeapAllocateOrTrap(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return HeapAllocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return HeapAllocate(bytes); }

void operator delete(void* block) noexcept { HeapRelease(block); }
void operator delete[](void* block) noexcept { HeapRelease(block); }
void operator delete(void* block, std::size_t) noexcept { HeapRelease(block); }
void operator delete[](void* block, std::size_t) noexcept { HeapRelease(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { HeapRelease(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { HeapRelease(block); }

// Reached only through a call of a pure virtual function during construction or
// destruction of an interface class: a bug, so stop.
extern "C" void __cxa_pure_virtual() { __builtin_trap(); }
