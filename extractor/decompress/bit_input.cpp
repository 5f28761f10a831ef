#include "extractor/decompress/bit_input.h"

#include "common/archive_input.h"

BitInput bits;

const uint32_t bit_mask[33] = {
    0x00000000, 0x00000001, 0x00000003, 0x00000007, 0x0000000f, 0x0000001f, 0x0000003f,
    0x0000007f, 0x000000ff, 0x000001ff, 0x000003ff, 0x000007ff, 0x00000fff, 0x00001fff,
    0x00003fff, 0x00007fff, 0x0000ffff, 0x0001ffff, 0x0003ffff, 0x0007ffff, 0x000fffff,
    0x001fffff, 0x003fffff, 0x007fffff, 0x00ffffff, 0x01ffffff, 0x03ffffff, 0x07ffffff,
    0x0fffffff, 0x1fffffff, 0x3fffffff, 0x7fffffff, 0xffffffff};

void reset_bit_input() { bits = BitInput{}; }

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
