// The C interface over arbitrary input. The input starts with a header of
// nine bytes:
//   byte 0     the method, 0 to 7 (0 and 7 are refused)
//   byte 1     the flags: bits 1 to 6 as they are; 0xFF sets bit 0 (refused)
//   bytes 2-4  the member's size, little-endian, low 20 bits used
//   bytes 5-8  the seed of the pieces of input and room
// and the rest is the member's compressed data. It is decoded whole with
// ovrel_decode_all (twice, into buffers filled differently, to see how far
// it wrote) and fed to a decoder in pieces of every size into room of every
// size; both must give the same bytes and status, the stream must keep its
// counts and pointers straight and write nowhere outside its room.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < HEADER_SIZE) return 0;
    unsigned method = data[0] & 7;
    unsigned flags = data[1] == 0xFF ? 1u : data[1] & 0x7Eu;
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

    ovrel_decoder* d = ovrel_decoder_new(method, flags, member_size);
    if (d == nullptr) {
        if (whole != OVREL_ERR_METHOD) fail("no decoder, but decode_all decoded");
        return 0;
    }
    size_t offset = 0, given = 0;
    uint64_t calls = 0;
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
        if (given + wrote > written || memcmp(room_start, zeros.data() + given, wrote) != 0)
            fail("the stream gives other bytes than decode_all");
        given += wrote;
        offset += used;
        // Each call may stall only for want of room or input; the bound is
        // generous over that.
        if (++calls > 64 * (in_size + member_size) + 1000) fail("the stream does not end");
    }
    if (s != whole) fail("the stream ends with another status than decode_all");
    if (given != written) fail("the stream gives fewer bytes than decode_all");
    ovrel_decoder_free(d);
    return 0;
}
