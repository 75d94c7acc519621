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
// A word at any address: x86 loads and stores unaligned words as they are, and the
// attributes tell the compiler so (and that it may alias anything).
using UnalignedWord __attribute__((aligned(1), may_alias)) = Word;

inline Word LoadWord(const unsigned char* p) { return *reinterpret_cast<const UnalignedWord*>(p); }
inline void StoreWord(unsigned char* p, Word w) { *reinterpret_cast<UnalignedWord*>(p) = w; }

}  // namespace

extern "C" {

// Four words per step while they last, then bytes: the copies of the component are of
// input samples and accumulated frames, thousands of bytes at any alignment.
void* memcpy(void* destination, const void* source, size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    for (; count >= 4 * sizeof(Word); count -= 4 * sizeof(Word)) {
        const Word a = LoadWord(from), b = LoadWord(from + sizeof(Word));
        const Word c = LoadWord(from + 2 * sizeof(Word)), d = LoadWord(from + 3 * sizeof(Word));
        StoreWord(to, a);
        StoreWord(to + sizeof(Word), b);
        StoreWord(to + 2 * sizeof(Word), c);
        StoreWord(to + 3 * sizeof(Word), d);
        to += 4 * sizeof(Word);
        from += 4 * sizeof(Word);
    }
    for (; count != 0; --count) *to++ = *from++;
    return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    // Compare as integers: the two blocks may belong to different objects. Below the
    // source (or apart from it), each group of words is read before it is written over.
    const uintptr_t toAddress = reinterpret_cast<uintptr_t>(to);
    const uintptr_t fromAddress = reinterpret_cast<uintptr_t>(from);
    if (toAddress <= fromAddress || toAddress - fromAddress >= count)
        return memcpy(destination, source, count);
    // Overlapping with the destination above the source: copy from the end.
    for (; count >= sizeof(Word); count -= sizeof(Word))
        StoreWord(to + count - sizeof(Word), LoadWord(from + count - sizeof(Word)));
    while (count != 0) {
        --count;
        to[count] = from[count];
    }
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto byte = static_cast<unsigned char>(value);
    Word pattern = byte;
    for (size_t shift = 8; shift < 8 * sizeof(Word); shift *= 2) pattern |= pattern << shift;
    for (; count >= sizeof(Word); count -= sizeof(Word), to += sizeof(Word)) StoreWord(to, pattern);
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
