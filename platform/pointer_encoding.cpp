// EncodePointer/DecodePointer: XOR with a per-process key drawn once from the random
// device. The key is odd so that no pointer encodes to itself.
#include <random>

#include "platform_internal.h"

namespace {

uintptr_t MakeKey() {
    uint64_t bits = 0;
    try {
        std::random_device device;
        bits = (static_cast<uint64_t>(device()) << 32) ^ device();
    } catch (...) {
        // No random device: fall back to an address that varies between runs.
        bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&bits)) * 0x9E3779B97F4A7C15u;
    }
    return static_cast<uintptr_t>(bits) | 1u;
}

uintptr_t Key() {
    static const uintptr_t key = MakeKey();
    return key;
}

}  // namespace

PVOID EncodePointer(PVOID Ptr) {
    return reinterpret_cast<PVOID>(reinterpret_cast<uintptr_t>(Ptr) ^ Key());
}
PVOID DecodePointer(PVOID Ptr) { return EncodePointer(Ptr); }

// Thread notifications do not exist for shared objects; nothing to turn off.
BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }
