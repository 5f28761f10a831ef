// The shared bit reader against a 32-bit accumulator topped up one byte at a
// time, over random data handed over in random pieces: every take's value
// and end_of_data agree, whatever the split, with undone steps in between.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "extractor/decompress/bit_reader.h"

namespace {

struct Accumulator {
    const std::vector<uint8_t>& data;
    size_t pos = 0;
    uint32_t buffer = 0;
    int32_t count = 0;
    bool end_of_data = false;

    uint32_t take(int n)
    {
        if (count < n) {
            end_of_data = true;
            while (count < 25 && pos < data.size()) {
                buffer |= uint32_t(data[pos++]) << count;
                count += 8;
                end_of_data = false;
            }
        }
        uint32_t value = buffer & bit_mask[n];
        buffer >>= n;
        count -= n;
        return value;
    }
};

struct Take {
    int width;
    bool walk;  // taken one bit at a time, as a tree walk does
};

TEST(BitReader, AgreesWithTheAccumulatorInAnySplit)
{
    std::mt19937 rng(1);
    static BitReader r;
    for (int round = 0; round < 20000; round++) {
        std::vector<uint8_t> data(rng() % 48);
        for (auto& b : data) b = uint8_t(rng());
        Accumulator reference{data};
        bit_reader_start(r);
        size_t fed = 0;
        bool done = false;
        auto feed = [&] {
            size_t piece = rng() % 5 == 0 ? 0 : rng() % 6;
            if (fed + piece >= data.size()) {
                piece = data.size() - fed;
                done = piece == 0 || rng() % 2;
            }
            bit_reader_feed(r, data.data() + fed, piece, done);
            fed += piece;
        };
        feed();
        for (int step = 0; step < 20; step++) {
            std::vector<Take> takes(1 + rng() % 4);
            int total = 0;
            for (auto& t : takes) {
                t.width = 1 + int(rng() % 16);
                total += t.width;
            }
            for (;;) {
                BitMark mark = bit_mark(r);
                bool fast = total <= 56 && bit_reader_fast_ok(r, 16) && rng() % 2;
                if (fast) refill_fast(r);
                std::vector<uint32_t> values;
                std::vector<bool> ends;
                for (auto& t : takes) {
                    t.walk = fast && rng() % 3 == 0;
                    uint32_t v;
                    if (t.walk) {
                        v = peek_bits(r, t.width);
                        walk_bits_fast(r, t.width);
                    } else {
                        v = fast ? take_bits_fast(r, t.width) : take_bits(r, t.width);
                    }
                    values.push_back(v);
                    ends.push_back(r.end_of_data);
                }
                if (r.starved) {
                    ASSERT_FALSE(done) << "round " << round;
                    ASSERT_TRUE(bit_rewind(r, mark));
                    feed();
                    continue;
                }
                for (size_t i = 0; i < takes.size(); i++) {
                    uint32_t expected = 0;
                    if (takes[i].walk) {
                        for (int k = 0; k < takes[i].width; k++) expected |= reference.take(1) << k;
                    } else {
                        expected = reference.take(takes[i].width);
                    }
                    ASSERT_EQ(values[i], expected) << "round " << round << " step " << step << " take " << i;
                    ASSERT_EQ(ends[i], reference.end_of_data) << "round " << round << " step " << step;
                }
                if (r.debt == 0) {
                    ASSERT_EQ(r.count, reference.count) << "round " << round;
                }
                break;
            }
        }
    }
}

TEST(BitReader, UnusedInputGoesBackAfterTheLastStep)
{
    static BitReader r;
    const uint8_t data[] = {0xB4, 0x01, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22};
    bit_reader_start(r);
    bit_reader_feed(r, data, sizeof data, true);
    EXPECT_EQ(take_bits(r, 9), 0x1B4u);
    EXPECT_EQ(bit_reader_unused(r), 8u);  // the rest of the second byte is dropped
}

}  // namespace
