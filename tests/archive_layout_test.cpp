// The layout checks after the end record: disk numbers, bytes in front of the
// archive or missing from it, the zero central directory offset, and archives
// of more than 2 GiB. Each archive is run with the listing and the test pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/hostile_suite.h"
#include "support/local_members.h"
#include "support/run_program.h"
#include "support/zip_builder.h"

namespace {

// Standard error is compared byte for byte, so these constants include every newline ovrel prints,
// blank lines too. This one has no leading newline because it directly follows a message that ends
// in a blank line.
const std::string seek_message =
    "error:  attempt to seek before beginning of zipfile\n"
    "  (please check that you have transferred or created the zipfile in the\n"
    "  appropriate BINARY mode and that you have compiled ovrel properly)\n";

// The count is passed as decimal text, so a prefix beyond the 32-bit signed range, such as
// 2684354560, needs no conversion here.
std::string extra_bytes_message(const std::string& count)
{
    return "\nwarning:  extra " + count + " bytes at beginning or within zipfile\n          (attempting to process anyway)\n\n";
}

std::string missing_bytes_message(const std::string& count)
{
    return "\nerror:  missing " + count + " bytes in zipfile (attempting to process anyway)\n\n";
}

const std::string null_offset_message = "\nerror:  NULL central directory offset (attempting to process anyway)\n\n";

// The message says disk 2 where the field holds 1, because disk numbers in the end record count
// from zero.
const std::string disk_two_warning =
    "\n     Warning:  zipfile claims to be disk 2 of a two-part archive;\n"
    "     attempting to process anyway.  If no further errors occur, this\n"
    "     archive was probably created by PAK v2.5 or earlier.  This bug\n"
    "     was reported to NoGate and should have been fixed by mid-1991.\n\n";

const std::string multi_disk_error =
    "\nerror:  zipfile is part of multi-disk archive (sorry, not supported).\n"
    "Please report this case to the maintainers of ovrel.\n";

// The listing checks look for second.txt by name, so it must stay the last member: finding it
// shows that reading went on past the first entry.
ZipArchive two_members()
{
    ZipArchive a;
    a.entries.push_back(stored_entry("first.txt", "the first member\n"));
    a.entries.push_back(stored_entry("second.txt", "the second member\n"));
    return a;
}

// Builds the archive only to learn where its parts land and drops the bytes. The positions hold
// for the fields as they stand at the call, so a case asks for them before it changes anything.
ZipLayout layout_of(const ZipArchive& a)
{
    ZipLayout lay;
    build_archive(a, &lay);
    return lay;
}

struct LayoutCase {
    const char* name;
    // Applied to a fresh two_members() archive before it is written.
    std::function<void(ZipArchive&)> change;
    std::function<std::string(const ZipLayout&)> err;  // given the layout of the unchanged archive
    int status;
};

// googletest calls this to describe a parameter in its output; without it the struct would be
// dumped as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

std::vector<LayoutCase> layout_cases()
{
    std::vector<LayoutCase> c;
    c.push_back({"well_formed", [](ZipArchive&) {}, [](const ZipLayout&) { return ""; }, 0});
    c.push_back({"prefix_of_1000_bytes", [](ZipArchive& a) { a.prefix = Bytes(1000, 'x'); },
                 [](const ZipLayout&) { return extra_bytes_message("1000"); }, 1});
    // Every stored offset is raised by 100 with no bytes added, as if the first 100 bytes of the
    // file had been cut off. The end record then names central_start + 100 while the directory
    // really begins at central_start, hence "missing 100".
    c.push_back({"missing_100_bytes",
                 [](ZipArchive& a) {
                     ZipLayout lay = layout_of(a);
                     // The members must shift along with the directory: the correction of -100
                     // applies to them too, and -t would otherwise look for their local headers
                     // 100 bytes too early.
                     for (size_t i = 0; i < a.entries.size(); i++)
                         a.entries[i].local_header_offset = uint32_t(lay.local_offsets[i] + 100);
                     a.central_dir_offset = uint32_t(lay.central_start + 100);
                 },
                 [](const ZipLayout&) { return missing_bytes_message("100"); }, 2});
    // Only the zero-offset message is expected, not one about extra bytes, although the directory
    // does lie further on than the stored 0.
    c.push_back({"null_central_offset", [](ZipArchive& a) { a.central_dir_offset = 0; },
                 [](const ZipLayout&) { return null_offset_message; }, 2});
    // Disk 1 with the directory also on disk 1 is the one nonzero pair here that is let through
    // with a warning. The cases below show that 1 with 0, and 2 with 2, are refused with status
    // 11.
    c.push_back({"claims_disk_2", [](ZipArchive& a) { a.disk_number = 1, a.central_dir_disk = 1; },
                 [](const ZipLayout&) { return disk_two_warning; }, 1});
    // Two warnings in one run come out in the order of the checks, disk numbers first, and the
    // status stays 1.
    c.push_back({"claims_disk_2_and_prefix",
                 [](ZipArchive& a) { a.disk_number = 1, a.central_dir_disk = 1, a.prefix = Bytes(7, 'x'); },
                 [](const ZipLayout&) { return disk_two_warning + extra_bytes_message("7"); }, 1});
    c.push_back({"central_dir_disk_ignored_on_disk_0", [](ZipArchive& a) { a.central_dir_disk = 3; },
                 [](const ZipLayout&) { return ""; }, 0});
    c.push_back({"disk_1_of_a_set", [](ZipArchive& a) { a.disk_number = 1, a.central_dir_disk = 0; },
                 [](const ZipLayout&) { return multi_disk_error; }, 11});
    c.push_back({"disk_3_of_a_set", [](ZipArchive& a) { a.disk_number = 2, a.central_dir_disk = 2; },
                 [](const ZipLayout&) { return multi_disk_error; }, 11});
    c.push_back({"central_directory_before_the_start",
                 [](ZipArchive& a) {
                     ZipLayout lay = layout_of(a);
                     // The directory start is found as end record position minus size, here -50.
                     // With the end record at 200 and the directory at 100, the size becomes 250
                     // and the shortfall 100 - (-50) = 150, which is central_start + 50.
                     a.central_dir_size = uint32_t(lay.end_offset + 50);
                 },
                 [](const ZipLayout& lay) {
                     return missing_bytes_message(std::to_string(lay.central_start + 50)) + seek_message;
                 },
                 3});
    // A size field with its top bit set reads as negative, so the repaired
    // offset lies a block behind the end of this small file.
    c.push_back({"central_directory_block_unreadable",
                 [](ZipArchive& a) { a.central_dir_offset = 0, a.central_dir_size = 0xFFFFF000u; },
                 [](const ZipLayout&) { return null_offset_message; }, 51});
    return c;
}

HOSTILE_INPUT_SUITE(ArchiveLayout);

class ArchiveLayout : public ::testing::TestWithParam<LayoutCase> {
protected:
    TempDir dir;
};

TEST_P(ArchiveLayout, MessageAndStatus)
{
    const LayoutCase& c = GetParam();
    ZipArchive a = two_members();
    const ZipLayout plain = layout_of(a);
    c.change(a);
    write_file(dir.file("l.zip"), a.build());
    // Message and status must not depend on the action, since the layout is checked before either
    // pass starts.
    for (const char* action : {"-l", "-t"}) {
        RunResult r = run_program(OVREL_BIN, {action, dir.file("l.zip")});
        EXPECT_EQ(r.err, c.err(plain)) << action;
        EXPECT_EQ(r.status, c.status) << action;
        // Where processing goes on, the corrected offsets reach every member.
        if (c.status <= 2 && std::string(action) == "-l") {
            EXPECT_NE(r.out.find("second.txt"), std::string::npos);
        }
    }
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ArchiveLayout, ::testing::ValuesIn(layout_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Positions and sizes beyond 2 GiB are unsigned and 64-bit: the holes take no
// disk space but count in every position.
struct LargeCase {
    const char* name;
    // Lies in front of the archive and is not counted in the stored offsets, so it is reported as
    // extra bytes.
    uint64_t hole_before;
    // Lies between the members and the central directory and is counted in the stored offset, so
    // it draws no message.
    uint64_t hole_before_central;
    std::string err;
    int status;
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.name; }

class LargeArchive : public ::testing::TestWithParam<LargeCase> {
protected:
    TempDir dir;
};

TEST_P(LargeArchive, SearchedCheckedAndRead)
{
    const LargeCase& c = GetParam();
    const std::string path = dir.file("big.zip");
    uint64_t size = write_sparse_archive(path, two_members(), c.hole_before, c.hole_before_central);
    // Fails if the returned size was cut to 32 bits, which would leave the run below testing a
    // smaller position than intended.
    ASSERT_GT(size, c.hole_before + c.hole_before_central);
    for (const char* action : {"-l", "-t"}) {
        RunResult r = run_program(OVREL_BIN, {action, path});
        EXPECT_EQ(r.err, c.err) << action;
        EXPECT_EQ(r.status, c.status) << action;
        if (std::string(action) == "-l") {
            EXPECT_NE(r.out.find("second.txt"), std::string::npos);
        }
    }
}

// 3 GiB exceeds a signed 32-bit offset. 4 GiB less 5000 leaves room for the small members, so the
// directory offset still fits its unsigned 32-bit field. In the last case the stored offset is
// just over 1 GiB while the directory really lies past 3 GiB. The ull suffixes keep the shifts
// from overflowing int.
INSTANTIATE_TEST_SUITE_P(Cases, LargeArchive,
                         ::testing::Values(LargeCase{"central_directory_at_3_GiB", 0, 3ull << 30, "", 0},
                                           LargeCase{"just_below_4_GiB", 0, (4ull << 30) - 5000, "", 0},
                                           LargeCase{"prefix_of_2_5_GiB", 2684354560ull, 0,
                                                     extra_bytes_message("2684354560"), 1},
                                           LargeCase{"prefix_of_2_GiB_and_central_at_1_GiB", 2ull << 30,
                                                     1ull << 30, extra_bytes_message("2147483648"), 1}),
                         [](const auto& info) { return std::string(info.param.name); });

HOSTILE_INPUT_SUITE(RealArchives);

// Archives made by other archivers pass the checks untouched.
TEST(RealArchives, PassTheLayoutChecks)
{
    const std::string folder = FIXTURES_DIR;
    REQUIRE_FIXTURES();
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string ext = entry.path().extension().string();
        // Only these two spellings count; other files in the folder are passed over, and
        // subfolders are not searched.
        if (ext != ".zip" && ext != ".ZIP") continue;
        seen++;
        RunResult r = run_program(OVREL_BIN, {"-l", entry.path().string()});
        EXPECT_EQ(r.err, "") << entry.path();
        EXPECT_EQ(r.status, 0) << entry.path();
    }
    // Without this, a folder holding no archives would pass with nothing checked.
    EXPECT_GT(seen, 0);
}

}  // namespace
