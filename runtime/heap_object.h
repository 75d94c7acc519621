// Objects placed in process-heap memory: the component's objects are made and freed
// this way so that no C++ runtime allocator is needed and allocation failures are plain
// null results.
#pragma once

#include "platform_api.h"

#include <new>

template <typename T>
T* HeapObjectNew() {
    static_assert(alignof(T) <= 8, "the process heap aligns to 8 bytes at least");
    void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(T));
    if (memory == nullptr) {
        return nullptr;
    }
    return new (memory) T();
}

template <typename T>
void HeapObjectDelete(T* object) {
    object->~T();
    HeapFree(GetProcessHeap(), 0, object);
}
