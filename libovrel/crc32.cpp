#include "crc32.h"

#include <cstring>

#include "cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CRC32_HAVE_CLMUL 1
#endif

// The rule the table below follows, kept so that the derived tables of the
// fast paths are computed by the compiler rather than typed out.
static constexpr uint32_t crc_table_entry(uint32_t n)
{
    for (int bit = 0; bit < 8; bit++) n = (n & 1) ? (n >> 1) ^ 0xEDB88320u : n >> 1;
    return n;
}

// Entry n: n shifted right eight times, XOR-ing 0xEDB88320 whenever a one
// bit falls out (the reflected form of polynomial 0x04C11DB7).
const uint32_t crc_table[256] = {
    0x00000000, 0x77073096, 0xee0e612c, 0x990951ba, 0x076dc419, 0x706af48f,
    0xe963a535, 0x9e6495a3, 0x0edb8832, 0x79dcb8a4, 0xe0d5e91e, 0x97d2d988,
    0x09b64c2b, 0x7eb17cbd, 0xe7b82d07, 0x90bf1d91, 0x1db71064, 0x6ab020f2,
    0xf3b97148, 0x84be41de, 0x1adad47d, 0x6ddde4eb, 0xf4d4b551, 0x83d385c7,
    0x136c9856, 0x646ba8c0, 0xfd62f97a, 0x8a65c9ec, 0x14015c4f, 0x63066cd9,
    0xfa0f3d63, 0x8d080df5, 0x3b6e20c8, 0x4c69105e, 0xd56041e4, 0xa2677172,
    0x3c03e4d1, 0x4b04d447, 0xd20d85fd, 0xa50ab56b, 0x35b5a8fa, 0x42b2986c,
    0xdbbbc9d6, 0xacbcf940, 0x32d86ce3, 0x45df5c75, 0xdcd60dcf, 0xabd13d59,
    0x26d930ac, 0x51de003a, 0xc8d75180, 0xbfd06116, 0x21b4f4b5, 0x56b3c423,
    0xcfba9599, 0xb8bda50f, 0x2802b89e, 0x5f058808, 0xc60cd9b2, 0xb10be924,
    0x2f6f7c87, 0x58684c11, 0xc1611dab, 0xb6662d3d, 0x76dc4190, 0x01db7106,
    0x98d220bc, 0xefd5102a, 0x71b18589, 0x06b6b51f, 0x9fbfe4a5, 0xe8b8d433,
    0x7807c9a2, 0x0f00f934, 0x9609a88e, 0xe10e9818, 0x7f6a0dbb, 0x086d3d2d,
    0x91646c97, 0xe6635c01, 0x6b6b51f4, 0x1c6c6162, 0x856530d8, 0xf262004e,
    0x6c0695ed, 0x1b01a57b, 0x8208f4c1, 0xf50fc457, 0x65b0d9c6, 0x12b7e950,
    0x8bbeb8ea, 0xfcb9887c, 0x62dd1ddf, 0x15da2d49, 0x8cd37cf3, 0xfbd44c65,
    0x4db26158, 0x3ab551ce, 0xa3bc0074, 0xd4bb30e2, 0x4adfa541, 0x3dd895d7,
    0xa4d1c46d, 0xd3d6f4fb, 0x4369e96a, 0x346ed9fc, 0xad678846, 0xda60b8d0,
    0x44042d73, 0x33031de5, 0xaa0a4c5f, 0xdd0d7cc9, 0x5005713c, 0x270241aa,
    0xbe0b1010, 0xc90c2086, 0x5768b525, 0x206f85b3, 0xb966d409, 0xce61e49f,
    0x5edef90e, 0x29d9c998, 0xb0d09822, 0xc7d7a8b4, 0x59b33d17, 0x2eb40d81,
    0xb7bd5c3b, 0xc0ba6cad, 0xedb88320, 0x9abfb3b6, 0x03b6e20c, 0x74b1d29a,
    0xead54739, 0x9dd277af, 0x04db2615, 0x73dc1683, 0xe3630b12, 0x94643b84,
    0x0d6d6a3e, 0x7a6a5aa8, 0xe40ecf0b, 0x9309ff9d, 0x0a00ae27, 0x7d079eb1,
    0xf00f9344, 0x8708a3d2, 0x1e01f268, 0x6906c2fe, 0xf762575d, 0x806567cb,
    0x196c3671, 0x6e6b06e7, 0xfed41b76, 0x89d32be0, 0x10da7a5a, 0x67dd4acc,
    0xf9b9df6f, 0x8ebeeff9, 0x17b7be43, 0x60b08ed5, 0xd6d6a3e8, 0xa1d1937e,
    0x38d8c2c4, 0x4fdff252, 0xd1bb67f1, 0xa6bc5767, 0x3fb506dd, 0x48b2364b,
    0xd80d2bda, 0xaf0a1b4c, 0x36034af6, 0x41047a60, 0xdf60efc3, 0xa867df55,
    0x316e8eef, 0x4669be79, 0xcb61b38c, 0xbc66831a, 0x256fd2a0, 0x5268e236,
    0xcc0c7795, 0xbb0b4703, 0x220216b9, 0x5505262f, 0xc5ba3bbe, 0xb2bd0b28,
    0x2bb45a92, 0x5cb36a04, 0xc2d7ffa7, 0xb5d0cf31, 0x2cd99e8b, 0x5bdeae1d,
    0x9b64c2b0, 0xec63f226, 0x756aa39c, 0x026d930a, 0x9c0906a9, 0xeb0e363f,
    0x72076785, 0x05005713, 0x95bf4a82, 0xe2b87a14, 0x7bb12bae, 0x0cb61b38,
    0x92d28e9b, 0xe5d5be0d, 0x7cdcefb7, 0x0bdbdf21, 0x86d3d2d4, 0xf1d4e242,
    0x68ddb3f8, 0x1fda836e, 0x81be16cd, 0xf6b9265b, 0x6fb077e1, 0x18b74777,
    0x88085ae6, 0xff0f6a70, 0x66063bca, 0x11010b5c, 0x8f659eff, 0xf862ae69,
    0x616bffd3, 0x166ccf45, 0xa00ae278, 0xd70dd2ee, 0x4e048354, 0x3903b3c2,
    0xa7672661, 0xd06016f7, 0x4969474d, 0x3e6e77db, 0xaed16a4a, 0xd9d65adc,
    0x40df0b66, 0x37d83bf0, 0xa9bcae53, 0xdebb9ec5, 0x47b2cf7f, 0x30b5ffe9,
    0xbdbdf21c, 0xcabac28a, 0x53b39330, 0x24b4a3a6, 0xbad03605, 0xcdd70693,
    0x54de5729, 0x23d967bf, 0xb3667a2e, 0xc4614ab8, 0x5d681b02, 0x2a6f2b94,
    0xb40bbe37, 0xc30c8ea1, 0x5a05df1b, 0x2d02ef8d,
};

uint32_t crc32_update_table(uint32_t crc, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; i++) crc = crc_table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Fast path 1, for short runs and tails: sixteen bytes per step.
//
// Format notes:
// - slice_tables[k][n] is the register change of byte n followed by k zero
//   bytes, so sixteen lookups fold sixteen bytes at once (the first byte of
//   the sixteen uses table 15, the last table 0).
// - Words are put together from bytes in little-endian order, which the
//   compiler turns into one load where the processor is little-endian.
struct SliceTables {
    uint32_t t[16][256];
};

static constexpr SliceTables make_slice_tables()
{
    SliceTables s{};
    for (int n = 0; n < 256; n++) s.t[0][n] = crc_table_entry(uint32_t(n));
    for (int k = 1; k < 16; k++)
        for (int n = 0; n < 256; n++) s.t[k][n] = (s.t[k - 1][n] >> 8) ^ s.t[0][s.t[k - 1][n] & 0xFF];
    return s;
}

static constexpr SliceTables slice_tables = make_slice_tables();
static_assert(slice_tables.t[0][1] == 0x77073096u && slice_tables.t[0][255] == 0x2D02EF8Du);

static inline uint32_t load_le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

static uint32_t crc32_update_slice16(uint32_t crc, const uint8_t* p, size_t count)
{
    const auto& t = slice_tables.t;
    while (count >= 16) {
        uint32_t a = load_le32(p) ^ crc, b = load_le32(p + 4), c = load_le32(p + 8), d = load_le32(p + 12);
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
              t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
              t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
              t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
        p += 16;
        count -= 16;
    }
    if (count >= 8) {
        uint32_t a = load_le32(p) ^ crc, b = load_le32(p + 4);
        crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
              t[3][b & 0xFF] ^ t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
        p += 8;
        count -= 8;
    }
    return crc32_update_table(crc, p, count);
}

// Fast path 2, for long runs where the processor has no carry-less
// multiply (and in WebAssembly): XORs of 16-byte lanes, no lookups.
//
// Format notes:
// - With y = x^8, Q = y^300 + y^155 + y^117 + y^89 + 1 is a multiple of the
//   polynomial, so the run taken modulo Q keeps its remainder modulo the
//   polynomial. A byte 300 or more bytes before the end cancels by XOR-ing
//   it into the bytes 145, 183, 211 and 300 further on; done in order, the
//   reduced byte i is data[i] ^ reduced[i-145] ^ reduced[i-183] ^
//   reduced[i-211] ^ reduced[i-300], sixteen at a time (the nearest term is
//   more than a lane back).
// - The reduced bytes go into a block of history behind the last 320 of
//   the block before, moved to its front at the end of each block.
// - Only the last 300 to 315 bytes are then left; from a zero register the
//   bytewise fold gives the CRC of what is left, since leading zero bytes
//   leave a zero register alone. The incoming register is XOR-ed into the
//   first four bytes, which is what the fold does with it.
static constexpr size_t SPARSE_SPAN = 300;
static constexpr size_t SPARSE_TERM_1 = 300 - 155, SPARSE_TERM_2 = 300 - 117, SPARSE_TERM_3 = 300 - 89;
static constexpr size_t SPARSE_KEPT = 320;  // SPARSE_SPAN in whole lanes
static constexpr size_t SPARSE_BLOCK = 4096;
static constexpr size_t SPARSE_MIN_LENGTH = 1024;  // below this the setting up costs more than it saves

// x^(8 * bytes) modulo the polynomial, in its unreflected form.
static constexpr uint32_t x_to_8k(size_t bytes)
{
    uint32_t v = 1;
    for (size_t i = 0; i < 8 * bytes; i++) v = (v & 0x80000000u) ? (v << 1) ^ 0x04C11DB7u : v << 1;
    return v;
}
static_assert((x_to_8k(SPARSE_SPAN) ^ x_to_8k(SPARSE_SPAN - SPARSE_TERM_1) ^ x_to_8k(SPARSE_SPAN - SPARSE_TERM_2) ^
               x_to_8k(SPARSE_SPAN - SPARSE_TERM_3) ^ x_to_8k(0)) == 0);

typedef uint8_t Lane __attribute__((vector_size(16)));

// Lanes of `in` (count a multiple of 16) XOR-ed with the four earlier
// reduced lanes, into `reduced`, which has SPARSE_KEPT bytes of history
// before it. The terms are read forward from the farthest one: WebAssembly
// takes a forward offset into the load itself.
static inline void reduce_lanes(const uint8_t* in, uint8_t* reduced, size_t count)
{
    const uint8_t* back = reduced - SPARSE_SPAN;
    for (size_t i = 0; i < count; i += 16, back += 16) {
        Lane w, r;
        memcpy(&w, in + i, 16);
        memcpy(&r, back, 16);
        w ^= r;
        memcpy(&r, back + (SPARSE_SPAN - SPARSE_TERM_3), 16);
        w ^= r;
        memcpy(&r, back + (SPARSE_SPAN - SPARSE_TERM_2), 16);
        w ^= r;
        memcpy(&r, back + (SPARSE_SPAN - SPARSE_TERM_1), 16);
        w ^= r;
        memcpy(reduced + i, &w, 16);
    }
}

static uint32_t crc32_update_sparse(uint32_t crc, const uint8_t* p, size_t count)
{
    if (count < SPARSE_MIN_LENGTH) return crc32_update_slice16(crc, p, count);
    alignas(16) uint8_t history[SPARSE_KEPT + SPARSE_BLOCK];
    memset(history, 0, SPARSE_KEPT);
    uint8_t* reduced = history + SPARSE_KEPT;
    // Bytes before `cancelled` cancel; the rest is left to the tables.
    size_t cancelled = (count - SPARSE_SPAN) & ~size_t(15);

    alignas(16) uint8_t first[16];
    memcpy(first, p, 16);
    for (int k = 0; k < 4; k++) first[k] ^= uint8_t(crc >> (8 * k));
    reduce_lanes(first, reduced, 16);
    size_t done = 16;
    for (size_t at = 16; at < cancelled;) {
        size_t n = cancelled - at < SPARSE_BLOCK - done ? cancelled - at : SPARSE_BLOCK - done;
        reduce_lanes(p + at, reduced + done, n);
        at += n;
        done += n;
        if (done == SPARSE_BLOCK) {
            memcpy(history, history + SPARSE_BLOCK, SPARSE_KEPT);
            done = 0;
        }
    }

    // The bytes left take what the cancelled ones gave them and nothing from
    // one another: their own history is zero.
    alignas(16) uint8_t rest[2 * SPARSE_KEPT];
    memcpy(rest, reduced + done - SPARSE_KEPT, SPARSE_KEPT);
    uint8_t* left = rest + SPARSE_KEPT;
    size_t n = count - cancelled;
    memset(left, 0, SPARSE_KEPT);
    alignas(16) uint8_t tail[SPARSE_KEPT];
    memset(tail, 0, sizeof tail);
    memcpy(tail, p + cancelled, n);
    for (size_t i = 0; i < n; i += 16) {
        Lane w, r;
        memcpy(&w, tail + i, 16);
        memcpy(&r, left + i - SPARSE_TERM_1, 16);
        w ^= r;
        memcpy(&r, left + i - SPARSE_TERM_2, 16);
        w ^= r;
        memcpy(&r, left + i - SPARSE_TERM_3, 16);
        w ^= r;
        memcpy(&r, left + i - SPARSE_SPAN, 16);
        w ^= r;
        memcpy(tail + i, &w, 16);
    }
    return crc32_update_slice16(0, tail, n);
}

#ifdef CRC32_HAVE_CLMUL
// Fast path 3: carry-less multiply folding, 64 bytes per step.
//
// Format notes:
// - The reflected register is a polynomial over GF(2) with bit 0 as the
//   highest power. Multiplying a 128-bit lane by x^k mod P (k a multiple of
//   128 plus 64 or 0) moves it k bits further down the message; folding keeps
//   four lanes 512 bits apart, so the lanes do not depend on one another.
// - FOLD_BY_4: x^(512+32) and x^(512-32) mod P, bit-reflected and shifted left
//   once, for the high and low halves of a lane moved by 512 bits; FOLD_BY_1
//   the same for 128 bits. FOLD_64 takes 64 bits to 32 (x^64 mod P).
// - The last 64 bits are reduced to 32 by Barrett reduction with
//   mu = floor(x^64 / P) and P itself, both reflected.
// - Only whole 16-byte lanes go through here; the caller folds the tail.
static constexpr uint64_t FOLD_BY_4_LOW = 0x154442bd4ull, FOLD_BY_4_HIGH = 0x1c6e41596ull;
static constexpr uint64_t FOLD_BY_1_LOW = 0x1751997d0ull, FOLD_BY_1_HIGH = 0x0ccaa009eull;
static constexpr uint64_t FOLD_64 = 0x163cd6124ull;
static constexpr uint64_t BARRETT_POLY = 0x1db710641ull, BARRETT_MU = 0x1f7011641ull;
static constexpr size_t CLMUL_MIN_LENGTH = 64;  // four lanes to start with

__attribute__((target("pclmul,sse4.1"))) static inline __m128i fold_lane(__m128i lane, __m128i k, __m128i next)
{
    __m128i lo = _mm_clmulepi64_si128(lane, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// Folds the remaining whole lanes into x1 and reduces it to the register.
__attribute__((target("pclmul,sse4.1"))) static inline uint32_t finish_folding(__m128i x1, const __m128i* in,
                                                                                size_t count)
{
    __m128i k = _mm_set_epi64x(int64_t(FOLD_BY_1_HIGH), int64_t(FOLD_BY_1_LOW));
    while (count >= 16) {
        x1 = fold_lane(x1, k, _mm_loadu_si128(in));
        in++;
        count -= 16;
    }

    // 128 bits to 64: the low half moves 64 bits on, which also appends the
    // 32 zero bits the register's definition implies.
    __m128i t = _mm_clmulepi64_si128(k, x1, 0x01);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);

    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i high = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, mask32);
    x1 = _mm_clmulepi64_si128(x1, _mm_set_epi64x(0, int64_t(FOLD_64)), 0x00);
    x1 = _mm_xor_si128(x1, high);

    const __m128i barrett = _mm_set_epi64x(int64_t(BARRETT_MU), int64_t(BARRETT_POLY));
    __m128i kept = x1;
    x1 = _mm_and_si128(x1, mask32);
    x1 = _mm_clmulepi64_si128(x1, barrett, 0x10);
    x1 = _mm_and_si128(x1, mask32);
    x1 = _mm_clmulepi64_si128(x1, barrett, 0x00);
    x1 = _mm_xor_si128(x1, kept);
    return uint32_t(_mm_extract_epi32(x1, 1));
}

__attribute__((target("pclmul,sse4.1"))) static uint32_t crc32_fold_lanes(uint32_t crc, const uint8_t* p, size_t count)
{
    const __m128i* in = reinterpret_cast<const __m128i*>(p);
    __m128i x1 = _mm_loadu_si128(in + 0);
    __m128i x2 = _mm_loadu_si128(in + 1);
    __m128i x3 = _mm_loadu_si128(in + 2);
    __m128i x4 = _mm_loadu_si128(in + 3);
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(crc)));
    in += 4;
    count -= 64;

    __m128i k = _mm_set_epi64x(int64_t(FOLD_BY_4_HIGH), int64_t(FOLD_BY_4_LOW));
    while (count >= 64) {
        x1 = fold_lane(x1, k, _mm_loadu_si128(in + 0));
        x2 = fold_lane(x2, k, _mm_loadu_si128(in + 1));
        x3 = fold_lane(x3, k, _mm_loadu_si128(in + 2));
        x4 = fold_lane(x4, k, _mm_loadu_si128(in + 3));
        in += 4;
        count -= 64;
    }

    k = _mm_set_epi64x(int64_t(FOLD_BY_1_HIGH), int64_t(FOLD_BY_1_LOW));
    x1 = fold_lane(x1, k, x2);
    x1 = fold_lane(x1, k, x3);
    x1 = fold_lane(x1, k, x4);
    return finish_folding(x1, in, count);
}

// Fast path 4: the same folding on 256-bit registers, eight 16-byte lanes
// 1024 bits apart, where the processor multiplies two lanes per instruction.
static constexpr uint64_t FOLD_BY_8_LOW = 0x1e88ef372ull, FOLD_BY_8_HIGH = 0x14a7fe880ull;  // x^(1024+32), x^(1024-32)
static constexpr size_t WIDE_MIN_LENGTH = 256;  // below this the four-lane form is as quick
// x^(2048+32), x^(2048-32): the same for sixteen lanes 2048 bits apart.
static constexpr uint64_t FOLD_BY_16_LOW = 0x11542778aull, FOLD_BY_16_HIGH = 0x1322d1430ull;
static constexpr size_t WIDER_MIN_LENGTH = 1024;  // remaining bytes for sixteen lanes to pay

__attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1"))) static inline __m256i fold_wide(__m256i lane, __m256i k,
                                                                                         __m256i next)
{
    __m256i lo = _mm256_clmulepi64_epi128(lane, k, 0x00);
    __m256i hi = _mm256_clmulepi64_epi128(lane, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(lo, hi), next);
}

__attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1"))) static uint32_t crc32_fold_wide(uint32_t crc, const uint8_t* p,
                                                                                         size_t count)
{
    const __m256i* in = reinterpret_cast<const __m256i*>(p);
    __m256i y1 = _mm256_loadu_si256(in + 0);
    __m256i y2 = _mm256_loadu_si256(in + 1);
    __m256i y3 = _mm256_loadu_si256(in + 2);
    __m256i y4 = _mm256_loadu_si256(in + 3);
    y1 = _mm256_xor_si256(y1, _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, int(crc)));
    in += 4;
    count -= 128;

    __m256i k = _mm256_set_epi64x(int64_t(FOLD_BY_8_HIGH), int64_t(FOLD_BY_8_LOW), int64_t(FOLD_BY_8_HIGH),
                                  int64_t(FOLD_BY_8_LOW));
    if (count >= WIDER_MIN_LENGTH) {
        // Sixteen lanes 2048 bits apart: twice the multiplies in flight, for
        // long runs; the second eight are then folded onto the first.
        __m256i y5 = _mm256_loadu_si256(in + 0);
        __m256i y6 = _mm256_loadu_si256(in + 1);
        __m256i y7 = _mm256_loadu_si256(in + 2);
        __m256i y8 = _mm256_loadu_si256(in + 3);
        in += 4;
        count -= 128;
        __m256i k16 = _mm256_set_epi64x(int64_t(FOLD_BY_16_HIGH), int64_t(FOLD_BY_16_LOW), int64_t(FOLD_BY_16_HIGH),
                                        int64_t(FOLD_BY_16_LOW));
        while (count >= 256) {
            y1 = fold_wide(y1, k16, _mm256_loadu_si256(in + 0));
            y2 = fold_wide(y2, k16, _mm256_loadu_si256(in + 1));
            y3 = fold_wide(y3, k16, _mm256_loadu_si256(in + 2));
            y4 = fold_wide(y4, k16, _mm256_loadu_si256(in + 3));
            y5 = fold_wide(y5, k16, _mm256_loadu_si256(in + 4));
            y6 = fold_wide(y6, k16, _mm256_loadu_si256(in + 5));
            y7 = fold_wide(y7, k16, _mm256_loadu_si256(in + 6));
            y8 = fold_wide(y8, k16, _mm256_loadu_si256(in + 7));
            in += 8;
            count -= 256;
        }
        y1 = fold_wide(y1, k, y5);
        y2 = fold_wide(y2, k, y6);
        y3 = fold_wide(y3, k, y7);
        y4 = fold_wide(y4, k, y8);
    }
    while (count >= 128) {
        y1 = fold_wide(y1, k, _mm256_loadu_si256(in + 0));
        y2 = fold_wide(y2, k, _mm256_loadu_si256(in + 1));
        y3 = fold_wide(y3, k, _mm256_loadu_si256(in + 2));
        y4 = fold_wide(y4, k, _mm256_loadu_si256(in + 3));
        in += 4;
        count -= 128;
    }

    // The eight lanes in message order, folded into one 128 bits at a time.
    __m128i k1 = _mm_set_epi64x(int64_t(FOLD_BY_1_HIGH), int64_t(FOLD_BY_1_LOW));
    __m128i x = _mm256_castsi256_si128(y1);
    x = fold_lane(x, k1, _mm256_extracti128_si256(y1, 1));
    x = fold_lane(x, k1, _mm256_castsi256_si128(y2));
    x = fold_lane(x, k1, _mm256_extracti128_si256(y2, 1));
    x = fold_lane(x, k1, _mm256_castsi256_si128(y3));
    x = fold_lane(x, k1, _mm256_extracti128_si256(y3, 1));
    x = fold_lane(x, k1, _mm256_castsi256_si128(y4));
    x = fold_lane(x, k1, _mm256_extracti128_si256(y4, 1));
    return finish_folding(x, reinterpret_cast<const __m128i*>(in), count);
}

// features: this processor's (cpu_features), with CPU_CARRYLESS_MULTIPLY.
static uint32_t crc32_update_clmul(uint32_t crc, const uint8_t* p, size_t count, uint32_t features)
{
    if (count < CLMUL_MIN_LENGTH) return crc32_update_slice16(crc, p, count);
    size_t lanes = count & ~size_t(15);
    crc = lanes >= WIDE_MIN_LENGTH && (features & CPU_WIDE_CARRYLESS_MULTIPLY) ? crc32_fold_wide(crc, p, lanes)
                                                                               : crc32_fold_lanes(crc, p, lanes);
    return crc32_update_slice16(crc, p + lanes, count - lanes);
}
#endif

uint32_t crc32_update_slice(uint32_t crc, const uint8_t* bytes, size_t count)
{
    return crc32_update_slice16(crc, bytes, count);
}

uint32_t crc32_update_portable(uint32_t crc, const uint8_t* bytes, size_t count)
{
    return crc32_update_sparse(crc, bytes, count);
}

uint32_t crc32_update_fast(uint32_t crc, const uint8_t* bytes, size_t count)
{
#ifdef CRC32_HAVE_CLMUL
    uint32_t features = cpu_features();
    if (features & CPU_CARRYLESS_MULTIPLY) return crc32_update_clmul(crc, bytes, count, features);
#endif
    return crc32_update_sparse(crc, bytes, count);
}
