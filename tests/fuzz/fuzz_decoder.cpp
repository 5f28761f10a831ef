// One decompressor over raw compressed bytes, the way member extraction runs
// it in test mode. The input starts with a header of four bytes:
//   byte 0     the variant: unreduce factor 1 + (b & 3); explode flag bits
//              1 and 2 = b & 3 (8 KB window, literal tree)
//   bytes 1-3  the uncompressed size, little-endian, low 20 bits used (so
//              that a run stays short even when the data make output freely)
// and the rest is the member's compressed data. FUZZ_DECODER chooses the
// decompressor: 1 unshrink, 2 unreduce, 6 explode. Each runs its plain path
// over the whole input and its streaming decoder fed in pieces into room of
// sizes drawn from the data, and stops on any difference between them;
// unreduce is also checked against the program's own decoding.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/archive_input.h"
#include "extractor/running_crc.h"
#include "common/zip_records.h"
#include "libovrel/explode.h"
#include "libovrel/unreduce.h"
#include "libovrel/unshrink.h"
#include "extractor/member_decode.h"
#include "extractor/options.h"
#include "extractor/output_sink.h"
#include "fuzz_support.h"

#ifndef FUZZ_DECODER
// Splits each fuzz input into header and compressed data, stores the data as the open archive and
// hands it to the check for the chosen decompressor. Each check decodes once with the plain
// version for reference, then calls the streaming decoder until it returns something other than
// DECODE_OK. DecodeCall carries the state between the two sides: in_left and out_left tell how
// much of each piece and room is left over. Only unreduce goes through decode_once, which sets up
// the program's global state first. All sizes are drawn from the input, so a failing input fails
// the same way again.
#define FUZZ_DECODER 1
#endif

constexpr size_t HEADER_SIZE = 4;
constexpr uint32_t SIZE_MASK = 0xFFFFF;

// The result of one run through the program's own code: the finished CRC, already inverted, and
// the number of bytes that went through the sink.
struct DecodeOutcome {
    uint32_t crc;
    int64_t produced;
};

// Sets the globals that member extraction relies on before every run, since one process handles
// many inputs and state from the last one would change the result.
static DecodeOutcome decode_once(int method, uint16_t flags, int64_t compressed_size, uint32_t size)
{
    // Both buffers are static because global pointers still refer to them after the function
    // returns.
    static uint8_t block[BLOCK_SIZE + CARRY_SIZE];
    static uint8_t out[OUTPUT_SIZE + 1];
    input.block = block;
    output_buffer = out;
    offset_bias = 0;
    options = Options{};
    options.test = 1;  // the sink takes the CRC and writes nothing

    // As if the local header had just been read: the data follow at position 0.
    local_header = LocalFileHeader{};
    local_header.method = uint16_t(method);
    local_header.flags = flags;
    local_header.compressed_size = uint32_t(compressed_size);
    local_header.uncompressed_size = size;
    compressed_left = compressed_size;
    expected_size = size;
    input.block_offset = -BLOCK_SIZE;  // the first refill loads block 0
    input.next_byte = 0;
    input.avail = 0;
    // Puts the file position in step with the empty block state set above.
    lseek(input.handle, 0, SEEK_SET);

    write_error_state = 0;
    reset_output_sink();
    decode_member(uint16_t(method));
    // Must come before the results are read, so that bytes still held in the output buffer are
    // part of the CRC and the total.
    drain_output();
    // The running CRC is kept inverted; check_unreduce inverts its own in the same way, so the two
    // can be compared.
    return {~running_crc, flushed_total};
}

static ExplodeDecoder explode_decoder;

// The seed picks the style of feeding. 0 offers the whole input and all room at once; 1 to 15 use
// pieces of up to 8 bytes and rooms of up to 3; 16 to 31 keep the small pieces with rooms of up to
// 20000; from 32 on pieces grow to 5000 bytes.
static void explode_both_ways(unsigned flags, uint32_t seed, const uint8_t* in, size_t in_size, uint32_t size)
{
    static std::vector<uint8_t> plain_bytes, streamed_bytes;
    plain_bytes.assign(size_t(size) + 400, 0);
    PlainOutput plain{plain_bytes.data(), plain_bytes.size(), 0};
    DecodeResult plain_result = explode_plain(explode_decoder, flags, in, in_size, size, plain);

    streamed_bytes.assign(size_t(size) + 400, 0);
    explode_start(explode_decoder, flags, size);
    uint32_t state = seed * 2654435761u + 1;
    // Gives 1 to most, never 0. The shift drops the low bits, which repeat after short periods in
    // a generator of this kind.
    auto next_size = [&](size_t most) {
        state = state * 1103515245u + 12345u;
        return 1 + size_t(state >> 8) % most;
    };
    size_t fed = 0, stored = 0;
    DecodeResult result = DECODE_OK;
    while (result == DECODE_OK) {
        size_t piece = seed == 0 ? in_size - fed : next_size(seed < 32 ? 8 : 5000);
        if (piece > in_size - fed) piece = in_size - fed;
        size_t room = seed == 0 ? streamed_bytes.size() - stored : next_size(seed < 16 ? 3 : 20000);
        if (room > streamed_bytes.size() - stored) room = streamed_bytes.size() - stored;
        // Built anew in each round, so input left over from the last call is offered again. Once
        // everything is used the piece is empty and in_done is true.
        DecodeCall c{in + fed, piece, fed + piece == in_size, streamed_bytes.data() + stored, room};
        result = explode_decode(explode_decoder, c);
        if (result == DECODE_OK && c.in_left != 0 && c.out_left != 0) abort();  // stopped for nothing
        // Counts only what was consumed: of a piece of 8 bytes with 3 left, fed grows by 5 and the
        // next piece starts at those 3.
        fed += piece - c.in_left;
        stored += room - c.out_left;
    }
    // The counts are compared first, so memcmp runs only when both sides made the same number of
    // bytes.
    if (result != plain_result || stored != plain.count ||
        memcmp(streamed_bytes.data(), plain_bytes.data(), stored) != 0) {
        fprintf(stderr, "explode paths differ: plain %llu bytes result %d, streamed %zu bytes result %d\n",
                (unsigned long long)plain.count, plain_result, stored, result);
        abort();
    }
}

// The streaming unreduce decoder against the plain version and the program.
static void check_unreduce(int factor, const uint8_t* data, size_t size, uint32_t expected,
                           const DecodeOutcome& program)
{
    static UnreduceDecoder d;
    // Holds the largest size the header can state, 0xFFFFF, and one longest step beyond it.
    static uint8_t plain[SIZE_MASK + 1 + REDUCE_LONGEST_STEP];
    PlainOutput po{plain, sizeof plain, 0};
    DecodeResult plain_result = unreduce_plain(d, factor, data, size, expected, po);
    // Must precede the CRC, which reads po.count bytes from the array.
    if (po.count > sizeof plain) abort();
    uint32_t plain_crc = ~crc32_update_table(0xFFFFFFFFu, plain, size_t(po.count));
    if (int64_t(po.count) != program.produced || plain_crc != program.crc) {
        fprintf(stderr, "program and plain unreduce differ: %lld against %llu bytes\n",
                (long long)program.produced, (unsigned long long)po.count);
        abort();
    }

    // Piece and room sizes from a generator seeded by the data.
    uint32_t seed = 2166136261u;
    for (size_t i = 0; i < size; i++) seed = (seed ^ data[i]) * 16777619u;
    // Gives 0 to below - 1; below must not be 0.
    auto draw = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    unreduce_start(d, factor, expected);
    static uint8_t room[4096];
    DecodeCall c{data, 0, false, nullptr, 0};
    size_t fed = 0;
    uint64_t out = 0;
    for (;;) {
        // A new piece is taken only when the last one is used up. Its length may be 0, so calls
        // without new input are tried as well; for empty data the first round already sets
        // in_done.
        if (c.in_left == 0 && !c.in_done) {
            size_t piece = draw(4) == 0 ? 1 : draw(3000);
            if (piece > size - fed) piece = size - fed;
            c.in = data + fed;
            c.in_left = piece;
            fed += piece;
            c.in_done = fed == size;
        }
        // Half of the draws give a room of 1 to 16 bytes, the others 1 to 4096, so output is often
        // cut in the middle of a step.
        size_t n = 1 + draw(draw(2) ? 16 : sizeof room);
        c.out = room;
        c.out_left = n;
        DecodeResult result = unreduce_decode(d, c);
        size_t got = n - c.out_left;
        // The room is reused in each round, so its bytes are compared at once with the plain
        // output at the same position. The length test comes first and keeps memcmp within the
        // bytes the plain version made.
        if (out + got > po.count || memcmp(room, plain + out, got) != 0) {
            fprintf(stderr, "streaming unreduce differs from the plain version at byte %llu\n",
                    (unsigned long long)out);
            abort();
        }
        out += got;
        if (result != DECODE_OK) {
            if (result != plain_result || out != po.count) {
                fprintf(stderr, "streaming unreduce ends with %d after %llu bytes, plain with %d after %llu\n",
                        result, (unsigned long long)out, plain_result, (unsigned long long)po.count);
                abort();
            }
            return;
        }
        // DECODE_OK is accepted for two reasons only: the input is used up and more is to come, or
        // the room is full. Otherwise a decoder that makes no progress could keep this loop
        // running forever.
        if (!((c.in_left == 0 && !c.in_done) || c.out_left == 0)) {
            fprintf(stderr, "streaming unreduce asks for more with input and room at hand\n");
            abort();
        }
    }
}

static void check_unshrink(const uint8_t* in, size_t size, uint32_t limit)
{
    static UnshrinkDecoder d;
    static uint8_t plain_bytes[SIZE_MASK + 1 + UNSHRINK_MAX_STRING];
    static uint8_t stream_bytes[sizeof plain_bytes];
    PlainOutput plain{plain_bytes, sizeof plain_bytes, 0};
    DecodeResult plain_result = unshrink_plain(d, in, size, limit, plain);

    uint32_t state = 2166136261u;  // piece sizes from the input itself
    for (size_t i = 0; i < size; i++) state = (state ^ in[i]) * 16777619u;
    auto next = [&](uint32_t range) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    };
    unshrink_start(d, limit);
    size_t fed = 0, made = 0;
    DecodeCall c{in, 0, false, nullptr, 0};
    DecodeResult result = DECODE_OK;
    while (result == DECODE_OK) {
        if (c.in_left == 0 && !c.in_done) {
            size_t piece = next(4) == 0 ? size - fed : next(20);
            if (piece > size - fed) piece = size - fed;
            c.in = in + fed;
            c.in_left = piece;
            fed += piece;
            // When the last byte has been handed over, the end is announced only in about half the
            // draws. Otherwise the decoder runs out of input without knowing that it is the end,
            // and a later round with an empty piece tells it.
            c.in_done = fed == size && next(2) == 0;
        }
        // The room may be 0 here, so the decoder must also cope with a call that lets it store
        // nothing.
        size_t room = next(4) == 0 ? next(20000) : next(30);
        if (room > sizeof stream_bytes - made) room = sizeof stream_bytes - made;
        c.out = stream_bytes + made;
        c.out_left = room;
        result = unshrink_decode(d, c);
        made += room - c.out_left;
        if (result == DECODE_OK && c.out_left > 0 && (c.in_left > 0 || c.in_done) && made < sizeof stream_bytes) {
            fprintf(stderr, "unshrink asked for more with input and room at hand\n");
            abort();
        }
        // With the buffer full every later room would be 0, so the loop ends here; a result still
        // at DECODE_OK is then compared with the plain one below.
        if (made == sizeof stream_bytes) break;
    }
    if (result != plain_result || made != plain.count || memcmp(plain_bytes, stream_bytes, made) != 0) {
        fprintf(stderr, "unshrink paths differ: plain %llu bytes result %d, streaming %zu bytes result %d\n",
                (unsigned long long)plain.count, plain_result, made, result);
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < HEADER_SIZE) return 0;
    const uint8_t variant = data[0] & 3;
    // Bytes 0x34, 0x12, 0xF5 give 0xF51234, and the mask leaves 0x51234, or 332340 bytes.
    const uint32_t expected = (data[1] | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16) & SIZE_MASK;

    const char* path = write_fuzz_input(data + HEADER_SIZE, size - HEADER_SIZE);
    snprintf(archive_name, sizeof archive_name, "%s", path);
    close_archive();
    if (open_archive() != 0) abort();
    const int64_t compressed_size = int64_t(size - HEADER_SIZE);

    // An ordinary if on a constant keeps all three checks compiled whichever one is chosen; values
    // other than 1 and 2 select explode.
    if (FUZZ_DECODER == 1) {
        check_unshrink(data + HEADER_SIZE, size - HEADER_SIZE, expected);
    } else if (FUZZ_DECODER == 2) {
        // The method number is the factor plus one: variant 3 means method 5 with factor 4.
        DecodeOutcome program = decode_once(2 + variant, 0, compressed_size, expected);
        check_unreduce(1 + variant, data + HEADER_SIZE, size - HEADER_SIZE, expected, program);
    } else {
        // The two variant bits move up to flag bits 1 and 2, and the upper six bits of the byte
        // become the seed, 0 to 63. A first byte of 0x43 gives flags 6 and seed 16.
        explode_both_ways(unsigned(variant << 1), data[0] >> 2, data + HEADER_SIZE, size - HEADER_SIZE, expected);
    }
    close_archive();
    return 0;
}

