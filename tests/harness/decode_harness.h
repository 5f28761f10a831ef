// Runs one decompressor in this process over given compressed bytes, the way
// member extraction does, and hands back what it produced.
#pragma once
#include <cstdint>

#include "support/zip_builder.h"

struct DecodeResult {
    Bytes output;        // every byte the sink took, in order
    uint32_t crc = 0;    // complemented running CRC after the final flush
    int64_t produced = 0;  // flushed_total after the final flush
};

// method 0 copies; 1 unshrink; 2-5 unreduce; 6 explode (flags bits 1 and 2 choose the variant).
DecodeResult decode_member(int method, uint16_t flags, const Bytes& compressed, uint32_t expected_size);
