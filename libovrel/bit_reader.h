// The decoders' bit reader, shared by unshrink, unreduce and explode: bits
// least significant first within each byte, from input handed over in pieces
// of any size.
//
// Format notes:
// - A value of n bits is taken least significant bit first.
// - The data's end is seen as a 32-bit accumulator topped up a byte at a time
//   sees it: a take of n bits from fewer than n held first tops up to at
//   least 25 bits (four bytes at most), and end_of_data is set exactly when
//   such a top-up finds not a single byte. Where that accumulator would stand
//   (`count`) is kept beside the real 64-bit register, so that a decoder stops
//   on the same item however its bytes arrived.
// - Bits past the data's end read as zero; `count` then goes below zero.
//
// Pieces: a decoder works in steps (one code, one item, one table). When a
// take needs bytes that the caller has not handed over yet (and has not said
// that none follow), the reader sets `starved` and the take yields 0; the
// decoder then undoes the whole step with bit_rewind and returns for more
// input. Every unread byte is kept in `stash`, so the caller's input is always
// used up when a decoder asks for more. No step may need more than
// BIT_STEP_LIMIT bytes.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t BIT_STASH_SIZE = 1024;
constexpr int32_t BIT_STEP_LIMIT = BIT_STASH_SIZE - 16;  // bytes one step may take, lookahead included
constexpr int MAX_TAKE_BITS = 16;                        // widest single take
constexpr int32_t ACCUMULATOR_FILL = 25;                 // a top-up stops at this many bits or more

struct BitReader {
    uint64_t buffer = 0;       // real bits, the next at bit 0, zeros above `held`
    int32_t held = 0;          // bits in buffer, 0 to 64
    int32_t count = 0;         // bits the 32-bit accumulator would hold; below 0 past the end
    int32_t debt = 0;          // bytes its latest top-up still wanted when the input ran dry
    bool end_of_data = false;  // the latest accumulator top-up found no byte
    bool starved = false;      // a take of this step needed input not handed over yet
    // The current call's input: the stash's unread bytes come first, then these.
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
    const uint8_t* call_start = nullptr;  // where this call's input began
    bool done = false;                    // no input follows what was handed over
    int32_t stash_pos = 0;
    int32_t stash_len = 0;
    uint8_t stash[BIT_STASH_SIZE];
};

// What a step changes in the reader, for undoing it.
struct BitMark {
    uint64_t buffer;
    int32_t held;
    int32_t count;
    int32_t debt;
    bool end_of_data;
    const uint8_t* next;
    int32_t stash_pos;
};

extern const uint32_t bit_mask[33];

void bit_reader_start(BitReader& r);  // a new member: nothing held, nothing stashed
// A call's input; done says that nothing follows it.
void bit_reader_feed(BitReader& r, const uint8_t* in, size_t size, bool done);
// A decoder that stops between steps for want of room hands back the whole
// bytes its register holds unread, so that the caller's input counts as used
// no byte that no step has taken bits from: the fast path reads ahead, and
// only from the call's own input (nothing stashed), so the bytes go back to
// where they came from, and come again with the next call's input.
inline void bit_reader_hand_back(BitReader& r)
{
    if (r.stash_pos != r.stash_len || r.held < 8) return;
    size_t back = size_t(r.held / 8);
    size_t from_call = size_t(r.next - r.call_start);
    if (back > from_call) back = from_call;
    r.next -= back;
    r.held -= int32_t(8 * back);
    r.buffer = r.held > 0 ? r.buffer & ((uint64_t(1) << r.held) - 1) : 0;
}
// After a decoder's last step: the same, and the caller's bytes not used,
// counted from the end of the call's input.
size_t bit_reader_unused(BitReader& r);

inline BitMark bit_mark(const BitReader& r)
{
    return {r.buffer, r.held, r.count, r.debt, r.end_of_data, r.next, r.stash_pos};
}

// Undoes a starved step and keeps every unread byte in the stash, so that the
// call's input is used up. False when they do not fit (a step over the limit).
bool bit_rewind(BitReader& r, const BitMark& m);

// Slow path of take_bits: a top-up of the accumulator, input pieces, the end.
uint32_t take_bits_checked(BitReader& r, int n);

// Takes n bits, 1 to MAX_TAKE_BITS.
inline uint32_t take_bits(BitReader& r, int n)
{
    if (r.count >= n && r.held >= n) {
        uint32_t value = uint32_t(r.buffer) & bit_mask[n];
        r.buffer >>= n;
        r.held -= n;
        r.count -= n;
        return value;
    }
    return take_bits_checked(r, n);
}

// Fast path for a decoder's inner loop. True when at least `bytes` of the
// caller's input lie ahead, nothing is stashed and the data has not ended:
// the next takes, up to 8 * bytes - 64 bits of them, can neither starve nor
// meet the end, so every accumulator top-up finds all its bytes.
inline bool bit_reader_fast_ok(const BitReader& r, size_t bytes)
{
    return r.stash_pos == r.stash_len && r.debt == 0 && !r.end_of_data && r.count >= 0 &&
           size_t(r.end - r.next) >= bytes;
}

// Eight input bytes as one word, the first in the low bits, whatever the
// machine's byte order.
inline uint64_t load_le64(const uint8_t* p)
{
    return uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[2]) << 16 | uint64_t(p[3]) << 24 |
           uint64_t(p[4]) << 32 | uint64_t(p[5]) << 40 | uint64_t(p[6]) << 48 | uint64_t(p[7]) << 56;
}

// The fast path over a copy of the reader's moving parts, for an inner loop
// that keeps them in registers (its stores of output bytes would otherwise
// make the compiler reload the reader's fields after each). Bits above
// `held` in the copy are the input's next bits, not zeros: a refill puts the
// same bytes at the same places again, and bit_register_store clears them.
struct BitRegister {
    uint64_t buffer;
    int32_t held;
    int32_t count;
    const uint8_t* next;
};

inline BitRegister bit_register(const BitReader& r) { return {r.buffer, r.held, r.count, r.next}; }

inline void bit_register_store(BitReader& r, const BitRegister& c)
{
    r.buffer = c.held < 64 ? c.buffer & ((uint64_t(1) << c.held) - 1) : c.buffer;
    r.held = c.held;
    r.count = c.count;
    r.next = c.next;
}

// Within bit_reader_fast_ok: at least 56 bits held afterwards.
inline void refill_fast(BitRegister& c)
{
    c.buffer |= load_le64(c.next) << c.held;
    // held < 64: the whole bytes that fit are 7 - held / 8, which leave
    // 56 + held % 8 bits. Counted unsigned, as (63 - held) / 8, the step
    // needs no widening to be added to the pointer.
    c.next += uint32_t(63 - c.held) >> 3;
    c.held |= 56;
}

// Within bit_reader_fast_ok, after refill_fast: n bits (0, no take, to the
// held bits), with the accumulator's top-up in its closed form. The top-up
// comes every third take or so, irregularly: it is added without a branch.
inline uint32_t take_bits_fast(BitRegister& c, int n)
{
    c.count += ((32 - c.count) & ~7) & -int32_t(c.count < n);
    c.count -= n;
    uint32_t value = uint32_t(c.buffer) & bit_mask[n];
    c.buffer >>= n;
    c.held -= n;
    return value;
}

// Within bit_reader_fast_ok: a take of `first` bits, 0 or 1 (a flag that a
// code may or may not have), then one of `second`, 1 to 16, the accumulator
// counted as for the two takes. With first at most 1, a top-up for the first
// take (from an empty accumulator) and one for the second come to the same
// count, so one test covers both.
inline uint32_t take_flag_and_bits_fast(BitRegister& c, int first, int second)
{
    int n = first + second;
    // The top-up for the second take, (32 - (count - first)) & ~7, comes
    // exactly when the count after both takes would go below zero: its sign
    // is the mask.
    int32_t after = c.count - n;
    c.count = after + ((after >> 31) & (32 + ((first - c.count) & ~7)));
    uint32_t value = uint32_t(c.buffer >> first) & bit_mask[second];
    c.buffer >>= n;
    c.held -= n;
    return value;
}
