// Stored members through the built program, at sizes on both sides of the
// input block (4096), the output block (8192) and the large stretches the
// stored copy reads and writes at once (262144): tested, extracted, written
// to standard output, converted with -a, reached through bytes in front of
// the archive, cut short by the archive's end, and written to a full device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "extract_run.h"
#include "support/run_program.h"
#include "support/sample_bytes.h"
#include "support/zip_builder.h"

namespace {

const size_t SIZES[] = {0,     1,     4095,  4096,   4097,   8191,   8192,   8193,   32769,
                        65536, 262143, 262144, 262145, 270336, 270337, 524288, 1000003};

std::string member_name(size_t size)
{
    char name[32];
    snprintf(name, sizeof name, "m%07zu.bin", size);
    return name;
}

// Random bytes, with line feeds among them for -a.
Bytes member_bytes(size_t size) { return sample_random(size, uint32_t(size) + 11); }

ZipArchive sized_members()
{
    std::vector<ZipEntry> entries;
    for (size_t size : SIZES) {
        ZipEntry e;
        e.name = member_name(size);
        e.plain = member_bytes(size);
        e.data = e.plain;
        entries.push_back(e);
    }
    return archive_of(entries);
}

std::string progress(const char* verb, const std::string& name)
{
    char line[80];
    snprintf(line, sizeof line, "%s %-22s ", verb, name.c_str());
    return line;
}

std::string crlf(const Bytes& bytes)
{
    std::string out;
    for (uint8_t b : bytes) {
        if (b == '\n') out += '\r';
        out += char(b);
    }
    return out;
}

struct Placement {
    const char* name;
    size_t prefix;  // bytes in front of the archive, not counted by its offsets
};
void PrintTo(const Placement& c, std::ostream* os) { *os << c.name; }

const Placement PLACEMENTS[] = {{"plain", 0}, {"prefix_100", 100}, {"prefix_4096", 4096}, {"prefix_5000", 5000}};

class StoredExtractEquality : public testing::TestWithParam<Placement> {
protected:
    ExtractDir place;
    void SetUp() override
    {
        ZipArchive a = sized_members();
        a.prefix = Bytes(GetParam().prefix, 0x5A);
        place.write(a);
    }
};

TEST_P(StoredExtractEquality, TestReportsEveryMemberGood)
{
    RunResult r = place.run({"-t"});
    std::string expected;
    for (size_t size : SIZES) expected += "  Testing: " + member_name(size) + std::string(22 - member_name(size).size(), ' ') + "  OK\n";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Bad CRC"), std::string::npos);
}

TEST_P(StoredExtractEquality, ExtractedFilesHoldTheMembers)
{
    RunResult r = place.run({"-q"});
    EXPECT_EQ(r.out, "");
    for (size_t size : SIZES) {
        SCOPED_TRACE(member_name(size));
        ASSERT_TRUE(place.exists(member_name(size)));
        EXPECT_TRUE(read_file(place.dir.file(member_name(size))) == member_bytes(size));
    }
}

TEST_P(StoredExtractEquality, StandardOutputGetsEveryByteInOrder)
{
    RunResult r = place.run({"-p"});
    std::string expected;
    for (size_t size : SIZES) expected += to_string(member_bytes(size));
    EXPECT_EQ(r.out.size(), expected.size());
    EXPECT_TRUE(r.out == expected);
}

TEST_P(StoredExtractEquality, ConvertedLineEndsAcrossEveryBlock)
{
    RunResult r = place.run({"-a", "-q"});
    for (size_t size : SIZES) {
        SCOPED_TRACE(member_name(size));
        EXPECT_EQ(place.contents(member_name(size)), crlf(member_bytes(size)));
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, StoredExtractEquality, testing::ValuesIn(PLACEMENTS),
                         [](const testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

// A local header that claims more data than the archive holds: the copy runs
// on through the central directory to the file's end and fails the CRC.
TEST(StoredEndsEarly, CopyStopsAtTheArchiveEnd)
{
    for (size_t size : {size_t(100), size_t(8192), size_t(300000)}) {
        SCOPED_TRACE(size);
        ExtractDir place;
        ZipEntry e;
        e.name = "long.bin";
        e.plain = member_bytes(size);
        e.data = e.plain;
        e.local_compressed_size = uint32_t(size + 2000000);
        ZipLayout layout;
        Bytes archive = build_archive(archive_of({e}), &layout);
        write_file(place.dir.file(place.archive), archive);
        size_t data_start = layout.local_offsets[0] + 30 + e.name.size();
        Bytes rest(archive.begin() + long(data_start), archive.end());

        RunResult r = place.run({"-o"});
        EXPECT_TRUE(read_file(place.dir.file("long.bin")) == rest);
        char verdict[80];
        snprintf(verdict, sizeof verdict, " Bad CRC %08x  (should be %08x)\n", reference_crc32(rest),
                 reference_crc32(e.plain));
        EXPECT_EQ(r.out, progress(" Extracting:", "long.bin") + verdict);
        EXPECT_EQ(r.status, 1);

        RunResult t = place.run({"-t"});
        EXPECT_NE(t.out.find(progress("  Testing:", "long.bin") + verdict), std::string::npos) << t.out;
    }
}

// Every member written to a device that is always full and answered "y":
// one question each, the first output block in the CRC and nothing after it.
TEST(StoredWriteErrors, EveryMemberOnAFullDevice)
{
    ExtractDir place;
    if (!make_full_device(place.dir.file("probe"))) GTEST_SKIP() << "no full device can be made here";
    unlink(place.dir.file("probe").c_str());
    place.write(sized_members());
    std::string answers, err, out;
    for (size_t size : SIZES) {
        std::string name = member_name(size);
        ASSERT_TRUE(make_full_device(place.dir.file(name)));
        Bytes bytes = member_bytes(size);
        out += progress(" Extracting:", name);
        if (size == 0) {
            out += "\n";  // nothing to write, so nothing fails
            continue;
        }
        answers += "y\n";
        err += "\n" + name + ":  write error (disk full?).  Continue? (y/n/^C) ";
        if (size < 8192) {
            err += name + ":  probably corrupt\n";  // failed in the final flush; the CRC is whole
            continue;
        }
        if (size == 8192) continue;  // failed in the flush of the full buffer, whose CRC is whole
        char verdict[80];
        snprintf(verdict, sizeof verdict, " Bad CRC %08x  (should be %08x)\n",
                 reference_crc32(Bytes(bytes.begin(), bytes.begin() + 8192)), reference_crc32(bytes));
        out += verdict;
    }
    RunResult r = place.run({"-o"}, answers);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.status, 1);
}

TEST(StoredWriteErrors, AnswerNoStopsAtTheFirstLargeMember)
{
    ExtractDir place;
    Bytes big = member_bytes(600000);
    ZipEntry e;
    e.name = "big.bin";
    e.plain = big;
    e.data = big;
    place.write(archive_of({e, stored_entry("next.txt", "next")}));
    if (!make_full_device(place.dir.file("big.bin"))) GTEST_SKIP() << "no full device can be made here";
    RunResult r = place.run({"-o"}, "n\n");
    EXPECT_EQ(r.err, "\nbig.bin:  write error (disk full?).  Continue? (y/n/^C) ");
    EXPECT_EQ(r.out, progress(" Extracting:", "big.bin"));
    EXPECT_EQ(r.status, 50);
    EXPECT_FALSE(place.exists("next.txt"));
}

}  // namespace
