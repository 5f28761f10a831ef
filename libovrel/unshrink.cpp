// Method 1 (shrinking): a dynamic LZW code whose width and table the data
// itself manages.
//
// Format notes:
// - Codes are taken least significant bit first, 9 bits wide at the start.
//   0-255 are literal bytes, 256 announces a sub-code, 257 and up are strings
//   defined while decoding: the string of their prefix code plus one byte.
// - Sub-code 1 widens codes by one bit (13 at most, a table of 8192 codes);
//   sub-code 2 frees every code no other code builds on. Other sub-codes do
//   nothing.
// - The decoder defines each new string one code late: when a code arrives,
//   the previous code's string plus the first byte of this code's string gets
//   the lowest free code. So the code that is just being defined can arrive
//   before it exists; its string is the previous one plus that one's first byte.
// - The data ends when a code is needed and not one more byte is there; a
//   code cut short at the very end is still decoded, as the bit input gives it.
// - The output's size is not known to the format: the decoder runs until the
//   data ends, or until the caller's limit is reached at a code boundary.
#include "unshrink.h"

#include <bit>
#include <cstring>

// Results: DECODE_DATA_END is the normal end; DECODE_BAD_DATA comes from a
// sub-code 1 that asks for codes past 13 bits, or a string that outgrows the
// stack (a chain that never reaches a literal ends there too).

constexpr int32_t CONTROL_CODE = 256;
constexpr int32_t FIRST_STRING_CODE = 257;
constexpr int32_t CODE_LIMIT = UNSHRINK_CODES;  // one past the highest 13-bit code
constexpr int MIN_CODE_WIDTH = 9;
constexpr int MAX_CODE_WIDTH = 13;  // the table holds 8192 codes
constexpr int32_t STACK_SIZE = UNSHRINK_MAX_STRING;  // valid strings stay below 7937 bytes (one per table entry)
constexpr int16_t FREE_CODE = -1;
constexpr uint16_t LEAF_MARK = 0x8000;  // prefixes are below 8192, so bit 15 is free for the clear's marks
constexpr uint32_t SUB_CODE_WIDEN = 1;
constexpr uint32_t SUB_CODE_PARTIAL_CLEAR = 2;

static void start_tables(UnshrinkDecoder& d)
{
    d.state.code_width = MIN_CODE_WIDTH;
    d.state.next_free_code = FIRST_STRING_CODE;
    d.started = false;
    for (int32_t c = 0; c < CONTROL_CODE; c++) {
        d.code_prefix[c] = 0;
        d.code_suffix[c] = uint8_t(c);
    }
    d.code_suffix[CONTROL_CODE] = 0;
    for (int32_t c = CONTROL_CODE; c <= CODE_LIMIT; c++) d.code_prefix[c] = FREE_CODE;
}

// The lowest free code from `from` up, or 8192.
static int32_t lowest_free_code(const int16_t* prefix, int32_t from)
{
    while (from < CODE_LIMIT && prefix[from] != FREE_CODE) from++;
    return from;
}

// Format notes:
// - Only the codes 257 to next_free_code - 1 are examined (all of them in
//   use): each is marked as a leaf, then every prefix among them that one of
//   them names loses its mark, and the codes still marked become free.
// - Codes at or above next_free_code are neither examined nor freed, and give
//   their prefixes no protection. A prefix outside the range is left alone:
//   it is free already (only damaged data names one) or in use and unmarked.
// - Suffixes and the code width are left as they are.
static void free_leaf_codes(UnshrinkDecoder& d)
{
    int16_t* prefix = d.code_prefix;
    int32_t end = d.state.next_free_code;
    for (int32_t c = FIRST_STRING_CODE; c < end; c++) prefix[c] = int16_t(uint16_t(prefix[c]) | LEAF_MARK);
    for (int32_t c = FIRST_STRING_CODE; c < end; c++) {
        int32_t p = uint16_t(prefix[c]) & ~LEAF_MARK;
        if (p >= FIRST_STRING_CODE && p < end) prefix[p] = int16_t(uint16_t(prefix[p]) & ~LEAF_MARK);
    }
    for (int32_t c = FIRST_STRING_CODE; c < end; c++)
        if (uint16_t(prefix[c]) & LEAF_MARK) prefix[c] = FREE_CODE;
    d.state.next_free_code = lowest_free_code(prefix, FIRST_STRING_CODE);
}

// A code's string, walked through the table onto a stack at out: pushed
// last byte first below out + STACK_SIZE, then moved down to out. Returns its
// length, or -1 when it outgrows the stack.
//
// Format notes:
// - An undefined code stands for the previous string plus that string's
//   first byte, wherever it appears in a chain.
// - Each step pushes one byte, so the stack's size bounds the walk even when
//   damaged data makes the chain loop.
static int32_t walk_string(const UnshrinkDecoder& d, const UnshrinkState& s, int32_t code, uint8_t* out)
{
    const int16_t* prefix = d.code_prefix;
    int32_t top = STACK_SIZE;
    while (code >= FIRST_STRING_CODE) {
        if (top == 0) return -1;
        int16_t parent = prefix[code];
        if (parent == FREE_CODE) {
            out[--top] = s.string_first_byte;
            code = s.previous_code;
        } else {
            out[--top] = d.code_suffix[code];
            code = parent;
        }
    }
    if (top == 0) return -1;
    out[--top] = d.code_suffix[code];
    int32_t n = STACK_SIZE - top;
    memmove(out, out + top, size_t(n));
    return n;
}

// ---------------------------------------------------------------------------
// The plain path: one take per code, the string on a stack, one byte at a time.

DecodeResult unshrink_plain(UnshrinkDecoder& d, const uint8_t* in, size_t in_size, uint64_t limit, PlainOutput& out)
{
    UnshrinkState& s = d.state;
    start_tables(d);
    bit_reader_start(d.bits);
    bit_reader_feed(d.bits, in, in_size, true);
    uint8_t* stack = d.window.bytes;

    // The first code is taken as a literal, whatever its value; it defines nothing.
    if (out.count >= limit) return DECODE_LIMIT;
    uint32_t code = take_bits(d.bits, s.code_width);
    if (d.bits.end_of_data) return DECODE_DATA_END;
    plain_put(out, uint8_t(code));
    s.previous_code = int32_t(code);
    s.string_first_byte = uint8_t(code);

    for (;;) {
        if (out.count >= limit) return DECODE_LIMIT;
        code = take_bits(d.bits, s.code_width);
        if (d.bits.end_of_data) return DECODE_DATA_END;
        if (code == CONTROL_CODE) {
            // A control sequence changes neither the previous code nor the first byte.
            uint32_t sub_code = take_bits(d.bits, s.code_width);
            if (sub_code == SUB_CODE_WIDEN) {
                if (s.code_width == MAX_CODE_WIDTH) return DECODE_BAD_DATA;
                s.code_width++;
            } else if (sub_code == SUB_CODE_PARTIAL_CLEAR) {
                free_leaf_codes(d);
            }
            continue;
        }
        int32_t n = walk_string(d, s, int32_t(code), stack);
        if (n < 0) return DECODE_BAD_DATA;
        s.string_first_byte = stack[0];
        for (int32_t i = 0; i < n; i++) plain_put(out, stack[i]);
        // The previous string plus the first byte of this one gets the lowest
        // free code; with every code in use the table stays as it is.
        if (s.next_free_code < CODE_LIMIT) {
            d.code_prefix[s.next_free_code] = int16_t(s.previous_code);
            d.code_suffix[s.next_free_code] = s.string_first_byte;
            s.next_free_code = lowest_free_code(d.code_prefix, s.next_free_code + 1);
        }
        s.previous_code = int32_t(code);
    }
}

// ---------------------------------------------------------------------------
// The streaming path, with its fast path for the inner loop.
//
// Format notes (why a string may be copied from where it last appeared):
// - A code's string changes only when a code of its chain is freed (and
//   perhaps given a new string). Within the scan range of a clear the freed
//   codes are leaves, so no code of the range has one in its chain; only a
//   code in use above the range can.
// - So a new string is fixed when its prefix's string is fixed (or a
//   literal): it is then the previous code's output plus the next byte, which
//   lie side by side in the output. A clear that leaves codes in use above its
//   range unfixes every string whose chain meets a freed or unfixed code.
// - A fixed string that last appeared within the window is copied from
//   there; every other string is walked through the table as the plain path
//   walks it.

constexpr size_t FAST_MARGIN = 16;  // input bytes ahead that cover one step (two takes of 13 bits)
constexpr int POSITION_BITS = 19;  // of an offset in fixed_string; 13 bits are left for a length
constexpr uint32_t POSITION_MASK = (uint32_t(1) << POSITION_BITS) - 1;
constexpr int32_t MAX_FIXED_LENGTH = (1 << (32 - POSITION_BITS)) - 1;  // fixed chains stay below 7937 anyway
constexpr int REFRESH_SHIFT = POSITION_BITS - 2;  // ages are refreshed every 128 KiB of output

static inline int32_t fixed_length(uint32_t entry) { return int32_t(entry >> POSITION_BITS); }

static inline uint32_t fixed_entry(int32_t length, uint64_t at)
{
    return uint32_t(length) << POSITION_BITS | (uint32_t(at) & POSITION_MASK);
}

// Bytes since the string last appeared, modulo 2^19 (see refresh_ages).
static inline uint32_t age_of(uint32_t entry, uint64_t produced) { return (uint32_t(produced) - entry) & POSITION_MASK; }

static void start_fast_tables(UnshrinkDecoder& d)
{
    for (int32_t c = 0; c <= CONTROL_CODE; c++) d.fixed_string[c] = fixed_entry(1, 0);  // 256 reads as the byte 0
    memset(d.fixed_string + FIRST_STRING_CODE, 0, sizeof d.fixed_string - FIRST_STRING_CODE * sizeof d.fixed_string[0]);
    memset(d.in_use, 0, sizeof d.in_use);
    for (int32_t c = 0; c < FIRST_STRING_CODE; c++) d.in_use[c >> 6] |= uint64_t(1) << (c & 63);
}

// Fast path of lowest_free_code: points next_free_code at the lowest code
// from `from` up whose bit is clear (or 8192), and keeps the clear bits of
// its word from there, so that the codes after it need no search.
//
// Format notes:
// - Between clears every new string takes the lowest free code, so codes
//   below next_free_code are all in use and nothing changes above it. The
//   bits are therefore only kept from next_free_code up (a clear sets them
//   below its range's end), and an add does not touch them.
static inline void find_free_code(const uint64_t* in_use, UnshrinkState& s, int32_t from)
{
    int32_t word = from >> 6;
    uint64_t free_bits = from < CODE_LIMIT ? ~in_use[word] & (~uint64_t(0) << (from & 63)) : 0;
    while (free_bits == 0 && ++word < CODE_LIMIT / 64) free_bits = ~in_use[word];
    s.free_word = word;
    s.free_bits = free_bits;
    s.next_free_code = free_bits != 0 ? word * 64 + std::countr_zero(free_bits) : CODE_LIMIT;
}

// next_free_code has just been taken.
static inline void take_free_code(const uint64_t* in_use, UnshrinkState& s)
{
    s.free_bits &= s.free_bits - 1;
    if (s.free_bits != 0) s.next_free_code = s.free_word * 64 + std::countr_zero(s.free_bits);
    else find_free_code(in_use, s, (s.free_word + 1) * 64);
}

// The lowest code from `from` up whose bit is set, or 8192.
static int32_t lowest_set_bit_from(const uint64_t* in_use, int32_t from)
{
    while (from < CODE_LIMIT) {
        uint64_t used_bits = in_use[from >> 6] & (~uint64_t(0) << (from & 63));
        if (used_bits != 0) return (from & ~63) + std::countr_zero(used_bits);
        from = (from | 63) + 1;
    }
    return CODE_LIMIT;
}

void unshrink_start(UnshrinkDecoder& d, uint64_t limit)
{
    bit_reader_start(d.bits);
    start_tables(d);
    start_fast_tables(d);
    find_free_code(d.in_use, d.state, FIRST_STRING_CODE);
    d.limit = limit;
    d.result = DECODE_OK;
    window_start(d.window);
    d.state.previous_at = 0;
    d.state.previous_code = 0;
    d.state.previous_length = 0;
    d.state.string_first_byte = 0;
    d.refreshed_epoch = 0;
}

// Format notes:
// - fixed_string keeps 19 bits of a 64-bit offset. Every 128 KiB of output
//   each age of 128 KiB or more is set to 256 KiB, so that no age can wrap
//   around past 512 KiB into the window's reach before the next refresh.
static void refresh_ages(UnshrinkDecoder& d)
{
    constexpr uint32_t OLD = uint32_t(1) << REFRESH_SHIFT;
    uint64_t produced = d.window.produced;
    uint32_t pinned = uint32_t(produced - 2 * OLD) & POSITION_MASK;
    for (int32_t c = FIRST_STRING_CODE; c < CODE_LIMIT; c++) {  // with masks, so that it vectorizes
        uint32_t entry = d.fixed_string[c];
        uint32_t pin = uint32_t(0) - uint32_t((entry != 0) & (age_of(entry, produced) >= OLD));
        d.fixed_string[c] = (entry & ~(pin & POSITION_MASK)) | (pinned & pin);
    }
    d.refreshed_epoch = uint32_t(produced >> REFRESH_SHIFT);
}

// Unfixes every string whose chain meets a free or unfixed code, with the
// verdicts in a scratch table (0 open, 1 unfixed, 2 fixed). Within a fixed
// chain the lengths count down by one to a literal, so the walks end; the
// step count bounds them anyway.
static void unfix_broken_chains(UnshrinkDecoder& d, uint8_t* verdict)
{
    constexpr uint8_t OPEN = 0, UNFIXED = 1, FIXED = 2;
    uint32_t* entry = d.fixed_string;
    const int16_t* prefix = d.code_prefix;
    for (int32_t c = 0; c < CODE_LIMIT; c++)
        verdict[c] = c < FIRST_STRING_CODE ? FIXED : entry[c] == 0 || prefix[c] == FREE_CODE ? UNFIXED : OPEN;
    for (int32_t c = FIRST_STRING_CODE; c < CODE_LIMIT; c++) {
        int32_t a = c;
        for (int32_t steps = 0; verdict[a] == OPEN && steps < CODE_LIMIT; steps++) a = prefix[a];
        uint8_t found = verdict[a] == OPEN ? UNFIXED : verdict[a];  // OPEN: the step bound hit
        for (int32_t b = c, steps = 0; verdict[b] == OPEN && steps < CODE_LIMIT; steps++) {
            verdict[b] = found;
            b = prefix[b];
        }
    }
    for (int32_t c = FIRST_STRING_CODE; c < CODE_LIMIT; c++)
        if (verdict[c] != FIXED) entry[c] = 0;
}

// Fast path of free_leaf_codes: the marks in a scratch table (the free room
// behind the output, which a step may always use), written without reading,
// and one branch-free pass that frees the leaves and drops their lengths.
static void partial_clear(UnshrinkDecoder& d)
{
    UnshrinkState& s = d.state;
    int16_t* prefix = d.code_prefix;
    int32_t end = s.next_free_code;
    bool in_use_above = lowest_set_bit_from(d.in_use, end) < CODE_LIMIT;
    uint8_t* has_child = window_next(d.window);
    memset(has_child, 0, CODE_LIMIT);
    // Four prefixes per load (in either byte order: each lane is one).
    int32_t c = FIRST_STRING_CODE;
    for (; c + 4 <= end; c += 4) {
        uint64_t four;
        memcpy(&four, prefix + c, sizeof four);
        has_child[uint16_t(four)] = 1;
        has_child[uint16_t(four >> 16)] = 1;
        has_child[uint16_t(four >> 32)] = 1;
        has_child[uint16_t(four >> 48)] = 1;
    }
    for (; c < end; c++) has_child[prefix[c]] = 1;
    // A word of 64 codes at a time, its marks copied out of the scratch so
    // that the loops can run without branches (whether a code is a leaf
    // follows no pattern) and side by side.
    uint16_t* prefix_bits = reinterpret_cast<uint16_t*>(prefix);
    uint32_t* entry = d.fixed_string;
    for (int32_t first = FIRST_STRING_CODE & ~63; first < end; first += 64) {
        uint8_t keep[64];
        memcpy(keep, has_child + first, sizeof keep);
        int32_t from = first > FIRST_STRING_CODE ? 0 : FIRST_STRING_CODE - first;
        int32_t to = end - first < 64 ? end - first : 64;
        for (int32_t i = from; i < to; i++) {
            uint16_t mask = uint16_t(0 - uint16_t(keep[i]));  // 0xFFFF for a code with a child
            prefix_bits[first + i] = uint16_t((prefix_bits[first + i] & mask) | uint16_t(~mask));
            entry[first + i] &= uint32_t(0 - uint32_t(keep[i]));
        }
        // Eight marks of 0 or 1 into eight bits by one multiplication, which
        // takes the mark in the word's lowest byte to the lowest bit: the
        // marks are loaded as a little-endian word on every machine.
        uint64_t bits = 0;
        for (int32_t i = 0; i < 64; i += 8) {
            uint64_t eight = load_le64(keep + i);
            bits |= ((eight * 0x0102040810204080u) >> 56) << i;
        }
        uint64_t range = (to == 64 ? ~uint64_t(0) : (uint64_t(1) << to) - 1) & (~uint64_t(0) << from);
        bits &= range;
        d.in_use[first >> 6] = (d.in_use[first >> 6] & ~range) | bits;
    }
    find_free_code(d.in_use, s, FIRST_STRING_CODE);
    if (in_use_above) unfix_broken_chains(d, has_child);
}

static DecodeResult apply_sub_code(UnshrinkDecoder& d, uint32_t sub_code)
{
    if (sub_code == SUB_CODE_WIDEN) {
        if (d.state.code_width == MAX_CODE_WIDTH) return DECODE_BAD_DATA;
        d.state.code_width++;
    } else if (sub_code == SUB_CODE_PARTIAL_CLEAR) {
        partial_clear(d);
    }
    return DECODE_OK;
}

// Sixteen bytes at a time, into the slack behind the string. The source ends
// at or before out, so every byte of the string is read before it is written.
static inline void copy_string(uint8_t* out, const uint8_t* from, int32_t n)
{
    for (int32_t i = 0; i < n; i += 16) {
        uint8_t piece[16];
        memcpy(piece, from + i, 16);
        memcpy(out + i, piece, 16);
    }
}

// A fixed string out of reach, walked straight into its place: its length
// is known and its chain holds no free code. False should the chain not end
// at that length (which the fixed strings' rules exclude).
static inline bool walk_fixed_string(const UnshrinkDecoder& d, int32_t code, uint8_t* out, int32_t n)
{
    uint8_t* p = out + n;
    while (code >= FIRST_STRING_CODE && p > out + 1) {
        *--p = d.code_suffix[code];
        code = d.code_prefix[code];
    }
    if (code >= FIRST_STRING_CODE || p != out + 1) return false;
    *out = d.code_suffix[code];
    return true;
}

// One code after the first (not the control code): its string into the
// window, then the new table entry. Literals count as fixed strings of one
// byte, copied from the suffix table.
static inline DecodeResult emit_code(UnshrinkDecoder& d, UnshrinkState& s, uint64_t& produced, int32_t code)
{
    int32_t at = int32_t(produced - d.window.base);
    uint8_t* out = d.window.bytes + at;
    uint32_t entry = d.fixed_string[code];
    int32_t n = fixed_length(entry);
    uint32_t age = age_of(entry, produced);
    // Without branches: literal or not follows no pattern.
    bool literal = code < FIRST_STRING_CODE;
    const uint8_t* from = literal ? d.code_suffix + code : out - age;
    if ((n != 0) & (literal | (age <= uint32_t(at)))) {
        copy_string(out, from, n);
        // Moved up only when it starts to age: a copy from fresh output
        // would read bytes still on their way to memory.
        uint32_t aged = uint32_t(0) - uint32_t(age > UNSHRINK_REACH / 2);  // a mask: no branch
        d.fixed_string[code] = (fixed_entry(n, produced) & aged) | (entry & ~aged);
    } else if (d.code_prefix[code] == FREE_CODE && d.fixed_string[s.previous_code] != 0) {
        // Not defined yet: the previous string, which stands just before,
        // plus the first byte of the string decoded last.
        n = s.previous_length;
        copy_string(out, out - n, n);
        out[n++] = s.string_first_byte;
    } else if (n != 0 && walk_fixed_string(d, code, out, n)) {
        d.fixed_string[code] = fixed_entry(n, produced);
    } else {
        n = walk_string(d, s, code, out);
        if (n < 0) return DECODE_BAD_DATA;
    }
    s.string_first_byte = out[0];
    // The previous string plus this one's first byte gets the lowest free code.
    int32_t added = s.next_free_code;
    if (added < CODE_LIMIT) {
        bool fixed = (d.fixed_string[s.previous_code] != 0) & (s.previous_length < MAX_FIXED_LENGTH);
        d.code_prefix[added] = int16_t(s.previous_code);
        d.code_suffix[added] = s.string_first_byte;
        d.fixed_string[added] = fixed ? fixed_entry(s.previous_length + 1, s.previous_at) : 0;
        take_free_code(d.in_use, s);
    }
    s.previous_code = code;
    s.previous_at = produced;
    s.previous_length = n;
    produced += uint64_t(n);
    return DECODE_OK;
}

// The first code is a literal whatever its value, and defines nothing.
static void emit_first_code(UnshrinkDecoder& d, uint32_t code)
{
    UnshrinkState& s = d.state;
    *window_next(d.window) = uint8_t(code);
    s.previous_code = int32_t(code);
    s.string_first_byte = uint8_t(code);
    s.previous_at = d.window.produced;
    s.previous_length = 1;
    d.window.produced++;
    d.started = true;
}

// One code, or one control sequence, through the checked takes;
// DECODE_STARVED when its bits are not all there yet.
static DecodeResult slow_step(UnshrinkDecoder& d)
{
    if (d.window.produced >= d.limit) return DECODE_LIMIT;
    uint32_t code = take_bits(d.bits, d.state.code_width);
    if (d.bits.starved) return DECODE_STARVED;
    if (d.bits.end_of_data) return DECODE_DATA_END;
    if (!d.started) {
        emit_first_code(d, code);
        return DECODE_OK;
    }
    if (code == CONTROL_CODE) {
        uint32_t sub_code = take_bits(d.bits, d.state.code_width);
        if (d.bits.starved) return DECODE_STARVED;
        return apply_sub_code(d, sub_code);
    }
    return emit_code(d, d.state, d.window.produced, int32_t(code));
}

// Fast path: steps far from the input's end, until the window is full, with
// the reader, the state and the output's count in locals. DECODE_OK when it
// stops for the window or the input.
static DecodeResult fast_steps(UnshrinkDecoder& d)
{
    if (!d.started || !bit_reader_fast_ok(d.bits, FAST_MARGIN)) return DECODE_OK;
    // Within bit_reader_fast_ok only the input left can change.
    const uint8_t* in_stop = d.bits.end - FAST_MARGIN;
    uint64_t stop = window_step_stop(d.window);
    if (stop > d.limit) stop = d.limit;  // the limit's test before each code
    BitRegister bits = bit_register(d.bits);
    UnshrinkState s = d.state;
    uint64_t produced = d.window.produced;
    DecodeResult result = DECODE_OK;
    while (bits.next <= in_stop && produced < stop) {
        if (bits.held < 2 * MAX_CODE_WIDTH) refill_fast(bits);  // room for a control sequence
        uint32_t code = take_bits_fast(bits, s.code_width);
        if (code == CONTROL_CODE) {
            uint32_t sub_code = take_bits_fast(bits, s.code_width);
            d.state = s;
            d.window.produced = produced;  // the clear's scratch lies past the output
            result = apply_sub_code(d, sub_code);
            s = d.state;
        } else {
            result = emit_code(d, s, produced, int32_t(code));
        }
        if (result != DECODE_OK) break;
    }
    if (result == DECODE_OK && produced >= d.limit) result = DECODE_LIMIT;
    bit_register_store(d.bits, bits);
    d.state = s;
    d.window.produced = produced;
    return result;
}

DecodeResult unshrink_decode(UnshrinkDecoder& d, DecodeCall& c)
{
    if (d.result != DECODE_OK) return give_last(d, c);
    bit_reader_feed(d.bits, c.in, c.in_left, c.in_done);
    for (;;) {
        if (!window_make_room(d.window, c)) return wait_for_room(d, c);
        if (uint32_t(d.window.produced >> REFRESH_SHIFT) != d.refreshed_epoch) refresh_ages(d);
        DecodeResult result = fast_steps(d);
        if (result != DECODE_OK) return finish(d, c, result);
        if (!window_has_step_room(d.window)) continue;
        BitMark m = bit_mark(d.bits);
        result = slow_step(d);
        if (result == DECODE_STARVED) return wait_for_input(d, c, m);
        if (result != DECODE_OK) return finish(d, c, result);
    }
}
