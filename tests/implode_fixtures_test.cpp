/*
 * Decodes real imploded archives from the fixtures folder and compares the result with the size
 * and CRC in their own local headers. A small parser takes the first member out of the file, the
 * header is checked against the table of expected values, and the data then go through the decode
 * harness. A fixture that is not there is skipped, not failed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness/decode_harness.h"

namespace {

// Low byte first: 0x50 followed by 0x4b gives 0x4b50. Neither reader checks bounds, so the caller
// must.
uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t le32(const Bytes& b, size_t at) { return uint32_t(le16(b, at)) | uint32_t(le16(b, at + 2)) << 16; }

struct LocalMember {
    uint16_t flags = 0, method = 0;
    uint32_t crc = 0, compressed = 0, uncompressed = 0;
    Bytes data;
};

// The first member of an archive, read from its local header at offset 0.
bool first_member(const Bytes& archive, LocalMember& m)
{
    // The length test comes first so that all reads within the 30 fixed header bytes stay inside
    // the archive.
    if (archive.size() < 30 || le32(archive, 0) != 0x04034b50u) return false;
    m.flags = le16(archive, 6);
    m.method = le16(archive, 8);
    m.crc = le32(archive, 14);
    m.compressed = le32(archive, 18);
    m.uncompressed = le32(archive, 22);
    // The data follow the name and the extra field, whose lengths stand at 26 and 28.
    size_t start = 30 + size_t(le16(archive, 26)) + le16(archive, 28);
    if (start + m.compressed > archive.size()) return false;
    m.data.assign(archive.begin() + long(start), archive.begin() + long(start + m.compressed));
    return true;
}

struct FixtureCase {
    const char* file;
    uint16_t flags;
    uint32_t size;
    uint32_t crc;
};

class ImplodeFixtures : public testing::TestWithParam<FixtureCase> {};

}  // namespace

TEST_P(ImplodeFixtures, DecodeToTheirStoredSizeAndCrc)
{
    const FixtureCase& c = GetParam();
    std::string path = std::string(FIXTURES_DIR) + "/" + c.file;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "fixture not present: " << path;
    LocalMember m;
    ASSERT_TRUE(first_member(read_file(path), m));
    ASSERT_EQ(m.method, 6);
    // Comparing the header with the table shows a swapped or changed fixture as such, not as a
    // decoder error.
    EXPECT_EQ(m.flags, c.flags);
    EXPECT_EQ(m.uncompressed, c.size);
    EXPECT_EQ(m.crc, c.crc);
    DecodeResult r = decode_member(6, m.flags, m.data, m.uncompressed);
    EXPECT_EQ(r.produced, int64_t(m.uncompressed));
    EXPECT_EQ(r.output.size(), size_t(m.uncompressed));
    EXPECT_EQ(r.crc, m.crc);
    // Computed anew from the bytes in the file, so the running CRC is checked against what was
    // really written.
    EXPECT_EQ(r.crc, reference_crc32(r.output));
}

INSTANTIATE_TEST_SUITE_P(Archives, ImplodeFixtures,
                         testing::Values(FixtureCase{"imploding-4Kdict-2trees.zip", 0x0000, 818, 0x3222d8c7},
                                         FixtureCase{"imploding-8Kdict-3trees.zip", 0x0006, 11560, 0x495fc599}),
                         [](const testing::TestParamInfo<FixtureCase>& info) {
                             return std::string(info.param.flags == 0 ? "four_k_two_trees" : "eight_k_three_trees");
                         });
