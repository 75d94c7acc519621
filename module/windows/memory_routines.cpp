// The memory routines that the compiler emits calls to (structure copies, zeroing,
// large initialisers) and that the component calls through <cstring>. The DLL has no
// C runtime, so they live here. This unit is compiled with -ffreestanding and without
// loop-to-call pattern matching, so that the loops below do not become calls to
// themselves.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using Word = uintptr_t;

bool WordAligned(const void* a, const void* b) {
    return ((reinterpret_cast<uintptr_t>(a) | reinterpret_cast<uintptr_t>(b)) & (sizeof(Word) - 1)) == 0;
}

}  // namespace

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    if (WordAligned(to, from)) {
        // Both aligned: whole words first. Word objects are accessed through
        // may_alias types, so no strict-aliasing assumption is made.
        using AliasWord __attribute__((may_alias)) = Word;
        for (; count >= sizeof(Word); count -= sizeof(Word)) {
            *reinterpret_cast<AliasWord*>(to) = *reinterpret_cast<const AliasWord*>(from);
            to += sizeof(Word);
            from += sizeof(Word);
        }
    }
    for (; count != 0; --count) *to++ = *from++;
    return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    // Compare as integers: the two blocks may belong to different objects.
    const uintptr_t toAddress = reinterpret_cast<uintptr_t>(to);
    const uintptr_t fromAddress = reinterpret_cast<uintptr_t>(from);
    if (toAddress <= fromAddress || toAddress - fromAddress >= count)
        return memcpy(destination, source, count);
    // Overlapping with the destination above the source: copy from the end.
    while (count != 0) {
        --count;
        to[count] = from[count];
    }
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto byte = static_cast<unsigned char>(value);
    for (; count != 0; --count) *to++ = byte;
    return destination;
}

int memcmp(const void* first, const void* second, size_t count) {
    const auto* a = static_cast<const unsigned char*>(first);
    const auto* b = static_cast<const unsigned char*>(second);
    for (; count != 0; --count, ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
    }
    return 0;
}

}  // extern "C"
