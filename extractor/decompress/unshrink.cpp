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
#include <cstring>

#include "extractor/decompress/bit_input.h"
#include "extractor/decompress/decompressors.h"
#include "extractor/output_sink.h"

// Results of unshrink_member. Damage is reported by the CRC comparison that
// follows, so the caller does not look at them.
enum : int {
    UNSHRINK_DATA_USED_UP = 0,     // the member's data ended: the normal end
    UNSHRINK_TOO_WIDE = 1,         // damaged: a sub-code 1 asked for codes past 13 bits
    UNSHRINK_STRING_TOO_LONG = 2,  // damaged: a string outgrew the stack (a chain
                                   // that never reaches a literal ends here too)
};

constexpr int GO_ON = -1;  // inside the decoder: the member is not done yet

constexpr int32_t CONTROL_CODE = 256;
constexpr int32_t FIRST_STRING_CODE = 257;
constexpr int32_t code_limit = 8192;  // one past the highest 13-bit code
constexpr int MIN_CODE_WIDTH = 9;
constexpr int MAX_CODE_WIDTH = 13;        // the table holds 8192 codes
constexpr int32_t STACK_SIZE = 8192;      // valid strings stay below 7937 bytes (one per table entry)
constexpr int16_t FREE_CODE = -1;
constexpr uint32_t SUB_CODE_WIDEN = 1;
constexpr uint32_t SUB_CODE_PARTIAL_CLEAR = 2;

struct ShrinkState {
    int16_t code_prefix[code_limit + 1];  // FREE_CODE for a free code; entry 8192 is always free
    uint8_t code_suffix[code_limit];
    uint8_t decode_stack[STACK_SIZE];
    // Length of each code's string when it was defined: a guess that lets the
    // fast path write a string straight into its place (exact for valid data).
    uint16_t code_length[code_limit];
    uint8_t has_child[code_limit];  // scratch of free_leaf_codes
    // The free codes from 257 up in increasing order, as the last clear (or
    // the start) left them: between clears no code becomes free, so the next
    // new string always takes the next one of this list.
    uint16_t free_codes[code_limit];
    int32_t free_count;
    int32_t free_taken;
    int code_width;
    int32_t next_free_code;  // lowest free code from 257 up, or 8192
    int32_t previous_code;
    int32_t previous_length;  // bytes in the string of previous_code as decoded
    uint8_t string_first_byte;
};

static ShrinkState shrink;

static void start_tables(ShrinkState& s)
{
    s.code_width = MIN_CODE_WIDTH;
    s.next_free_code = FIRST_STRING_CODE;
    for (int32_t c = 0; c < CONTROL_CODE; c++) {
        s.code_prefix[c] = 0;
        s.code_suffix[c] = uint8_t(c);
        s.code_length[c] = 1;
    }
    s.code_suffix[CONTROL_CODE] = 0;
    for (int32_t c = CONTROL_CODE; c <= code_limit; c++) s.code_prefix[c] = FREE_CODE;
    s.free_count = 0;
    for (int32_t c = FIRST_STRING_CODE; c < code_limit; c++) s.free_codes[s.free_count++] = uint16_t(c);
    s.free_taken = 0;
}

// Format notes:
// - Only the codes 257 to next_free_code - 1 are examined (all of them in
//   use). A code that one of them names as its prefix has a child and stays;
//   every other code of that range is a leaf and becomes free. (This is the
//   mark-every-code, unmark-every-prefix rule, with the marks kept beside the
//   table instead of in bit 15 of the prefixes.)
// - Codes at or above next_free_code are neither examined nor freed, and give
//   their prefixes no protection.
// - A prefix that is free already stays free; only damaged data names one.
// - Suffixes and the code width are left as they are.
void free_leaf_codes()
{
    ShrinkState& s = shrink;
    int16_t* prefix = s.code_prefix;
    int32_t end = s.next_free_code;
    memset(s.has_child, 0, sizeof s.has_child);
    for (int32_t c = FIRST_STRING_CODE; c < end; c++) s.has_child[uint16_t(prefix[c]) & (code_limit - 1)] = 1;
    // Branch-free: whether a code is a leaf follows no pattern.
    for (int32_t c = FIRST_STRING_CODE; c < end; c++) prefix[c] = s.has_child[c] ? prefix[c] : FREE_CODE;
    int32_t n = 0;
    for (int32_t c = FIRST_STRING_CODE; c < code_limit; c++) {
        s.free_codes[n] = uint16_t(c);
        n += prefix[c] == FREE_CODE;
    }
    s.free_count = n;
    s.free_taken = 0;
    s.next_free_code = s.free_count > 0 ? s.free_codes[0] : code_limit;
}

// Pushes the string of code onto the stack, last byte first, and returns
// the index of its first byte; -1 when it does not fit (damaged data).
//
// Format notes:
// - An undefined code stands for the previous string plus that string's first
//   byte, wherever it appears in a chain.
// - Each step pushes one byte, so the stack's size bounds the walk even when
//   damaged data makes the chain loop.
static int32_t stack_string(ShrinkState& s, int32_t code)
{
    const int16_t* prefix = s.code_prefix;
    uint8_t* stack = s.decode_stack;
    int32_t top = STACK_SIZE;
    while (code >= FIRST_STRING_CODE) {
        if (top == 0) return -1;
        int16_t parent = prefix[code];
        if (parent == FREE_CODE) {
            stack[--top] = s.string_first_byte;
            code = s.previous_code;
        } else {
            stack[--top] = s.code_suffix[code];
            code = parent;
        }
    }
    if (top == 0) return -1;
    s.string_first_byte = s.code_suffix[code];
    stack[--top] = s.string_first_byte;
    return top;
}

// The previous string plus the first byte of this one gets the lowest free
// code; with every code in use the table stays as it is. The next lowest
// free code is the next one of free_codes, the codes between them being in use.
static void add_string(ShrinkState& s)
{
    int32_t c = s.next_free_code;
    if (c >= code_limit) return;
    s.code_prefix[c] = int16_t(s.previous_code);
    s.code_suffix[c] = s.string_first_byte;
    s.code_length[c] = uint16_t(s.previous_length + 1);
    s.free_taken++;
    s.next_free_code = s.free_taken < s.free_count ? s.free_codes[s.free_taken] : code_limit;
}

// Fast path of the output sink's byte and run stores: the count is kept in a
// register and only handed back before a flush and at the end.
struct OutputCursor {
    uint8_t* buffer;
    int32_t count;
};

static void put_string(OutputCursor& out, const uint8_t* bytes, int32_t n)
{
    if (out.count + n < OUTPUT_SIZE) {
        memcpy(out.buffer + out.count, bytes, size_t(n));
        out.count += n;
        return;
    }
    for (int32_t i = 0; i < n; i++) {
        out.buffer[out.count++] = bytes[i];
        if (out.count == OUTPUT_SIZE) {
            output_count = out.count;
            drain_output();
            out.count = output_count;
        }
    }
}

// Fast path of stack_string and put_string together: when the string ends
// before the buffer is full, it is walked straight into its place in the
// output buffer, last byte first, by the same steps as stack_string. Its
// length is taken from code_length; should the walk disagree (only after
// damage), it has written nothing that counts and the caller takes the stack.
static int32_t put_string_in_place(ShrinkState& s, OutputCursor& out, int32_t code)
{
    const int16_t* prefix = s.code_prefix;
    int32_t length = prefix[code] == FREE_CODE ? s.previous_length + 1 : s.code_length[code];
    if (length >= OUTPUT_SIZE - out.count) return -1;  // the flush is due inside it
    uint8_t* start = out.buffer + out.count;
    uint8_t* p = start + length;
    while (code >= FIRST_STRING_CODE) {
        if (p == start) return -1;
        int16_t parent = prefix[code];
        if (parent == FREE_CODE) {
            *--p = s.string_first_byte;
            code = s.previous_code;
        } else {
            *--p = s.code_suffix[code];
            code = parent;
        }
    }
    if (p == start) return -1;
    s.string_first_byte = s.code_suffix[code];
    *--p = s.string_first_byte;
    int32_t n = int32_t(start + length - p);
    if (p != start) memmove(start, p, size_t(n));
    out.count += n;
    return n;
}

// One code after the first; control sequences are handled by the caller.
static int decode_code(ShrinkState& s, OutputCursor& out, int32_t code)
{
    int32_t n = put_string_in_place(s, out, code);
    if (n < 0) {
        int32_t first = stack_string(s, code);
        if (first < 0) return UNSHRINK_STRING_TOO_LONG;
        n = STACK_SIZE - first;
        put_string(out, s.decode_stack + first, n);
    }
    add_string(s);
    s.previous_code = code;
    s.previous_length = n;
    return GO_ON;
}

static int decode_codes(ShrinkState& s, BitCursor& in, OutputCursor& out)
{
    uint32_t code = cursor_take_bits(in, s.code_width);
    if (in.end_of_data) return UNSHRINK_DATA_USED_UP;
    uint8_t literal = uint8_t(code);
    put_string(out, &literal, 1);
    s.previous_code = int32_t(code);
    s.previous_length = 1;
    s.string_first_byte = literal;

    for (;;) {
        code = cursor_take_bits(in, s.code_width);
        if (in.end_of_data) return UNSHRINK_DATA_USED_UP;
        while (code == CONTROL_CODE) {
            uint32_t sub_code = cursor_take_bits(in, s.code_width);
            if (sub_code == SUB_CODE_WIDEN) {
                if (s.code_width == MAX_CODE_WIDTH) return UNSHRINK_TOO_WIDE;
                s.code_width++;
            } else if (sub_code == SUB_CODE_PARTIAL_CLEAR) {
                free_leaf_codes();
            }
            code = cursor_take_bits(in, s.code_width);
            if (in.end_of_data) return UNSHRINK_DATA_USED_UP;
        }
        int result = decode_code(s, out, int32_t(code));
        if (result != GO_ON) return result;
    }
}

int unshrink_member()
{
    ShrinkState& s = shrink;
    start_tables(s);
    BitCursor in = open_bit_cursor();
    OutputCursor out{output_buffer, output_count};
    int result = decode_codes(s, in, out);
    output_count = out.count;
    close_bit_cursor(in);
    return result;
}
