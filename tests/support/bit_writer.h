// Bits packed as the decoders take them: within each byte from the least
// significant bit up, and a value of n bits least significant bit first. The
// one writer of every encoder and test that makes compressed data by the bit.
#pragma once
#include <cstdint>

#include "support/zip_builder.h"

// A code of `length` bits (a Shannon-Fano code); the first bit sent is the
// most significant.
struct PrefixCode {
    uint32_t bits = 0;
    int length = 0;
};

struct BitWriter {
    Bytes out;
    uint64_t pending = 0;  // bits not yet in a whole byte, the next at bit 0
    int count = 0;         // 0 to 7 between calls
    void put(uint32_t value, int width);  // the low `width` bits of value, 0 to 32
    void put_code(const PrefixCode& code);
    void put_bytes(const Bytes& bytes);
    Bytes finish();  // pads the last byte with zeros
};
