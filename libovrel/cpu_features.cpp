#include "cpu_features.h"

// Set to the features with FEATURES_KNOWN once found out; 0 before. A plain
// word read and written whole (relaxed atomics), not a guarded static: the
// library needs no C++ runtime, and a race on the first call only finds the
// same answer twice.
static uint32_t found_features = 0;
constexpr uint32_t FEATURES_KNOWN = 1u << 31;

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>

// Intel's processors with the bit gather run it in one cycle; AMD's before
// family 19h emulate it in microcode, many times slower than shifts.
static bool bit_gather_is_fast()
{
    if (!__builtin_cpu_supports("bmi2")) return false;
    if (__builtin_cpu_is("intel")) return true;
    unsigned eax, ebx, ecx, edx;
    if (!__builtin_cpu_is("amd") || !__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    unsigned family = (eax >> 8) & 0xF;
    if (family == 0xF) family += (eax >> 20) & 0xFF;
    return family >= 0x19;
}
#endif

static uint32_t find_features()
{
    uint32_t features = 0;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    bool clmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    if (clmul) features |= CPU_CARRYLESS_MULTIPLY;
    if (clmul && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2"))
        features |= CPU_WIDE_CARRYLESS_MULTIPLY;
#endif
#if defined(__x86_64__) && defined(__GNUC__)
    if (bit_gather_is_fast()) features |= CPU_FAST_BIT_GATHER;
#endif
    return features;
}

uint32_t cpu_features()
{
    uint32_t features = __atomic_load_n(&found_features, __ATOMIC_RELAXED);
    if (features == 0) {
        features = find_features() | FEATURES_KNOWN;
        __atomic_store_n(&found_features, features, __ATOMIC_RELAXED);
    }
    return features & ~FEATURES_KNOWN;
}
