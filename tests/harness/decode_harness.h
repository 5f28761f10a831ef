// Runs one decompressor in this process over given compressed bytes, the way
// member extraction does, and hands back what it produced.
#pragma once
#include <cstdint>

#include "support/run_program.h"
#include "support/zip_builder.h"

struct DecodedMember {
    Bytes output;        // every byte the sink took, in order
    uint32_t crc = 0;    // complemented running CRC after the final flush
    int64_t produced = 0;  // flushed_total after the final flush
};

// method 0 copies; 1 unshrink; 2-5 unreduce; 6 explode (flags bits 1 and 2 choose the variant).
DecodedMember decode_member(int method, uint16_t flags, const Bytes& compressed, uint32_t expected_size);

// The same setting with a given decoder in place of the method's own, so that
// a plain reference version and the fast path see exactly the same input.
DecodedMember decode_member_with(int (*decoder)(), int method, uint16_t flags, const Bytes& compressed,
                                uint32_t expected_size);

// For tests of the readers themselves: while it lives, next_compressed_byte
// and take_compressed_bytes deliver exactly these bytes as the current
// member's data, and the bit input starts afresh.
struct CompressedSource {
    TempDir dir;
    int64_t size = 0;
    explicit CompressedSource(const Bytes& compressed);
    ~CompressedSource();
    void rewind();  // the same bytes again from the first, the bit input afresh
    CompressedSource(const CompressedSource&) = delete;
    CompressedSource& operator=(const CompressedSource&) = delete;
};
