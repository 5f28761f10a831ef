#include "extractor/decompress/bit_input.h"

#include "common/archive_input.h"

BitInput bits;

// bit_mask is defined with the shared bit reader.

static uint8_t bit_chunk[BIT_CHUNK_SIZE];

void reset_bit_input() { bits = BitInput{}; }

// Format notes:
// - Each byte goes in above the valid bits, so the oldest byte's bits are
//   taken first; the bits above the valid ones stay zero.
// - Filling stops at 25 bits or more: four bytes at most, and any take of up
//   to 13 bits needs a single top-up.
// - end_of_data is set only when not a single byte could be had.
int top_up_bits()
{
    bits.end_of_data = true;
    while (bits.bit_count < 25) {
        uint16_t byte;
        if (next_compressed_byte(&byte) != 8) break;
        bits.bit_buffer |= uint32_t(byte) << bits.bit_count;
        bits.bit_count += 8;
        bits.end_of_data = false;
    }
    return 0;
}

BitCursor open_bit_cursor()
{
    return {bits.bit_buffer, bits.bit_count, bits.end_of_data, bits.chunk_next, bits.chunk_end};
}

void close_bit_cursor(const BitCursor& c)
{
    bits.bit_buffer = c.bit_buffer;
    bits.bit_count = c.bit_count;
    bits.end_of_data = c.end_of_data;
    bits.chunk_next = c.next;
    bits.chunk_end = c.end;
}

bool refill_bit_chunk(BitCursor& c)
{
    uint32_t got = take_compressed_bytes(bit_chunk, BIT_CHUNK_SIZE);
    c.next = bit_chunk;
    c.end = bit_chunk + got;
    return got > 0;
}
