/*
 * Packs bits through put, which the other methods go through: new bits enter pending above those
 * still waiting, and whole bytes leave from its low end.
 */
#include "support/bit_writer.h"

void BitWriter::put(uint32_t value, int width)
{
    pending |= (uint64_t(value) & ((uint64_t(1) << width) - 1)) << count;
    count += width;
    while (count >= 8) {
        out.push_back(uint8_t(pending));
        pending >>= 8;
        count -= 8;
    }
}

void BitWriter::put_code(const PrefixCode& code)
{
    for (int i = code.length - 1; i >= 0; i--) put((code.bits >> i) & 1, 1);
}

void BitWriter::put_bytes(const Bytes& bytes)
{
    for (uint8_t b : bytes) put(b, 8);
}

Bytes BitWriter::finish()
{
    if (count > 0) put(0, 8 - count);
    return out;
}
