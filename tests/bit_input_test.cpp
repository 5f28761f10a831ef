#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/zip_records.h"
#include "extractor/decompress/bit_input.h"
#include "harness/decode_harness.h"
#include "support/sample_bytes.h"

TEST(BitInput, NineBitsThenSeven)
{
    CompressedSource source({0xB4, 0x01});
    EXPECT_EQ(take_bits(9), 0x1B4u);
    EXPECT_EQ(take_bits(7), 0u);
}

TEST(BitInput, TopUpStopsAtTwentyFiveBits)
{
    CompressedSource source(sample_random(16, 1));
    top_up_bits();
    EXPECT_EQ(bits.bit_count, 32);  // from 0: four bytes
    EXPECT_EQ(compressed_left, 12);
    take_bits(8);
    EXPECT_EQ(bits.bit_count, 24);
    top_up_bits();
    EXPECT_EQ(bits.bit_count, 32);  // from 24: one byte
    EXPECT_EQ(compressed_left, 11);
}

TEST(BitInput, NoDataYieldsZerosAndSetsTheFlag)
{
    CompressedSource source({});
    EXPECT_EQ(take_bits(13), 0u);
    EXPECT_TRUE(bits.end_of_data);
    EXPECT_EQ(take_bits(1), 0u);
    EXPECT_TRUE(bits.end_of_data);
    EXPECT_LT(bits.bit_count, 0);
}

// The flag says that a top-up found nothing at all, not that the data ended
// during it.
TEST(BitInput, FlagWaitsForATopUpThatFindsNothing)
{
    CompressedSource source({0xFF});
    EXPECT_EQ(take_bits(9), 0xFFu);  // one byte had, the ninth bit is zero
    EXPECT_FALSE(bits.end_of_data);
    take_bits(3);
    EXPECT_TRUE(bits.end_of_data);
}

namespace {

struct Take {
    uint32_t value;
    int32_t count;
    bool end;
};

std::vector<int> widths_for(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<int> w(n);
    for (int& x : w) x = 1 + int(rng() % 13);
    return w;
}

}  // namespace

// The cursor is the fast path of take_bits: over the same bytes and widths it
// must give the same values, counts and end flags, including past the end and
// across the chunk boundaries of its bulk reads.
TEST(BitInput, CursorTakesWhatTakeBitsTakes)
{
    for (size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 100u, 4095u, 4096u, 4097u, 8195u, 20000u}) {
        Bytes data = sample_random(size, uint32_t(size));
        std::vector<int> widths = widths_for(size * 8 / 6 + 40, uint32_t(size) + 1);

        std::vector<Take> plain;
        {
            CompressedSource source(data);
            for (int n : widths) {
                uint32_t v = take_bits(n);
                plain.push_back({v, bits.bit_count, bits.end_of_data});
            }
        }
        CompressedSource source(data);
        BitCursor c = open_bit_cursor();
        for (size_t i = 0; i < widths.size(); i++) {
            uint32_t v = cursor_take_bits(c, widths[i]);
            ASSERT_EQ(v, plain[i].value) << "size " << size << " take " << i;
            ASSERT_EQ(c.bit_count, plain[i].count) << "size " << size << " take " << i;
            ASSERT_EQ(c.end_of_data, plain[i].end) << "size " << size << " take " << i;
        }
        close_bit_cursor(c);
        EXPECT_EQ(bits.bit_count, plain.back().count);
    }
}
