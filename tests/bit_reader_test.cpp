// The shared bit reader against a 32-bit accumulator topped up one byte at a
// time, over random data handed over in random pieces: every take's value
// and end_of_data agree, whatever the split, with undone steps in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "libovrel/bit_reader.h"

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

TEST(BitReader, AgreesWithTheAccumulatorInAnySplit)
{
    std::mt19937 rng(1);
    static BitReader r;
    for (int round = 0; round < 20000; round++) {
        std::vector<uint8_t> data(rng() % 96);
        for (auto& b : data) b = uint8_t(rng());
        Accumulator reference{data};
        bit_reader_start(r);
        size_t fed = 0;
        bool done = false;
        auto feed = [&] {
            // Small pieces, and large ones in which the fast path can run.
            size_t piece = rng() % 5 == 0 ? 0 : rng() % 3 == 0 ? rng() % 48 : rng() % 6;
            if (fed + piece >= data.size()) {
                piece = data.size() - fed;
                done = piece == 0 || rng() % 2;
            }
            bit_reader_feed(r, data.data() + fed, piece, done);
            fed += piece;
        };
        feed();
        for (int step = 0; step < 20; step++) {
            std::vector<int> widths(1 + rng() % 4);
            int total = 0;
            for (int& w : widths) {
                w = rng() % 4 == 0 ? 1 : 1 + int(rng() % 16);  // many flags
                total += w;
            }
            for (;;) {
                BitMark mark = bit_mark(r);
                // The fast path as the decoders run it: a copy of the register
                // in locals, refilled again at random (the same bytes at the
                // same places) and given back.
                bool fast = total <= 56 && bit_reader_fast_ok(r, 16) && rng() % 2;
                BitRegister b = bit_register(r);
                if (fast) refill_fast(b);
                std::vector<uint32_t> values;
                std::vector<bool> ends;
                for (size_t i = 0; i < widths.size(); i++) {
                    uint32_t v;
                    if (fast && widths[i] == 1 && i + 1 < widths.size() && rng() % 2) {
                        // A one-bit take and the next as a pair.
                        values.push_back(uint32_t(b.buffer & 1));
                        ends.push_back(r.end_of_data);
                        v = take_flag_and_bits_fast(b, 1, widths[++i]);
                    } else if (fast && rng() % 4 == 0) {
                        v = take_flag_and_bits_fast(b, 0, widths[i]);  // no flag
                    } else if (fast) {
                        if (rng() % 3 == 0 && r.end - b.next >= 8) refill_fast(b);  // reads 8 bytes
                        if (rng() % 3 == 0) {
                            ASSERT_EQ(take_bits_fast(b, 0), 0u);  // no take
                        }
                        v = take_bits_fast(b, widths[i]);
                    } else {
                        v = take_bits(r, widths[i]);
                    }
                    values.push_back(v);
                    ends.push_back(r.end_of_data);
                }
                if (fast) bit_register_store(r, b);
                if (r.starved) {
                    ASSERT_FALSE(done) << "round " << round;
                    ASSERT_TRUE(bit_rewind(r, mark));
                    feed();
                    continue;
                }
                for (size_t i = 0; i < widths.size(); i++) {
                    ASSERT_EQ(values[i], reference.take(widths[i]))
                        << "round " << round << " step " << step << " take " << i;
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

// A decoder whose output room fills hands the unread input back, and the
// caller may hand it over again in other pieces: the accumulator can be ahead
// of the register (the fast path's top-ups), and the bytes it counted are
// waited for when they come again.
TEST(BitReader, InputHandedBackAfterFastTakesComesAgainInAnyPieces)
{
    std::mt19937 rng(2);
    static BitReader r;
    for (int round = 0; round < 5000; round++) {
        std::vector<uint8_t> data(40 + rng() % 80);
        for (auto& b : data) b = uint8_t(rng());
        Accumulator reference{data};
        bit_reader_start(r);
        size_t fed = 0;
        auto feed = [&] {
            size_t piece = std::min(data.size() - fed, size_t(rng() % 24));
            bool done = fed + piece == data.size() && rng() % 2;
            bit_reader_feed(r, data.data() + fed, piece, done);
            return piece;
        };
        size_t piece = feed();
        for (int step = 0; step < 30 && !reference.end_of_data; step++) {
            int width = 1 + int(rng() % 16);
            BitMark mark = bit_mark(r);
            uint32_t v;
            if (bit_reader_fast_ok(r, 16)) {
                BitRegister b = bit_register(r);
                refill_fast(b);
                v = take_bits_fast(b, width);
                bit_register_store(r, b);
            } else {
                v = take_bits(r, width);
            }
            if (r.starved) {
                ASSERT_TRUE(bit_rewind(r, mark));
                fed += piece;
                piece = feed();
                step--;
                continue;
            }
            ASSERT_EQ(v, reference.take(width)) << "round " << round << " step " << step;
            ASSERT_EQ(r.end_of_data, reference.end_of_data) << "round " << round << " step " << step;
            if (rng() % 3 == 0) {  // the room is full: the rest goes back
                size_t unused = size_t(r.end - r.next);
                fed += piece - unused;
                piece = feed();
            }
        }
    }
}

// A decoder hands input back between steps when the caller's room is full
// (it returns with in_left = end - next), and the caller may hand it over
// again in smaller pieces: the takes must agree with the accumulator as when
// all input comes at once.
// Found by feeding a real imploded member through the C interface in random
// pieces into one byte of room: counted bytes handed back and not yet given
// again were read as the data's end, and their bits as zeros.
TEST(BitReader, InputHandedBackBetweenStepsIsWaitedFor)
{
    std::mt19937 rng(7);
    static BitReader r;
    for (int round = 0; round < 20000; round++) {
        std::vector<uint8_t> data(rng() % 48);
        for (auto& b : data) b = uint8_t(rng());
        Accumulator reference{data};
        bit_reader_start(r);
        size_t used = 0;  // bytes of data the reader has taken for good
        bool done = false;
        auto feed = [&] {
            size_t piece = rng() % 5;
            if (used + piece >= data.size() || done) {  // once done, all the rest every time
                piece = data.size() - used;
                done = done || piece == 0 || rng() % 2;
            }
            bit_reader_feed(r, data.data() + used, piece, done);
        };
        feed();
        for (int step = 0; step < 20; step++) {
            std::vector<int> widths(1 + rng() % 4);
            for (int& w : widths) w = 1 + int(rng() % 16);
            for (;;) {
                BitMark mark = bit_mark(r);
                std::vector<uint32_t> values;
                std::vector<bool> ends;
                for (int w : widths) {
                    values.push_back(take_bits(r, w));
                    ends.push_back(r.end_of_data);
                }
                if (r.starved) {
                    ASSERT_FALSE(done) << "round " << round;
                    const uint8_t* before = r.end;
                    ASSERT_TRUE(bit_rewind(r, mark));
                    used += size_t(before - (data.data() + used));  // the reader stashed the rest
                    feed();
                    continue;
                }
                for (size_t i = 0; i < widths.size(); i++) {
                    ASSERT_EQ(values[i], reference.take(widths[i])) << "round " << round << " step " << step;
                    ASSERT_EQ(ends[i], reference.end_of_data) << "round " << round << " step " << step;
                }
                break;
            }
            if (rng() % 2) {  // the room is full: the unread input goes back
                used = size_t(r.next - data.data());
                feed();
            }
        }
    }
}

// The accumulator's edge cases, input given whole.
struct Whole {
    BitReader r;
    explicit Whole(const std::vector<uint8_t>& data) : bytes(data)
    {
        bit_reader_start(r);
        bit_reader_feed(r, bytes.data(), bytes.size(), true);
    }
    std::vector<uint8_t> bytes;
};

TEST(BitReader, NineBitsThenSeven)
{
    static Whole w({0xB4, 0x01});
    EXPECT_EQ(take_bits(w.r, 9), 0x1B4u);
    EXPECT_EQ(take_bits(w.r, 7), 0u);
}

TEST(BitReader, TopUpStopsAtTwentyFiveBits)
{
    static Whole w(std::vector<uint8_t>(16, 0x5A));
    take_bits(w.r, 1);
    EXPECT_EQ(w.r.count, 31);  // from 0: four bytes
    take_bits(w.r, 7);
    take_bits(w.r, 13);
    take_bits(w.r, 11);
    EXPECT_EQ(w.r.count, 0);
    take_bits(w.r, 8);
    EXPECT_EQ(w.r.count, 24);  // from 0 again: four bytes
    take_bits(w.r, 16);
    take_bits(w.r, 9);
    EXPECT_EQ(w.r.count, 32 - 9);  // from 8: three bytes, as 24 is still short of 25
}

TEST(BitReader, NoDataYieldsZerosAndSetsTheFlag)
{
    static Whole w({});
    EXPECT_EQ(take_bits(w.r, 13), 0u);
    EXPECT_TRUE(w.r.end_of_data);
    EXPECT_EQ(take_bits(w.r, 1), 0u);
    EXPECT_TRUE(w.r.end_of_data);
    EXPECT_LT(w.r.count, 0);
}

// The flag says that a top-up found nothing at all, not that the data ended
// during it.
TEST(BitReader, FlagWaitsForATopUpThatFindsNothing)
{
    static Whole w({0xFF});
    EXPECT_EQ(take_bits(w.r, 9), 0xFFu);  // one byte had, the ninth bit is zero
    EXPECT_FALSE(w.r.end_of_data);
    take_bits(w.r, 3);
    EXPECT_TRUE(w.r.end_of_data);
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
