// Members that archivers of the time shrank, reduced and imploded decode, in
// this process, to the size and CRC-32 their headers record.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "harness/decode_harness.h"
#include "support/hostile_suite.h"
#include "support/local_members.h"

namespace {

// PrintTo must stay in this namespace, where GoogleTest finds it by the type of its argument;
// otherwise a failing case is shown as raw bytes.
struct FixtureMember {
    const char* archive;
    const char* member;  // as stored
    uint16_t method;
    uint16_t flags;
    uint32_t size;
    uint32_t crc;
};

void PrintTo(const FixtureMember& m, std::ostream* os) { *os << m.archive << " " << m.member; }

// Methods 2 and 4 are reduction with factors 1 and 3; TECT.TXT is shrunk (method 1) even in the
// reduce archives. For method 6, flag bit 1 selects the 8 KB dictionary and bit 2 the third tree,
// so 0x0006 sets both and 0x0000 neither.
const FixtureMember members[] = {
    {"SHRUNK.ZIP", "TEST1.XML", 1, 0x0000, 76, 0x393a497a},
    {"SHRUNK.ZIP", "TEST2.XML", 1, 0x0000, 81, 0xd19abf92},
    {"Zip.reduce1.zip", "TECT.TXT", 1, 0x0000, 15498, 0x9bd160fa},
    {"Zip.reduce1.zip", "TEST.EXE", 2, 0x0000, 45056, 0xcfb109c8},
    {"Zip.reduce1.zip", "TEST.JPG", 2, 0x0000, 40372, 0x088814e3},
    {"Zip.reduce3.zip", "TECT.TXT", 1, 0x0000, 15498, 0x9bd160fa},
    {"Zip.reduce3.zip", "TEST.EXE", 4, 0x0000, 45056, 0xcfb109c8},
    {"Zip.reduce3.zip", "TEST.JPG", 4, 0x0000, 40372, 0x088814e3},
    {"imploding-4Kdict-2trees.zip", "HEADER.TXT", 6, 0x0000, 818, 0x3222d8c7},    // 4 KB, two trees
    {"imploding-8Kdict-3trees.zip", "LICENSE.TXT", 6, 0x0006, 11560, 0x495fc599},  // 8 KB, three trees
};

HOSTILE_INPUT_SUITE(RealArchiveMembers);

class RealArchiveMembers : public testing::TestWithParam<FixtureMember> {};

TEST_P(RealArchiveMembers, DecodeToTheirSizeAndCrc)
{
    REQUIRE_FIXTURES();
    const FixtureMember& c = GetParam();
    const std::string path = std::string(FIXTURES_DIR) + "/" + c.archive;
    ASSERT_TRUE(std::filesystem::exists(path)) << c.archive << " missing from the fixtures";
    const LocalMember* found = nullptr;
    // Kept in a named variable because found points into it until the decode below.
    std::vector<LocalMember> local = local_members(read_file(path));
    // With no break, the last of several members of the same name is taken.
    for (const LocalMember& m : local)
        if (m.name == c.member) found = &m;
    ASSERT_NE(found, nullptr) << c.member << " not found in " << c.archive;
    // Ties the table to the headers, so that the decoded results compared with c below are also
    // compared with what the archive records.
    EXPECT_EQ(found->method, c.method);
    EXPECT_EQ(found->flags, c.flags);
    EXPECT_EQ(found->size, c.size);
    EXPECT_EQ(found->crc, c.crc);

    DecodedMember r = decode_member(found->method, found->flags, found->data, found->size);
    EXPECT_EQ(r.produced, int64_t(c.size));
    EXPECT_EQ(r.output.size(), size_t(c.size));
    EXPECT_EQ(r.crc, c.crc);
    // Computed again from the returned bytes, apart from the CRC that the decode reports in r.crc.
    EXPECT_EQ(reference_crc32(r.output), c.crc);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealArchiveMembers, testing::ValuesIn(members),
                         [](const testing::TestParamInfo<FixtureMember>& info) {
                             // The archive is part of the name because TECT.TXT occurs in two
                             // archives and test names must be unique: SHRUNK.ZIP with TEST1.XML
                             // gives SHRUNK_ZIP_TEST1_XML.
                             std::string name = std::string(info.param.archive) + "_" + info.param.member;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
