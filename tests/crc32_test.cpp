/*
 * Checks the CRC-32 code two ways: the running register that update_crc32 advances block by block,
 * and four stateless forms that take a register value and return the next one. The table form
 * serves as the yardstick for the faster ones, and is itself held to a known check value and to
 * reference_crc32. The register is global, so tests that use it preset it first; complementing the
 * register gives the finished CRC.
 */
#include <gtest/gtest.h>

#include <random>

#include "extractor/running_crc.h"
#include "support/zip_builder.h"

TEST(Crc32, TableEntries)
{
    EXPECT_EQ(crc_table[0], 0x00000000u);
    EXPECT_EQ(crc_table[1], 0x77073096u);
    // Index 128 has only its top bit set, so seven shifts bring it to 1 and the eighth leaves the
    // bare reflected polynomial.
    EXPECT_EQ(crc_table[128], 0xEDB88320u);
    EXPECT_EQ(crc_table[255], 0x2D02EF8Du);
}

TEST(Crc32, EmptyInputComplementsToZero)
{
    running_crc = 0xFFFFFFFFu;
    update_crc32(nullptr, 0);
    update_crc32(nullptr, -5);
    // Holds only if both calls left the preset untouched, the negative length included.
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
        // Blocks run 1, 4, 13, 40, 121, 364, 1093, 3280, then start over, as 9841 exceeds 9000.
        step = step * 3 + 1;
        if (step > 9000) step = 1;
    }
    EXPECT_EQ(~running_crc, reference_crc32(data));
}

// The fast forms against the table, at every length up to 4096 (the portable
// form's lanes start at 1024, with every count of bytes left for the table)
// and at every alignment within a 16-byte lane, from a register that is not
// the preset too.
TEST(Crc32, FastFormsAgreeWithTableAtEveryLengthAndAlignment)
{
    // The furthest read ends at 15 + 4096 = 4111, inside the 4160 bytes.
    Bytes data(4096 + 64);
    std::mt19937 rng(11);
    for (auto& b : data) b = uint8_t(rng());
    for (uint32_t start : {0xFFFFFFFFu, 0x12345678u})
        for (size_t align = 0; align < 16; align++)
            for (size_t len = 0; len <= 4096; len++) {
                uint32_t want = crc32_update_table(start, data.data() + align, len);
                ASSERT_EQ(crc32_update_fast(start, data.data() + align, len), want)
                    << "fast, align " << align << " length " << len;
                ASSERT_EQ(crc32_update_slice(start, data.data() + align, len), want)
                    << "slice, align " << align << " length " << len;
                ASSERT_EQ(crc32_update_portable(start, data.data() + align, len), want)
                    << "portable, align " << align << " length " << len;
            }
}

// Long runs, where the portable form's ring wraps many times over.
TEST(Crc32, FastFormsAgreeWithTableOnLongRuns)
{
    Bytes data((1 << 20) + 16);
    std::mt19937 rng(13);
    for (auto& b : data) b = uint8_t(rng());
    for (size_t align : {0, 1, 7})
        for (size_t len : {size_t(1) << 20, (size_t(1) << 20) - 5, size_t(65536 + 300)}) {
            uint32_t want = crc32_update_table(0x0BADF00Du, data.data() + align, len);
            EXPECT_EQ(crc32_update_portable(0x0BADF00Du, data.data() + align, len), want) << align << " " << len;
            EXPECT_EQ(crc32_update_fast(0x0BADF00Du, data.data() + align, len), want) << align << " " << len;
        }
}

TEST(Crc32, KnownCheckValue)
{
    const std::string text = "123456789";
    // Nine bytes never reach the portable form's lanes, so a megabyte is checked as well.
    Bytes big(1 << 20, 0xA5);
    for (auto form : {crc32_update_table, crc32_update_slice, crc32_update_portable, crc32_update_fast}) {
        EXPECT_EQ(~form(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0xCBF43926u);
        EXPECT_EQ(~form(0xFFFFFFFFu, big.data(), big.size()), reference_crc32(big));
    }
}
