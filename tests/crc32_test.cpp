#include <gtest/gtest.h>

#include <random>

#include "common/crc32.h"
#include "support/zip_builder.h"

TEST(Crc32, TableEntries)
{
    EXPECT_EQ(crc_table[0], 0x00000000u);
    EXPECT_EQ(crc_table[1], 0x77073096u);
    EXPECT_EQ(crc_table[128], 0xEDB88320u);
    EXPECT_EQ(crc_table[255], 0x2D02EF8Du);
}

TEST(Crc32, EmptyInputComplementsToZero)
{
    running_crc = 0xFFFFFFFFu;
    update_crc32(nullptr, 0);
    update_crc32(nullptr, -5);
    EXPECT_EQ(~running_crc, 0u);
}

TEST(Crc32, BlocksOfAnySizeGiveTheWholeResult)
{
    Bytes data(100000);
    std::mt19937 rng(7);
    for (auto& b : data) b = uint8_t(rng());
    running_crc = 0xFFFFFFFFu;
    size_t pos = 0, step = 1;
    while (pos < data.size()) {
        size_t n = std::min(step, data.size() - pos);
        update_crc32(data.data() + pos, int64_t(n));
        pos += n;
        step = step * 3 + 1;
        if (step > 9000) step = 1;
    }
    EXPECT_EQ(~running_crc, reference_crc32(data));
}

TEST(Crc32, FastFormAgreesWithTableAtEveryLengthAndAlignment)
{
    Bytes data(4096 + 64);
    std::mt19937 rng(11);
    for (auto& b : data) b = uint8_t(rng());
    for (size_t align = 0; align < 16; align++)
        for (size_t len = 0; len <= 4096; len += (len < 300 ? 1 : 37))
            ASSERT_EQ(crc32_update_fast(0xFFFFFFFFu, data.data() + align, len),
                      crc32_update_table(0xFFFFFFFFu, data.data() + align, len))
                << "align " << align << " length " << len;
}
