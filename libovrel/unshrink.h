// Method 1 (shrinking): the unshrink decoder, with all of its state in one
// record, fed input in pieces and handing its output to the caller as room
// allows.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bit_reader.h"
#include "decode_call.h"
#include "output_window.h"

constexpr int32_t UNSHRINK_CODES = 8192;       // 13-bit codes at most
constexpr int32_t UNSHRINK_MAX_STRING = 8192;  // the decode stack: the longest string of one code
// How far back the fast path copies a code's string from where it last
// appeared; older strings are walked through the table.
constexpr int32_t UNSHRINK_REACH = 32768;
constexpr int32_t UNSHRINK_SLACK = 32;  // room for copies that run a little past a string's end
// Recent output as the fast path's source, then output not given out yet,
// and room for one more string (with slack) behind it.
using UnshrinkWindow = OutputWindow<UNSHRINK_REACH, 2 * UNSHRINK_MAX_STRING, UNSHRINK_MAX_STRING + UNSHRINK_SLACK>;

// What changes with every code, beside the output's count: kept apart so
// that the inner loop can hold it in registers (in a local copy) and put it
// back after a run of steps.
struct UnshrinkState {
    uint64_t previous_at;    // where the previous code's output starts
    int32_t previous_code;
    int32_t previous_length;  // bytes in its output
    int32_t next_free_code;   // lowest free code from 257 up, or 8192
    int32_t free_word;        // fast path: next_free_code's word of in_use,
    uint64_t free_bits;       // and the free codes in it from next_free_code up
    int code_width;
    uint8_t string_first_byte;
};

struct UnshrinkDecoder {
    BitReader bits;
    UnshrinkState state;
    uint64_t limit;
    DecodeResult result;  // DECODE_OK while decoding, then the terminal result
    bool started;  // the first code has been decoded
    uint32_t refreshed_epoch;  // the output's 128 KiB stretch at the last refresh of the ages

    int16_t code_prefix[UNSHRINK_CODES + 1];  // -1: free; entry 8192 is always free
    uint8_t code_suffix[UNSHRINK_CODES];
    // Fast path: for a code whose string cannot change any more (no code in
    // its chain can be freed unseen), its length (top 13 bits) and where it
    // last appeared in the output (low 19 bits of the offset); 0 where the
    // string must be walked through the table.
    uint32_t fixed_string[UNSHRINK_CODES];
    uint64_t in_use[UNSHRINK_CODES / 64];  // fast path: a bit per code in use, from next_free_code up
    // The fast path's output and history; the plain path's decode stack.
    UnshrinkWindow window;
};

void unshrink_start(UnshrinkDecoder& d, uint64_t limit);
DecodeResult unshrink_decode(UnshrinkDecoder& d, DecodeCall& c);

// The plain path: the format one code at a time, one byte at a time, over the
// whole input at once. The reference that unshrink_decode must agree with.
DecodeResult unshrink_plain(UnshrinkDecoder& d, const uint8_t* in, size_t in_size, uint64_t limit, PlainOutput& out);
