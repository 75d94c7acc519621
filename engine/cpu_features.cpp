// Which kernel sets this processor runs, from the CPUID instruction (and XGETBV: the
// operating system must save the AVX registers). No state: the answer is asked again
// each time, which happens once per decoder.
#include "kernel_table.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>

namespace {

struct CpuidLeaf {
    unsigned int eax, ebx, ecx, edx;
};

CpuidLeaf Cpuid(unsigned int leaf, unsigned int subleaf) {
    CpuidLeaf r = {0, 0, 0, 0};
    if (!__get_cpuid_count(leaf, subleaf, &r.eax, &r.ebx, &r.ecx, &r.edx)) return CpuidLeaf{0, 0, 0, 0};
    return r;
}

bool Bit(unsigned int word, unsigned int bit) { return ((word >> bit) & 1u) != 0; }

// The OS has enabled the XMM and YMM state (XCR0 bits 1 and 2).
bool OsSavesYmm() {
    unsigned int low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6u) == 6u;
}

}  // namespace

bool CpuRunsKernelSet(uint32_t set) {
    const CpuidLeaf basic = Cpuid(1, 0);
    const bool sse2 = Bit(basic.edx, 26);
    const bool sse41 = sse2 && Bit(basic.ecx, 0) && Bit(basic.ecx, 9) && Bit(basic.ecx, 19);
    switch (set) {
        case KERNEL_SET_SCALAR: return true;
        case KERNEL_SET_SSE2: return sse2;
        case KERNEL_SET_SSE41: return sse41;
        case KERNEL_SET_AVX2: {
            // AVX2 code uses BMI1/BMI2, LZCNT and PCLMULQDQ as well, which every AVX2 CPU has
            // in practice but which are tested all the same.
            if (!sse41 || !Bit(basic.ecx, 1) || !Bit(basic.ecx, 27) || !Bit(basic.ecx, 28) ||
                !OsSavesYmm())
                return false;
            const CpuidLeaf extended = Cpuid(7, 0);
            const CpuidLeaf amd = Cpuid(0x80000001u, 0);
            return Bit(extended.ebx, 5) && Bit(extended.ebx, 3) && Bit(extended.ebx, 8) &&
                   Bit(amd.ecx, 5);
        }
        default: return false;
    }
}

#else

bool CpuRunsKernelSet(uint32_t set) { return set == KERNEL_SET_SCALAR; }

#endif
