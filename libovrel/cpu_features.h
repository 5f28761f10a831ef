// What this processor offers beyond the instruction set the library is
// compiled for, asked in one place: the bit gather of the explode fast path
// and the carry-less multiply of the CRC-32. Everything else in the library
// is plain portable code.
#pragma once
#include <bit>
#include <cstdint>

enum CpuFeature : uint32_t {
    // A bit-gather instruction that runs in a cycle or so (see gather_bits).
    CPU_FAST_BIT_GATHER = 1u << 0,
    // Carry-less multiply on 128-bit registers, with SSE4.1.
    CPU_CARRYLESS_MULTIPLY = 1u << 1,
    // The same on 256-bit registers, two lanes per instruction, with AVX2.
    CPU_WIDE_CARRYLESS_MULTIPLY = 1u << 2,
};

// The CpuFeature bits this processor has. Found out on the first call and
// kept; threads that meet on the first call all find the same answer, so
// there is nothing to lock.
uint32_t cpu_features();

inline bool cpu_has(uint32_t feature) { return (cpu_features() & feature) != 0; }

// The bits of `bits` where `mask` has ones, packed from bit 0 up in their
// order. One instruction where the processor has it; called on the fast
// path only when cpu_has(CPU_FAST_BIT_GATHER), elsewhere a decoder takes its
// bits one field at a time. The loop below is the same gather for builds
// without the instruction (GATHER_BITS_PORTABLE): there only the tests call
// it, so that they check the gathered path on every machine.
#if defined(__x86_64__) && defined(__GNUC__)
constexpr bool GATHER_BITS_PORTABLE = false;  // the instruction, which needs CPU_FAST_BIT_GATHER's check

inline uint64_t gather_bits(uint64_t bits, uint64_t mask)
{
    uint64_t packed;
    asm("pext %2, %1, %0" : "=r"(packed) : "r"(bits), "rm"(mask));
    return packed;
}
#else
constexpr bool GATHER_BITS_PORTABLE = true;

inline uint64_t gather_bits(uint64_t bits, uint64_t mask)
{
    uint64_t packed = 0;
    for (int to = 0; mask != 0; mask &= mask - 1, to++) packed |= ((bits >> std::countr_zero(mask)) & 1) << to;
    return packed;
}
#endif
