// What every decoder of methods 1 to 6 shares: the buffers of one call, the
// results, its limit, and the plain paths' output. The window the streamed
// output passes through is in output_window.h.
#pragma once
#include <cstddef>
#include <cstdint>

// One call's buffers; the decoder advances both and lowers both counts.
struct DecodeCall {
    const uint8_t* in;
    size_t in_left;
    bool in_done;  // no input follows what is given now
    uint8_t* out;
    size_t out_left;
    // The room past the bytes given out may be overwritten: a decoder may
    // keep scratch there (the caller's own buffer, not another's data).
    bool out_scratch = false;
};

// The one vocabulary of results, from the bottom to the top: what every
// decoder step and table reader returns, and what a decode call answers. The
// interface turns a call's answer into its status in one place
// (ovrel_interface.cpp).
enum DecodeResult : int {
    // Not done: a step or a table went through and the decoder goes on; as a
    // call's answer, the input is used up or the room is full: call again.
    DECODE_OK = 0,
    DECODE_LIMIT = 1,     // the output reached the limit at a stop test
    DECODE_DATA_END = 2,  // the data ended at a stop test
    DECODE_BAD_DATA = 3,  // damaged data stopped the decoder, after the output before it
    // A step's bits have not all been handed over yet: the step is undone and
    // the call waits for input. A step's result only, never a call's.
    DECODE_STARVED = 4,
};
// A call answers LIMIT, DATA_END or BAD_DATA only once all the output is out;
// until then it answers DECODE_OK, and the same terminal result after.

// No limit on the output: the decoder runs until its data ends.
constexpr uint64_t NO_OUTPUT_LIMIT = UINT64_MAX;

// The limit the program decodes a member of this method to, from the size
// its header gives: a shrunk member to the end of its data whatever that
// says (the format does not record where its output ends), a reduced or
// imploded one until its output reaches the size at a stop test between two
// steps. The interface's OVREL_OPT_SIZE_HINT decodes with the same limits.
inline uint64_t member_decode_limit(unsigned method, uint64_t size) { return method == 1 ? NO_OUTPUT_LIMIT : size; }

// The plain versions' output: the whole member in memory. Bytes past the
// capacity are counted but not stored, and read back as zero.
struct PlainOutput {
    uint8_t* bytes;
    size_t capacity;
    uint64_t count;  // bytes produced so far
};

inline void plain_put(PlainOutput& o, uint8_t byte)
{
    if (o.count < o.capacity) o.bytes[o.count] = byte;
    o.count++;
}

// The byte at output position p; positions before the member's first byte
// read as zero.
inline uint8_t plain_at(const PlainOutput& o, int64_t p)
{
    return p >= 0 && uint64_t(p) < o.capacity ? o.bytes[p] : 0;
}
