/*
 * Runs 20004 bytes through decode_member and expects the same bytes back, with matching CRC and
 * produced count.
 */
#include <gtest/gtest.h>

#include "harness/decode_harness.h"

TEST(DecodeHarness, StoredCopyGivesTheBytesBack)
{
    Bytes data = to_bytes(std::string(20000, 'x') + "tail");
    DecodedMember r = decode_member(0, 0, data, uint32_t(data.size()));
    EXPECT_EQ(r.output, data);
    EXPECT_EQ(r.crc, reference_crc32(data));
    EXPECT_EQ(r.produced, int64_t(data.size()));
}
