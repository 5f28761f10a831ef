// Feeds a member's compressed bytes to a decoder of the C interface in
// pieces of chosen sizes into room of chosen sizes, the way a caller that
// reads a file or a socket would, and checks the interface's promises on
// every call: nothing read or written outside the pieces and the room, both
// counts lowered by what the pointers moved, OVREL_OK only when the input is
// used up (before in_done) or the room is full, so that no call stalls.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ovrel.h"
#include "support/zip_builder.h"

enum class Split {
    whole,         // all input at once into room for the whole member
    single_bytes,  // one byte of input and one byte of room per call
    random,        // random pieces and room, from 0 bytes up to 64 KiB, seeded
    single_byte_room,   // all input at once, one byte of room per call
    single_byte_input,  // one byte of input per call into room for the whole member
};

struct FeedResult {
    Bytes output;
    ovrel_status status = OVREL_OK;
    size_t unused = 0;  // input not used: *in_left after the last call, and what it was not given
    uint64_t produced = 0;  // ovrel_decoder_produced after the last call
    size_t calls = 0;
    std::string fault;  // a broken promise of the interface; empty when none
};

// options: those of ovrel_decoder_open. The input given is `data`, all of
// it; after the end, `unused` is how much of it the decoder did not use.
FeedResult feed_decoder(unsigned method, unsigned flags, const Bytes& data, uint64_t size, Split split,
                        uint32_t seed = 1, unsigned options = 0);

// ovrel_decode_all into a buffer of exactly `size` bytes; the output is cut
// to what was written before the status, as far as that shows (bytes never
// written keep a fill value, so the buffer is filled twice with different
// values and only the bytes both runs agree on, from the start, are kept).
FeedResult decode_all(unsigned method, unsigned flags, const Bytes& data, uint64_t size);

// The round-th of a series of damaged copies of a member's data, the state
// carried from one to the next: every third cut short, the others with a
// bit flipped.
Bytes damaged_copy(const Bytes& data, int round, uint32_t& state);

// Members of every method and variant made by the tests' encoders, with the
// bytes they decode to.
struct GeneratedMember {
    std::string name;
    unsigned method = 0;
    unsigned flags = 0;
    Bytes plain;
    Bytes data;
};
const std::vector<GeneratedMember>& generated_members();
