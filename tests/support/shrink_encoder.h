// Writes shrunk data (method 1) for the tests: 9- to 13-bit LZW codes, the
// width raised by the control sequence 256,1 and the table thinned by 256,2.
// Made to be correct rather than small.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/zip_builder.h"

struct ShrinkOptions {
    // After this many codes since the start or the last clear, send a partial
    // clear at the next point where it is safe; 0 never forces one.
    size_t clear_after_codes = 0;
    bool clear_when_full = true;  // a partial clear once every code is in use
};

// What the encoder sent, so that a test can show which paths it reached.
struct ShrinkStats {
    int widenings = 0;
    int clears = 0;
    size_t codes = 0;  // ordinary codes, control sequences not counted
};

Bytes shrink_bytes(const Bytes& plain, const ShrinkOptions& options = {}, ShrinkStats* stats = nullptr);

// Raw codes for hand-made streams: each value written in its width, least
// significant bit first, the last byte padded with zero bits.
struct Code {
    uint32_t value;
    int width;
};
Bytes pack_codes(const std::vector<Code>& codes);
