// One decompressor over raw compressed bytes, the way member extraction runs
// it in test mode. The input starts with a header of four bytes:
//   byte 0     the variant: unreduce factor 1 + (b & 3); explode flag bits
//              1 and 2 = b & 3 (8 KB window, literal tree)
//   bytes 1-3  the uncompressed size, little-endian, low 20 bits used (so
//              that a run stays short even when the data make output freely)
// and the rest is the member's compressed data. FUZZ_DECODER chooses the
// decompressor: 1 unshrink, 2 unreduce, 6 explode. Explode runs its fast
// path and its reference path and stops on any difference between them.
// Unshrink runs its plain path over the whole input and its streaming path
// fed in pieces into room of sizes drawn from the input, with the size as
// its limit, and stops on any difference between them.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/archive_input.h"
#include "common/crc32.h"
#include "common/zip_records.h"
#include "extractor/decompress/bit_input.h"
#include "extractor/decompress/decompressors.h"
#include "extractor/decompress/explode.h"
#include "extractor/decompress/unshrink.h"
#include "extractor/options.h"
#include "extractor/output_sink.h"
#include "fuzz_support.h"

#ifndef FUZZ_DECODER
#define FUZZ_DECODER 1
#endif

constexpr size_t HEADER_SIZE = 4;
constexpr uint32_t SIZE_MASK = 0xFFFFF;

struct DecodeOutcome {
    uint32_t crc;
    int64_t produced;
};

static DecodeOutcome decode_once(int method, uint16_t flags, int64_t compressed_size, uint32_t size)
{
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
    lseek(input.handle, 0, SEEK_SET);

    write_error_state = 0;
    reset_bit_input();
    reset_output_sink();
    if (method >= 2 && method <= 5)
        unreduce_member();
    else
        explode_member();
    drain_output();
    return {~running_crc, flushed_total};
}

static void check_unshrink(const uint8_t* in, size_t size, uint32_t limit)
{
    static UnshrinkDecoder d;
    static uint8_t plain_bytes[SIZE_MASK + 1 + UNSHRINK_MAX_STRING];
    static uint8_t stream_bytes[sizeof plain_bytes];
    PlainOutput plain{plain_bytes, sizeof plain_bytes, 0};
    int plain_result = unshrink_plain(d, in, size, limit, plain);

    uint32_t state = 2166136261u;  // piece sizes from the input itself
    for (size_t i = 0; i < size; i++) state = (state ^ in[i]) * 16777619u;
    auto next = [&](uint32_t range) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    };
    unshrink_start(d, limit);
    size_t fed = 0, made = 0;
    DecodeCall c{in, 0, false, nullptr, 0};
    int result = DECODE_MORE;
    while (result == DECODE_MORE) {
        if (c.in_left == 0 && !c.in_done) {
            size_t piece = next(4) == 0 ? size - fed : next(20);
            if (piece > size - fed) piece = size - fed;
            c.in = in + fed;
            c.in_left = piece;
            fed += piece;
            c.in_done = fed == size && next(2) == 0;
        }
        size_t room = next(4) == 0 ? next(20000) : next(30);
        if (room > sizeof stream_bytes - made) room = sizeof stream_bytes - made;
        c.out = stream_bytes + made;
        c.out_left = room;
        result = unshrink_decode(d, c);
        made += room - c.out_left;
        if (result == DECODE_MORE && c.out_left > 0 && (c.in_left > 0 || c.in_done) && made < sizeof stream_bytes) {
            fprintf(stderr, "unshrink asked for more with input and room at hand\n");
            abort();
        }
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
    const uint32_t expected = (data[1] | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16) & SIZE_MASK;

    const char* path = write_fuzz_input(data + HEADER_SIZE, size - HEADER_SIZE);
    snprintf(archive_name, sizeof archive_name, "%s", path);
    close_archive();
    if (open_archive() != 0) abort();
    const int64_t compressed_size = int64_t(size - HEADER_SIZE);

    if (FUZZ_DECODER == 1) {
        check_unshrink(data + HEADER_SIZE, size - HEADER_SIZE, expected);
    } else if (FUZZ_DECODER == 2) {
        decode_once(2 + variant, 0, compressed_size, expected);
    } else {
        const uint16_t flags = uint16_t(variant << 1);
        explode_plain_only = false;
        DecodeOutcome fast = decode_once(6, flags, compressed_size, expected);
        explode_plain_only = true;
        DecodeOutcome plain = decode_once(6, flags, compressed_size, expected);
        explode_plain_only = false;
        if (fast.crc != plain.crc || fast.produced != plain.produced) {
            fprintf(stderr, "explode paths differ: fast %lld bytes crc %08x, plain %lld bytes crc %08x\n",
                    (long long)fast.produced, fast.crc, (long long)plain.produced, plain.crc);
            abort();
        }
    }
    close_archive();
    return 0;
}
