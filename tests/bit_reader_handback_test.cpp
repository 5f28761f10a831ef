// The bit reader when a decoder hands input back between steps, as it does
// when the caller's room is full (it returns with in_left = end - next), and
// the caller hands that input over again in smaller pieces: the takes must
// agree with a 32-bit accumulator topped up one byte at a time, as when all
// input comes at once.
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

}  // namespace

// Found by feeding a real imploded member through the C interface in random
// pieces into one byte of room: counted bytes handed back and not yet given
// again were read as the data's end, and their bits as zeros.
TEST(BitReaderHandback, InputHandedBackBetweenStepsIsWaitedFor)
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
