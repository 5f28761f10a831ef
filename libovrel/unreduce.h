// Methods 2 to 5 (reducing, factors 1 to 4): a run of first-stage bytes in
// which the escape byte 144 introduces a copy of earlier output, each byte
// coded against a follower set chosen by the byte before it.
//
// The decoder works in steps (one follower set, one first-stage byte) on
// input and room handed over in pieces of any size; see decode_call.h for
// its results.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bit_reader.h"
#include "decode_call.h"
#include "output_window.h"

constexpr int REDUCE_BYTE_VALUES = 256;
constexpr int REDUCE_SET_SIZE = 64;  // a set's count is 6 bits wide
constexpr int REDUCE_MIN_FACTOR = 1;
constexpr int REDUCE_MAX_FACTOR = 4;
constexpr int32_t REDUCE_LONGEST_STEP = 385;  // the longest copy, factor 1: 127 + 255 + 3
constexpr int32_t REDUCE_FARTHEST_DISTANCE = 4096;  // factor 4: 15 * 256 + 255 + 1

// The history the copies read, the output between moves, and room for the
// longest step with its copy's slack. The run is what is left of 16 KiB once
// the rest and the window's counts are in, which keeps the decoder at the
// memory ovrel.h gives for it (runs of 16 and 32 KiB measured no faster).
constexpr int32_t REDUCE_RUN = 11856;
using UnreduceWindow = OutputWindow<REDUCE_FARTHEST_DISTANCE, REDUCE_RUN, REDUCE_LONGEST_STEP + COPY_SLACK>;

struct UnreduceDecoder {
    BitReader bits;
    UnreduceWindow window;
    uint64_t limit;
    int32_t factor;        // 1 to 4
    int32_t next_set;      // the byte value whose set loads next, 255 down to 0; -1 when all are in
    DecodeResult result;   // DECODE_OK while decoding, then the terminal result
    int32_t last_byte;     // the previous first-stage byte: the context of the next
    int32_t state;         // position in the escape sequence
    int32_t match_byte;    // the byte after the escape: length and high distance bits
    int32_t match_length;  // the copy is match_length + 3 bytes long
    uint8_t follower_count[REDUCE_BYTE_VALUES];
    uint8_t follower_sets[REDUCE_BYTE_VALUES][REDUCE_SET_SIZE];
    // What the fast path knows of each byte as a context (the bits of either
    // kind of code after it), and per context, that of the follower each
    // value of the six bits after the flag names. The rows are made only for
    // a member long enough to pay for them; a shorter one looks its
    // followers up in the sets.
    uint16_t byte_states[REDUCE_BYTE_VALUES];
    uint16_t follower_states[REDUCE_BYTE_VALUES][REDUCE_SET_SIZE];
    bool rows_made;
};

// A member of the given factor (1 to 4) whose decoding stops once the output
// reaches limit bytes (the member's uncompressed size).
void unreduce_start(UnreduceDecoder& d, int factor, uint64_t limit);
DecodeResult unreduce_decode(UnreduceDecoder& d, DecodeCall& c);

// The plain version: the whole input at once, one bit take at a time, one
// byte stored at a time. out.capacity must exceed limit by
// REDUCE_LONGEST_STEP, since the step that reaches the limit is stored whole.
// Returns DECODE_LIMIT, DECODE_DATA_END or DECODE_BAD_DATA.
DecodeResult unreduce_plain(UnreduceDecoder& d, int factor, const uint8_t* in, size_t in_size, uint64_t limit,
                            PlainOutput& out);
