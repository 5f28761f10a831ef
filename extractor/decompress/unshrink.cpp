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
#include "extractor/decompress/unshrink.h"

#include <cstring>

// Results are DecodeResult values: DECODE_DATA_END is the normal end;
// DECODE_BAD_DATA comes from a sub-code 1 that asks for codes past 13 bits,
// or a string that outgrows the stack (a chain that never reaches a literal
// ends there too). Inside the decoder:
constexpr int GO_ON = -1;       // the member is not done yet
constexpr int NEED_INPUT = -2;  // a step was undone: its bits are not all there yet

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
    d.code_width = MIN_CODE_WIDTH;
    d.next_free_code = FIRST_STRING_CODE;
    d.started = false;
    for (int32_t c = 0; c < CONTROL_CODE; c++) {
        d.code_prefix[c] = 0;
        d.code_suffix[c] = uint8_t(c);
    }
    d.code_suffix[CONTROL_CODE] = 0;
    for (int32_t c = CONTROL_CODE; c <= CODE_LIMIT; c++) d.code_prefix[c] = FREE_CODE;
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
    int32_t end = d.next_free_code;
    for (int32_t c = FIRST_STRING_CODE; c < end; c++) prefix[c] = int16_t(uint16_t(prefix[c]) | LEAF_MARK);
    for (int32_t c = FIRST_STRING_CODE; c < end; c++) {
        int32_t p = uint16_t(prefix[c]) & ~LEAF_MARK;
        if (p >= FIRST_STRING_CODE && p < end) prefix[p] = int16_t(uint16_t(prefix[p]) & ~LEAF_MARK);
    }
    // Branch-free: whether a code is a leaf follows no pattern.
    for (int32_t c = FIRST_STRING_CODE; c < end; c++)
        prefix[c] = (uint16_t(prefix[c]) & LEAF_MARK) ? FREE_CODE : prefix[c];
    int32_t next = FIRST_STRING_CODE;
    while (next < CODE_LIMIT && prefix[next] != FREE_CODE) next++;
    d.next_free_code = next;
}

// The previous string plus the first byte of this one gets the lowest free
// code; with every code in use the table stays as it is. The next lowest free
// code lies above it, past the codes in use.
static int32_t add_string(UnshrinkDecoder& d)
{
    int32_t c = d.next_free_code;
    if (c >= CODE_LIMIT) return CODE_LIMIT;
    d.code_prefix[c] = int16_t(d.previous_code);
    d.code_suffix[c] = d.string_first_byte;
    int32_t next = c + 1;
    while (next < CODE_LIMIT && d.code_prefix[next] != FREE_CODE) next++;
    d.next_free_code = next;
    return c;
}

// ---------------------------------------------------------------------------
// The plain path: one take per code, the string on a stack, one byte at a time.

int unshrink_plain(UnshrinkDecoder& d, const uint8_t* in, size_t in_size, uint64_t limit, PlainOutput& out)
{
    start_tables(d);
    bit_reader_start(d.bits);
    bit_reader_feed(d.bits, in, in_size, true);
    uint8_t* stack = d.window;

    // The first code is taken as a literal, whatever its value; it defines nothing.
    if (out.count >= limit) return DECODE_LIMIT;
    uint32_t code = take_bits(d.bits, d.code_width);
    if (d.bits.end_of_data) return DECODE_DATA_END;
    plain_put(out, uint8_t(code));
    d.previous_code = int32_t(code);
    d.string_first_byte = uint8_t(code);

    for (;;) {
        if (out.count >= limit) return DECODE_LIMIT;
        code = take_bits(d.bits, d.code_width);
        if (d.bits.end_of_data) return DECODE_DATA_END;
        if (code == CONTROL_CODE) {
            // A control sequence changes neither the previous code nor the first byte.
            uint32_t sub_code = take_bits(d.bits, d.code_width);
            if (sub_code == SUB_CODE_WIDEN) {
                if (d.code_width == MAX_CODE_WIDTH) return DECODE_BAD_DATA;
                d.code_width++;
            } else if (sub_code == SUB_CODE_PARTIAL_CLEAR) {
                free_leaf_codes(d);
            }
            continue;
        }
        // Pushed last byte first. An undefined code stands for the previous
        // string plus that string's first byte, wherever it appears in a
        // chain; each step pushes one byte, so the stack's size bounds the
        // walk even when damaged data makes the chain loop.
        int32_t top = STACK_SIZE;
        int32_t c = int32_t(code);
        while (c >= FIRST_STRING_CODE) {
            if (top == 0) return DECODE_BAD_DATA;
            if (d.code_prefix[c] == FREE_CODE) {
                stack[--top] = d.string_first_byte;
                c = d.previous_code;
            } else {
                stack[--top] = d.code_suffix[c];
                c = d.code_prefix[c];
            }
        }
        if (top == 0) return DECODE_BAD_DATA;
        d.string_first_byte = d.code_suffix[c];
        stack[--top] = d.string_first_byte;
        for (int32_t i = top; i < STACK_SIZE; i++) plain_put(out, stack[i]);
        add_string(d);
        d.previous_code = int32_t(code);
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

constexpr int32_t SLIDE_AT = UNSHRINK_WINDOW - UNSHRINK_MAX_STRING - UNSHRINK_SLACK;  // room for one more string
constexpr size_t FAST_MARGIN = 16;  // input bytes ahead that cover one step (two takes of 13 bits)
constexpr uint16_t DECIDED = 0x8000;  // fixed lengths stay below 7938, so bit 15 serves as a mark
constexpr uint32_t PIN_AGE = 1u << 31;  // where ages of a quarter of the 32-bit range or more are held

static void start_fast_tables(UnshrinkDecoder& d)
{
    for (int32_t c = 0; c <= CONTROL_CODE; c++) d.fixed_length[c] = 1;  // 256 reads as the byte 0
    memset(d.fixed_length + FIRST_STRING_CODE, 0, sizeof d.fixed_length - FIRST_STRING_CODE * sizeof d.fixed_length[0]);
    memset(d.last_at, 0, sizeof d.last_at);
}

void unshrink_start(UnshrinkDecoder& d, uint64_t limit)
{
    bit_reader_start(d.bits);
    start_tables(d);
    start_fast_tables(d);
    d.limit = limit;
    d.result = GO_ON;
    d.previous_code = 0;
    d.string_first_byte = 0;
    d.base = d.produced = d.given = 0;
    d.previous_at = 0;
    d.previous_length = 0;
    d.refreshed_epoch = 0;
    d.codes_in_use = 0;
}

static int32_t window_at(const UnshrinkDecoder& d) { return int32_t(d.produced - d.base); }

// Hands pending output to the caller as room allows; true when none is left.
static bool give_output(UnshrinkDecoder& d, DecodeCall& c)
{
    uint64_t n = d.produced - d.given;
    if (n > c.out_left) n = c.out_left;
    if (n > 0) {
        memcpy(c.out, d.window + (d.given - d.base), size_t(n));
        c.out += n;
        c.out_left -= size_t(n);
        d.given += n;
    }
    return d.given == d.produced;
}

// Format notes:
// - last_at keeps 32 bits of a 64-bit offset. Before an age could wrap
//   around into the window's reach, every age of 2^30 or more is set to 2^31,
//   which another 2^30 bytes of output cannot carry past 2^32.
static void refresh_last_at(UnshrinkDecoder& d)
{
    uint32_t now = uint32_t(d.produced);
    for (int32_t c = 0; c < CODE_LIMIT; c++)
        if (now - d.last_at[c] >= (1u << 30)) d.last_at[c] = now - PIN_AGE;
    d.refreshed_epoch = uint32_t(d.produced >> 30);
}

// Only with nothing pending: keeps the last UNSHRINK_REACH bytes as history.
static void slide_window(UnshrinkDecoder& d)
{
    uint64_t keep_from = d.produced - UNSHRINK_REACH;
    memmove(d.window, d.window + (keep_from - d.base), UNSHRINK_REACH);
    d.base = keep_from;
    if (uint32_t(d.produced >> 30) != d.refreshed_epoch) refresh_last_at(d);
}

// Within a fixed chain the lengths count down by one to a literal, so the
// walk ends; the step count bounds it anyway.
static void unfix_broken_chains(UnshrinkDecoder& d)
{
    uint16_t* length = d.fixed_length;
    const int16_t* prefix = d.code_prefix;
    for (int32_t c = FIRST_STRING_CODE; c < CODE_LIMIT; c++)
        if (length[c] == 0 || prefix[c] == FREE_CODE) length[c] = DECIDED;
    for (int32_t c = FIRST_STRING_CODE; c < CODE_LIMIT; c++) {
        int32_t a = c;
        for (int32_t steps = 0; a >= FIRST_STRING_CODE && !(length[a] & DECIDED) && steps < CODE_LIMIT; steps++)
            a = prefix[a];
        bool fixed = a < FIRST_STRING_CODE || (length[a] & ~DECIDED) != 0;
        if (a >= FIRST_STRING_CODE && !(length[a] & DECIDED)) fixed = false;  // the step bound hit
        for (int32_t b = c, steps = 0; b >= FIRST_STRING_CODE && !(length[b] & DECIDED) && steps < CODE_LIMIT; steps++) {
            length[b] = fixed ? uint16_t(length[b] | DECIDED) : DECIDED;
            b = prefix[b];
        }
    }
    for (int32_t c = FIRST_STRING_CODE; c < CODE_LIMIT; c++) length[c] &= uint16_t(~DECIDED);
}

static void partial_clear(UnshrinkDecoder& d)
{
    int32_t end = d.next_free_code;
    bool in_use_above = d.codes_in_use > end - FIRST_STRING_CODE;  // all below end are in use
    free_leaf_codes(d);
    int32_t freed = 0;
    for (int32_t c = FIRST_STRING_CODE; c < end; c++) {
        bool free = d.code_prefix[c] == FREE_CODE;
        d.fixed_length[c] = free ? 0 : d.fixed_length[c];
        freed += free;
    }
    d.codes_in_use -= freed;
    if (in_use_above) unfix_broken_chains(d);
}

static int apply_sub_code(UnshrinkDecoder& d, uint32_t sub_code)
{
    if (sub_code == SUB_CODE_WIDEN) {
        if (d.code_width == MAX_CODE_WIDTH) return DECODE_BAD_DATA;
        d.code_width++;
    } else if (sub_code == SUB_CODE_PARTIAL_CLEAR) {
        partial_clear(d);
    }
    return GO_ON;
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

// The plain path's walk, with the stack at out: the string is pushed below
// out + STACK_SIZE and moved down to out. -1 when it outgrows the stack.
static int32_t walk_string(UnshrinkDecoder& d, int32_t code, uint8_t* out)
{
    const int16_t* prefix = d.code_prefix;
    int32_t top = STACK_SIZE;
    while (code >= FIRST_STRING_CODE) {
        if (top == 0) return -1;
        int16_t parent = prefix[code];
        if (parent == FREE_CODE) {
            out[--top] = d.string_first_byte;
            code = d.previous_code;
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

// One code after the first (not the control code): its string into the
// window, then the new table entry.
static inline int emit_code(UnshrinkDecoder& d, int32_t code)
{
    uint8_t* out = d.window + window_at(d);
    int32_t n;
    if (code < FIRST_STRING_CODE) {
        out[0] = d.code_suffix[code];
        n = 1;
    } else if (d.code_prefix[code] != FREE_CODE) {
        n = d.fixed_length[code];
        uint32_t age = uint32_t(d.produced) - d.last_at[code];
        if (n != 0 && age <= uint32_t(window_at(d))) {
            copy_string(out, out - age, n);
        } else {
            n = walk_string(d, code, out);
            if (n < 0) return DECODE_BAD_DATA;
        }
        d.last_at[code] = uint32_t(d.produced);
    } else if (d.fixed_length[d.previous_code] != 0) {
        // Not defined yet: the previous string, which stands just before,
        // plus the first byte of the string decoded last.
        n = d.previous_length;
        copy_string(out, out - n, n);
        out[n++] = d.string_first_byte;
    } else {
        n = walk_string(d, code, out);
        if (n < 0) return DECODE_BAD_DATA;
    }
    d.string_first_byte = out[0];
    bool fixed = d.fixed_length[d.previous_code] != 0;
    int32_t added = add_string(d);
    if (added < CODE_LIMIT) {
        d.codes_in_use++;
        d.fixed_length[added] = fixed ? uint16_t(d.previous_length + 1) : 0;
        d.last_at[added] = uint32_t(d.previous_at);
    }
    d.previous_code = code;
    d.previous_at = d.produced;
    d.previous_length = n;
    d.produced += uint64_t(n);
    return GO_ON;
}

// The first code is a literal whatever its value, and defines nothing.
static void emit_first_code(UnshrinkDecoder& d, uint32_t code)
{
    d.window[window_at(d)] = uint8_t(code);
    d.previous_code = int32_t(code);
    d.string_first_byte = uint8_t(code);
    d.previous_at = d.produced;
    d.previous_length = 1;
    d.produced++;
    d.started = true;
}

// One code, or one control sequence, through the checked takes; undone when
// its bits are not all there yet.
static int slow_step(UnshrinkDecoder& d)
{
    if (d.produced >= d.limit) return DECODE_LIMIT;
    BitMark mark = bit_mark(d.bits);
    uint32_t code = take_bits(d.bits, d.code_width);
    if (d.bits.starved) {
        bit_rewind(d.bits, mark);
        return NEED_INPUT;
    }
    if (d.bits.end_of_data) return DECODE_DATA_END;
    if (!d.started) {
        emit_first_code(d, code);
        return GO_ON;
    }
    if (code == CONTROL_CODE) {
        uint32_t sub_code = take_bits(d.bits, d.code_width);
        if (d.bits.starved) {
            bit_rewind(d.bits, mark);
            return NEED_INPUT;
        }
        return apply_sub_code(d, sub_code);
    }
    return emit_code(d, int32_t(code));
}

static bool window_full(const UnshrinkDecoder& d) { return window_at(d) > SLIDE_AT; }

// Enough output for the caller's room is waiting (at least one step's when
// there is no room at all).
static bool batch_full(const UnshrinkDecoder& d, size_t room)
{
    uint64_t pending = d.produced - d.given;
    return pending > 0 && pending >= room;
}

// Fast path: steps far from the input's end, until the window or the
// caller's room is full. GO_ON when it stops for either or for the input.
static int fast_steps(UnshrinkDecoder& d, size_t room)
{
    BitReader& bits = d.bits;
    while (bit_reader_fast_ok(bits, FAST_MARGIN) && !window_full(d) && !batch_full(d, room)) {
        if (d.produced >= d.limit) return DECODE_LIMIT;
        refill_fast(bits);
        uint32_t code = take_bits_fast(bits, d.code_width);
        int result;
        if (code == CONTROL_CODE) result = apply_sub_code(d, take_bits_fast(bits, d.code_width));
        else result = emit_code(d, int32_t(code));
        if (result != GO_ON) return result;
    }
    return GO_ON;
}

// Steps until the input is used up, the room is full or the member ends.
static int decode_steps(UnshrinkDecoder& d, DecodeCall& c)
{
    for (;;) {
        if (!give_output(d, c)) return GO_ON;
        if (window_full(d)) slide_window(d);
        if (d.started) {
            int result = fast_steps(d, c.out_left);
            if (result != GO_ON) return result;
            if (window_full(d) || batch_full(d, c.out_left)) continue;
        }
        int result = slow_step(d);
        if (result == NEED_INPUT) return GO_ON;
        if (result != GO_ON) return result;
    }
}

int unshrink_decode(UnshrinkDecoder& d, DecodeCall& c)
{
    if (d.result != GO_ON) return give_output(d, c) ? d.result : DECODE_MORE;
    bit_reader_feed(d.bits, c.in, c.in_left, c.in_done);
    const uint8_t* in_end = c.in + c.in_left;
    int result = decode_steps(d, c);
    if (result == GO_ON) {
        c.in = d.bits.next;
        c.in_left = size_t(in_end - d.bits.next);
        return DECODE_MORE;
    }
    d.result = result;
    size_t unused = bit_reader_unused(d.bits);
    c.in = in_end - unused;
    c.in_left = unused;
    return give_output(d, c) ? result : DECODE_MORE;
}
