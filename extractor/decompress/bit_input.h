// The decompressors' bit reader: least significant bit first within each byte.
#pragma once
#include <cstdint>

struct BitInput {
    uint32_t bit_buffer = 0;  // pending bits, next one at bit 0, zeros above the valid ones
    int32_t bit_count = 0;    // valid bits; may go below zero once the data ran out
    bool end_of_data = false; // the last top-up obtained no byte at all
};

extern BitInput bits;
extern const uint32_t bit_mask[33];

void reset_bit_input();
int top_up_bits();

inline uint32_t take_bits(int n)
{
    if (bits.bit_count < n) top_up_bits();
    uint32_t value = bits.bit_buffer & bit_mask[n];
    bits.bit_buffer >>= n;
    bits.bit_count -= n;
    return value;
}
