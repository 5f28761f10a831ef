// The C interface over arbitrary input. The input starts with a header of
// nine bytes:
//   byte 0     the method, 0 to 7 (0 and 7 are refused)
//   byte 1     the flags: bits 1 to 6 as they are; 0xFF sets bit 0 (refused);
//              bit 7 opens the decoder with OVREL_OPT_SIZE_HINT
//   bytes 2-4  the member's size, little-endian, low 20 bits used
//   bytes 5-8  the seed of the pieces of input and room
// and the rest is the member's compressed data. It is decoded whole (with
// ovrel_decode_all, twice, into buffers filled differently, to see how far
// it wrote; with the hint, by one decoder given all of it and ample room)
// and fed to a decoder in pieces of every size into room of every size; both
// must give the same bytes and status, the stream must keep its counts and
// pointers straight, write nowhere outside its room and answer OVREL_OK only
// with its input used up (before in_done) or its room full. After the end
// the input it did not use must be the same however it was split, and not
// needed: the data without it decodes to the same end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ovrel.h"

constexpr size_t HEADER_SIZE = 9;
constexpr uint32_t SIZE_MASK = 0xFFFFF;
constexpr uint8_t GUARD = 0xA5;
constexpr size_t GUARD_SIZE = 16;

static void fail(const char* what)
{
    fprintf(stderr, "fuzz_interface: %s\n", what);
    abort();
}

static uint32_t next_random(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Mostly a few bytes, so that splits fall inside codes; now and then many.
static size_t piece_size(uint32_t& state)
{
    uint32_t r = next_random(state);
    switch (r & 7) {
    case 0: return 0;
    case 1: case 2: case 3: return 1 + (r >> 3) % 4;
    case 4: case 5: return 1 + (r >> 3) % 300;
    default: return 1 + (r >> 3) % 20000;
    }
}

// A decoder given all of the input with in_done, and room for all its output
// as it asks; the output, the status and the input it did not use.
static ovrel_status one_call_decode(unsigned method, unsigned flags, uint64_t size, unsigned options,
                                    const uint8_t* in, size_t in_size, std::vector<uint8_t>& output, size_t& unused)
{
    ovrel_decoder* d;
    ovrel_status s = ovrel_decoder_open(&d, method, flags, size, options);
    output.clear();
    while (s == OVREL_OK) {
        size_t before = output.size(), room = size_t(size) + 1 + 65536;
        output.resize(before + room);
        uint8_t* out = output.data() + before;
        size_t out_left = room;
        s = ovrel_decode(d, &in, &in_size, 1, &out, &out_left);
        output.resize(before + room - out_left);
    }
    unused = in_size;
    ovrel_decoder_free(d);
    return s;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < HEADER_SIZE) return 0;
    unsigned method = data[0] & 7;
    unsigned flags = data[1] == 0xFF ? 1u : data[1] & 0x7Eu;
    unsigned options = data[1] != 0xFF && (data[1] & 0x80) ? OVREL_OPT_SIZE_HINT : 0u;
    uint64_t member_size = (data[2] | uint32_t(data[3]) << 8 | uint32_t(data[4]) << 16) & SIZE_MASK;
    uint32_t state = (data[5] | uint32_t(data[6]) << 8 | uint32_t(data[7]) << 16 | uint32_t(data[8]) << 24) | 1u;
    const uint8_t* in = data + HEADER_SIZE;
    size_t in_size = size - HEADER_SIZE;

    std::vector<uint8_t> zeros(member_size + GUARD_SIZE, 0x00), ones(member_size + GUARD_SIZE, 0xFF);
    ovrel_status whole = ovrel_decode_all(method, flags, in, in_size, zeros.data(), member_size);
    if (ovrel_decode_all(method, flags, in, in_size, ones.data(), member_size) != whole) fail("decode_all differs");
    for (size_t i = member_size; i < zeros.size(); i++)
        if (zeros[i] != 0x00 || ones[i] != 0xFF) fail("decode_all wrote past the size");
    size_t written = 0;
    while (written < member_size && zeros[written] == ones[written]) written++;
    if (whole == OVREL_END && written != member_size) fail("END short of the size");

    ovrel_decoder* d;
    if (ovrel_decoder_open(&d, method, flags, member_size, options) != OVREL_OK) {
        if (whole != OVREL_ERR_METHOD) fail("no decoder, but decode_all decoded");
        return 0;
    }
    // The whole input at once, into room for everything: the stream's
    // reference for the bytes (with the hint there may be more than the
    // size, which decode_all cannot give) and for the input left over.
    std::vector<uint8_t> reference;
    size_t reference_unused = 0;
    ovrel_status reference_status = one_call_decode(method, flags, member_size, options, in, in_size, reference,
                                                    reference_unused);
    if (options == 0) {
        if (reference_status != whole) fail("decode_all and one call end differently");
        if (reference.size() != written || memcmp(reference.data(), zeros.data(), written) != 0)
            fail("decode_all and one call give other bytes");
    } else {
        whole = reference_status;
        written = reference.size();
    }
    size_t offset = 0, given = 0;
    bool done = false;
    ovrel_status s = OVREL_OK;
    std::vector<uint8_t> room_block;
    while (s == OVREL_OK) {
        size_t piece = piece_size(state), room = piece_size(state);
        // Once in_done is said, every call gives all the input not used yet.
        if (piece > in_size - offset || done) piece = in_size - offset;
        if (offset + piece == in_size && (done || (next_random(state) & 1))) done = true;
        // The piece in a block of its own, so that the sanitizers see reads
        // past either end.
        uint8_t* copy = static_cast<uint8_t*>(malloc(piece > 0 ? piece : 1));
        if (piece > 0) memcpy(copy, in + offset, piece);
        room_block.assign(room + 2 * GUARD_SIZE, GUARD);
        uint8_t* room_start = room_block.data() + GUARD_SIZE;

        const uint8_t* next = copy;
        size_t in_left = piece;
        uint8_t* out = room_start;
        size_t out_left = room;
        s = ovrel_decode(d, &next, &in_left, done ? 1 : 0, &out, &out_left);
        free(copy);
        if (in_left > piece || out_left > room) fail("a count went up");
        size_t used = piece - in_left, wrote = room - out_left;
        if (next != copy + used || out != room_start + wrote) fail("a pointer moved otherwise than its count");
        for (size_t i = 0; i < GUARD_SIZE; i++)
            if (room_block[i] != GUARD || room_block[GUARD_SIZE + room + i] != GUARD) fail("wrote outside the room");
        if (given + wrote > written || memcmp(room_start, reference.data() + given, wrote) != 0)
            fail("the stream gives other bytes than the whole input");
        given += wrote;
        offset += used;
        if (ovrel_decoder_produced(d) != given) fail("produced counts other bytes than were given out");
        // OK asks for input or for room: each call moves something on.
        if (s == OVREL_OK && out_left > 0 && (in_left > 0 || done)) fail("OK with room, and input or in_done");
    }
    if (s != whole) fail("the stream ends with another status than the whole input");
    if (given != written) fail("the stream gives fewer bytes than the whole input");
    ovrel_decoder_free(d);
    if (s == OVREL_END) {
        if (in_size - offset != reference_unused) fail("the input not used depends on the splits");
        // What was not used was not needed.
        std::vector<uint8_t> again;
        size_t unused_again = 0;
        if (one_call_decode(method, flags, member_size, options, in, in_size - reference_unused, again, unused_again) !=
                OVREL_END ||
            unused_again != 0 || again != reference)
            fail("the data without its unused input decodes otherwise");
    }
    return 0;
}
