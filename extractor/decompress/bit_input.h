// The decompressors' bit reader: least significant bit first within each byte.
#pragma once
#include <cstdint>

struct BitInput {
    uint32_t bit_buffer = 0;  // pending bits, next one at bit 0, zeros above the valid ones
    int32_t bit_count = 0;    // valid bits; may go below zero once the data ran out
    bool end_of_data = false; // the last top-up obtained no byte at all
    // Compressed bytes taken in bulk by the fast path below and not yet moved
    // into bit_buffer (empty when only take_bits is used).
    const uint8_t* chunk_next = nullptr;
    const uint8_t* chunk_end = nullptr;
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

// Fast path for a decoder's inner loop: a copy of the accumulator that lives
// in the decoder's registers, topped up by the same rule as top_up_bits (so
// every take yields the same value and end_of_data is the same at every
// point), but fed from a chunk that take_compressed_bytes fills in bulk.
// A decoder uses either take_bits or a cursor for a member, not both: the
// cursor takes bytes ahead of the accumulator.
constexpr uint32_t BIT_CHUNK_SIZE = 4096;  // compressed bytes taken at once

struct BitCursor {
    uint32_t bit_buffer;
    int32_t bit_count;
    bool end_of_data;
    const uint8_t* next;  // unread bytes of the chunk
    const uint8_t* end;
};

BitCursor open_bit_cursor();                 // copies bits in
void close_bit_cursor(const BitCursor& c);   // writes them back to bits
bool refill_bit_chunk(BitCursor& c);         // false when the member's data is used up

// Format notes:
// - Bytes go in above the valid bits until at least 25 are held, at most four
//   bytes, so any take of up to 13 bits needs one top-up at most.
// - end_of_data is set only when not a single byte could be had.
// - With four bytes at hand and a count from 0 to 24, (32 - count) / 8 bytes
//   bring the count to 25..32: one load and one mask instead of a byte loop.
inline void cursor_top_up(BitCursor& c)
{
    c.end_of_data = true;
    if (c.end - c.next >= 4 && c.bit_count >= 0 && c.bit_count < 25) {
        uint32_t word = uint32_t(c.next[0]) | uint32_t(c.next[1]) << 8 | uint32_t(c.next[2]) << 16 |
               uint32_t(c.next[3]) << 24;
        int whole = (32 - c.bit_count) >> 3;
        c.bit_buffer |= (word & bit_mask[whole * 8]) << c.bit_count;
        c.bit_count += whole * 8;
        c.next += whole;
        c.end_of_data = false;
        return;
    }
    while (c.bit_count < 25) {
        if (c.next == c.end && !refill_bit_chunk(c)) return;
        c.bit_buffer |= uint32_t(*c.next++) << c.bit_count;
        c.bit_count += 8;
        c.end_of_data = false;
    }
}

inline uint32_t cursor_take_bits(BitCursor& c, int n)
{
    if (c.bit_count < n) cursor_top_up(c);
    uint32_t value = c.bit_buffer & bit_mask[n];
    c.bit_buffer >>= n;
    c.bit_count -= n;
    return value;
}
