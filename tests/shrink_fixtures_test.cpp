// Shrunk members written by other archivers, decoded in this process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness/decode_harness.h"

namespace {

struct LocalMember {
    std::string name;
    uint16_t method = 0;
    uint16_t flags = 0;
    uint32_t crc = 0;
    Bytes data;
    uint32_t size = 0;
};

// Low byte first, whatever the byte order of the machine. The caller must make sure that both
// bytes exist.
uint32_t le16(const Bytes& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
// The bytes 7A 49 3A 39 give 0x393a497a. The halves are unsigned, so the shift by 16 cannot
// overflow.
uint32_t le32(const Bytes& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Walks the local headers from the start of the archive, as they follow one
// another in these single-disk archives without data descriptors.
std::vector<LocalMember> local_members(const Bytes& zip)
{
    std::vector<LocalMember> out;
    size_t at = 0;
    // 30 bytes is the fixed part of a local header. Checking them first keeps the field reads
    // below inside the archive, and the walk ends at the first record of another kind.
    while (at + 30 <= zip.size() && zip[at] == 'P' && zip[at + 1] == 'K' && zip[at + 2] == 3 && zip[at + 3] == 4) {
        LocalMember m;
        m.flags = uint16_t(le16(zip, at + 6));
        m.method = uint16_t(le16(zip, at + 8));
        m.crc = le32(zip, at + 14);
        uint32_t csize = le32(zip, at + 18);
        m.size = le32(zip, at + 22);
        size_t name_length = le16(zip, at + 26), extra_length = le16(zip, at + 28);
        size_t data_at = at + 30 + name_length + extra_length;
        // A member cut off by the end of the archive is dropped before its name and data are
        // copied, as those ranges would run past the end.
        if (data_at + csize > zip.size()) break;
        m.name.assign(zip.begin() + long(at + 30), zip.begin() + long(at + 30 + name_length));
        m.data.assign(zip.begin() + long(data_at), zip.begin() + long(data_at + csize));
        out.push_back(m);
        at = data_at + csize;
    }
    return out;
}

struct FixtureCase {
    const char* archive;
    const char* member;
    uint32_t size;
    uint32_t crc;
};

class ShrinkFixtures : public ::testing::TestWithParam<FixtureCase> {};

}  // namespace

TEST_P(ShrinkFixtures, MemberDecodesToItsSizeAndCrc)
{
    const FixtureCase& c = GetParam();
    std::string path = std::string(FIXTURES_DIR) + "/" + c.archive;
    // A fixture that is absent skips the case instead of failing it.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not there";
    const LocalMember* found = nullptr;
    // found points into this vector, so it has to live until the end of the test.
    std::vector<LocalMember> members = local_members(read_file(path));
    for (const LocalMember& m : members)
        if (m.name == c.member) found = &m;
    ASSERT_NE(found, nullptr) << c.member << " not found in " << c.archive;
    // The method is passed to the decoder as a fixed 1 below, so a member stored any other way
    // must stop the test here.
    ASSERT_EQ(found->method, 1);
    // Checking the header against the table first tells a wrong fixture from a wrong decoder.
    EXPECT_EQ(found->size, c.size);
    EXPECT_EQ(found->crc, c.crc);

    DecodeResult r = decode_member(1, found->flags, found->data, found->size);
    EXPECT_EQ(r.produced, int64_t(c.size));
    EXPECT_EQ(r.output.size(), size_t(c.size));
    EXPECT_EQ(r.crc, c.crc);
}

INSTANTIATE_TEST_SUITE_P(Archives, ShrinkFixtures,
                         ::testing::Values(FixtureCase{"SHRUNK.ZIP", "TEST1.XML", 76, 0x393a497a},
                                           FixtureCase{"SHRUNK.ZIP", "TEST2.XML", 81, 0xd19abf92},
                                           FixtureCase{"Zip.reduce1.zip", "TECT.TXT", 15498, 0x9bd160fa},
                                           FixtureCase{"Zip.reduce3.zip", "TECT.TXT", 15498, 0x9bd160fa}),
                         [](const auto& info) {
                             std::string n = std::string(info.param.archive) + "_" + info.param.member;
                             // Test names may hold only letters, digits and underscores:
                             // SHRUNK.ZIP with TEST1.XML becomes SHRUNK_ZIP_TEST1_XML. The
                             // archive's name keeps the two TECT.TXT cases apart.
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });
