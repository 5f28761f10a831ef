// Reduced members written by an archiver of the time decode to their stored
// size and CRC.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "harness/decode_harness.h"

namespace {

// Cuts reduced members out of fixture archives with a small header walker of its own, then decodes
// them and compares the results with a table. The little-endian readers serve the walker, which
// hands the test a copy of the member's data and its header values. The readers check no bounds,
// so the walker makes sure that a whole header is there before using them.
uint32_t le16(const Bytes& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
// Bytes 78 56 34 12 give 0x5678 and 0x1234, joined as 0x12345678. The halves are unsigned 32-bit
// values, so the shift can't run into a sign bit.
uint32_t le32(const Bytes& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// `found` tells a missing member from one whose data is empty.
struct FoundMember {
    bool found = false;
    int method = 0;
    uint16_t flags = 0;
    uint32_t crc = 0;
    uint32_t size = 0;
    Bytes data;
};

// Walks the local headers from the start of the archive; these members carry
// no data descriptors, so each member's data is followed by the next header.
FoundMember find_member(const Bytes& zip, const std::string& name)
{
    FoundMember m;
    size_t at = 0;
    // The fixed part of a local header is 30 bytes, which covers every field read below. The walk
    // ends at the first other signature, such as that of the central directory.
    while (at + 30 <= zip.size() && zip[at] == 'P' && zip[at + 1] == 'K' && zip[at + 2] == 3 &&
           zip[at + 3] == 4) {
        uint32_t csize = le32(zip, at + 18);
        size_t name_length = le16(zip, at + 26);
        size_t extra_length = le16(zip, at + 28);
        size_t data_at = at + 30 + name_length + extra_length;
        // Data reaching past the end of the file ends the search, and the member counts as not
        // found.
        if (data_at + csize > zip.size()) break;
        std::string here(zip.begin() + long(at + 30), zip.begin() + long(at + 30 + name_length));
        if (here == name) {
            m.found = true;
            m.flags = uint16_t(le16(zip, at + 6));
            m.method = int(le16(zip, at + 8));
            m.crc = le32(zip, at + 14);
            m.size = le32(zip, at + 22);
            m.data.assign(zip.begin() + long(data_at), zip.begin() + long(data_at + csize));
            return m;
        }
        // With a name of 8 bytes, no extra field and 100 bytes of data, a header at 0 has its data
        // at 38 and the next header at 138.
        at = data_at + csize;
    }
    return m;
}

struct FixtureCase {
    const char* archive;
    const char* member;
    int method;
    uint32_t size;
    uint32_t crc;
};

}  // namespace

TEST(ReduceFixtures, MembersDecodeToTheirSizeAndCrc)
{
    const std::string dir = FIXTURES_DIR;
    struct stat st;
    // A missing folder skips the test, but a single archive missing from an existing folder is a
    // failure.
    if (stat(dir.c_str(), &st) != 0) GTEST_SKIP() << "no fixtures at " << dir;

    const FixtureCase cases[] = {
        {"Zip.reduce1.zip", "TEST.EXE", 2, 45056, 0xcfb109c8},
        {"Zip.reduce1.zip", "TEST.JPG", 2, 40372, 0x088814e3},
        {"Zip.reduce3.zip", "TEST.EXE", 4, 45056, 0xcfb109c8},
        {"Zip.reduce3.zip", "TEST.JPG", 4, 40372, 0x088814e3},
    };
    for (const FixtureCase& c : cases) {
        std::string what = std::string(c.archive) + " " + c.member;
        std::string path = dir + "/" + c.archive;
        if (stat(path.c_str(), &st) != 0) {
            ADD_FAILURE() << what << ": archive missing from the fixtures";
            // The remaining cases still run, whereas a member not found in its archive ends the
            // whole test.
            continue;
        }
        FoundMember m = find_member(read_file(path), c.member);
        ASSERT_TRUE(m.found) << what;
        EXPECT_EQ(m.method, c.method) << what;
        EXPECT_EQ(m.size, c.size) << what;
        EXPECT_EQ(m.crc, c.crc) << what;
        // Decoding uses the header's own method, flags and size, after these checks have compared
        // method and size with the table.
        DecodeResult r = decode_member(m.method, m.flags, m.data, m.size);
        EXPECT_EQ(r.produced, int64_t(c.size)) << what;
        EXPECT_EQ(r.output.size(), size_t(c.size)) << what;
        EXPECT_EQ(r.crc, c.crc) << what;
    }
}
