// quovane's run over the archive as a whole: the end-record search over the
// whole file, the multi-disk check, the offset checks that report without
// repairing, the seek to the central directory, and the exit statuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "quovane_run.h"
#include "support/hostile_suite.h"

namespace {

// The expected stderr texts are compared whole, not searched for, so each space and line break in
// them counts, including the wide run of spaces inside the multi-disk message.
const std::string NOT_FOUND =
    "\n     End-of-central-directory signature not found.  Either this file is not\n"
    "     a zipfile, or it constitutes one disk of a multi-part archive.  In the\n"
    "     latter case the central directory and zipfile comment will be found on\n"
    "     the last disk(s) of this archive.\n";

const std::string MULTI_DISK =
    "\n     Zipfile is part of a multi-disk archive, and this is not the disk on     which the central "
    "zipfile directory begins.\n";

const std::string SEEK_BEFORE_START =
    "error:  attempt to seek before beginning of zipfile\n"
    "  (please check that you have transferred or created the zipfile in the\n"
    "  appropriate BINARY mode and that you have compiled ovrel properly)\n";

const std::string NULL_OFFSET = "\nerror:  NULL central directory offset (attempting to process anyway)\n\n";

// The count is 64-bit because one case below puts 2684354560 bytes in front of the archive, more
// than a signed 32-bit number holds.
std::string extra_bytes(int64_t count)
{
    return "\nwarning:  extra " + std::to_string(count) +
           " bytes at beginning or within zipfile\n          (attempting to process anyway)\n\n";
}

std::string missing_bytes(int64_t count)
{
    return "\nerror:  missing " + std::to_string(count) + " bytes in zipfile (attempting to process anyway)\n\n";
}

// Sizes worked out by hand in these tests start from this layout: local headers of 30 bytes, names
// and stored data take 30+9+17 and 30+10+11 bytes, so the central directory starts at 107. Its two
// entries take 46+9 and 46+10 bytes, 111 together, and the end record stands at 218.
ZipArchive two_members()
{
    ZipArchive a;
    a.entries = {stored_entry("first.txt", "the first member\n"), stored_entry("second.txt", "the second\n")};
    return a;
}

// Builds the archive just to read its layout. The cases call it before they override a stored
// field, so the result describes the archive as it was built by default.
size_t central_start_of(const ZipArchive& a)
{
    ZipLayout lay;
    build_archive(a, &lay);
    return lay.central_start;
}

const std::string BOTH_NAMES = "first.txt\nsecond.txt\n";

// One change to the two-member archive and what the run must then give. The error text is a
// function because some counts depend on the layout, which is known only once an archive has been
// built.
struct CheckCase {
    const char* name;
    std::function<void(ZipArchive&)> change;
    std::string out;
    std::function<std::string(const ZipArchive&)> err;  // given the unchanged archive
    int status;
};

HOSTILE_INPUT_SUITE(ArchiveChecks);

TEST(ArchiveChecks, LayoutOfTheEndRecord)
{
    const CheckCase cases[] = {
        {"well_formed", [](ZipArchive&) {}, BOTH_NAMES, [](const ZipArchive&) { return std::string(); }, 0},
        {"bytes_in_front", [](ZipArchive& a) { a.prefix = Bytes(100, 'x'); }, BOTH_NAMES,
         [](const ZipArchive&) { return extra_bytes(100); }, 1},
        {"bytes_missing",
         [](ZipArchive& a) { a.central_dir_offset = uint32_t(central_start_of(a) + 50); }, BOTH_NAMES,
         [](const ZipArchive&) { return missing_bytes(50); }, 2},
        {"null_central_offset", [](ZipArchive& a) { a.central_dir_offset = 0; }, BOTH_NAMES,
         [](const ZipArchive&) { return NULL_OFFSET; }, 2},
        {"null_offset_of_an_empty_directory_with_bytes_in_front",
         [](ZipArchive& a) {
             // With no entries an offset of 0 is no longer reported as NULL: the 30 bytes in front
             // count as ordinary extra bytes, and the status is 1 instead of 2.
             a.entries.clear();
             a.prefix = Bytes(30, 'x');
             a.central_dir_offset = 0;
         },
         "", [](const ZipArchive&) { return extra_bytes(30); }, 1},
        {"central_directory_before_the_file",
         [](ZipArchive& a) { a.central_dir_size = uint32_t(central_start_of(a) + 200); }, "",
         [](const ZipArchive& a) {
             // The directory claims 107 + 200 = 307 bytes but has 111, the file less the 22-byte
             // end record and the 107 bytes ahead of it. Counted back from the end record at 218
             // it would start at -89, which is 196 short of the stored 107. So 196 bytes are
             // reported missing, and the seek to a negative position then ends the run with status
             // 3.
             return missing_bytes(long(central_start_of(a)) + 200 - long(a.build().size() - 22 - central_start_of(a))) +
                    SEEK_BEFORE_START;
         },
         3},
        {"not_the_first_disk", [](ZipArchive& a) { a.disk_number = 1; }, "",
         [](const ZipArchive&) { return MULTI_DISK; }, 11},
        {"central_directory_on_another_disk", [](ZipArchive& a) { a.central_dir_disk = 2; }, "",
         [](const ZipArchive&) { return MULTI_DISK; }, 11},
        {"second_disk_holding_the_directory",
         [](ZipArchive& a) {
             // Both disk numbers must be set: the check compares them with each other, so a disk
             // other than 0 passes when the directory begins on it.
             a.disk_number = 1;
             a.central_dir_disk = 1;
         },
         BOTH_NAMES, [](const ZipArchive&) { return std::string(); }, 0},
    };
    for (const CheckCase& c : cases) {
        ZipArchive a = two_members();
        // Copied before the change, since the expected counts are worked out from the original
        // layout.
        const ZipArchive unchanged = a;
        c.change(a);
        RunResult r = run_quovane_on(a, {"-1"});
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err(unchanged)) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
}

// The summary has been printed when the multi-disk check stops the run.
TEST(ArchiveChecks, MultiDiskMessageFollowsTheSummary)
{
    ZipArchive a = two_members();
    // The directory's disk stays 0, so the two numbers differ and the check fires.
    a.disk_number = 1;
    const std::string size = std::to_string(a.build().size());
    RunResult r = run_quovane_on(a, {});
    EXPECT_EQ(r.out, "Archive:  t.zip   " + size + " bytes   2 files\n");
    EXPECT_EQ(r.err, MULTI_DISK);
    EXPECT_EQ(r.status, 11);
}

// The long form is unchanged by a bias: offsets are shown as stored.
TEST(ArchiveChecks, VerboseOffsetsAreShownAsStored)
{
    ZipArchive a = two_members();
    // The first local header now really stands at byte 1000, yet 0 is expected in the listing; the
    // shift shows only in the warning.
    a.prefix = Bytes(1000, 'x');
    RunResult r = run_quovane_on(a, {"-v"});
    EXPECT_NE(r.out.find("  offset of local header from start of archive:     0 (00000000h) bytes\n"),
              std::string::npos);
    EXPECT_EQ(r.err, extra_bytes(1000));
    EXPECT_EQ(r.status, 1);
}

// Takes raw bytes rather than an archive description, so that files which are no archives at all
// can be cases too.
struct SearchCase {
    const char* name;
    Bytes file;
    std::string out;
    std::string err;
    int status;
};

// The search covers the whole file, however long the stretch behind the end
// record is.
TEST(ArchiveChecks, EndRecordSearch)
{
    ZipArchive far_back = two_members();
    // Longer than the 65535 bytes a zip comment can have, so a search confined to the largest
    // possible comment would miss the record.
    far_back.after_end = to_bytes(filler_text(70000));
    ZipArchive megabytes_back = two_members();
    megabytes_back.after_end = Bytes(3 << 20, 0);
    Bytes no_record = to_bytes(filler_text(3 << 20, 7));
    Bytes archive_then_nothing = two_members().build();
    // Cuts off exactly the end record, 22 bytes without a comment; members and central directory
    // stay intact and still must not be accepted.
    archive_then_nothing.resize(archive_then_nothing.size() - 22);

    const SearchCase cases[] = {
        {"empty_file", {}, "", NOT_FOUND, 2},
        {"shorter_than_a_record", Bytes(21, 0), "", NOT_FOUND, 2},
        {"only_an_end_record", ZipArchive().build(), "", "", 0},
        {"record_70000_bytes_before_the_end", far_back.build(), BOTH_NAMES, "", 0},
        {"record_3_mib_before_the_end", megabytes_back.build(), BOTH_NAMES, "", 0},
        {"several_mib_without_a_record", no_record, "", NOT_FOUND, 2},
        {"archive_without_its_end_record", archive_then_nothing, "", NOT_FOUND, 2},
    };
    for (const SearchCase& c : cases) {
        RunResult r = run_quovane_on(c.file, {"-1"});
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
}

struct LargeCase {
    const char* name;
    // Lies ahead of the whole archive and is not counted in the stored offsets, so it is reported
    // as extra bytes. The other hole lies between the members and the directory and is counted, so
    // it brings no warning.
    uint64_t hole_before;
    uint64_t hole_before_central;
    std::string err;
    int status;
};

// Positions beyond 2 GiB are 64-bit and the stored offsets and sizes
// unsigned: the holes take no disk space but count in every position.
TEST(ArchiveChecks, ArchivesBeyondTwoGibibytes)
{
    // The second case puts the directory at 4294962403 and ends the file still below 4 GiB, so the
    // offset fits the end record's unsigned 32-bit field.
    const LargeCase cases[] = {
        {"central_directory_at_3_gib", 0, 3ull << 30, "", 0},
        {"just_below_4_gib", 0, (4ull << 30) - 5000, "", 0},
        {"prefix_of_2_5_gib", 2684354560ull, 0, extra_bytes(2684354560), 1},
    };
    for (const LargeCase& c : cases) {
        TempDir dir;
        const uint64_t size = write_sparse_archive(dir.file("big.zip"), two_members(), c.hole_before,
                                                   c.hole_before_central);
        RunOptions run;
        run.cwd = dir.path;
        RunResult r = run_program(QUOVANE_BIN, {"-l", "big.zip"}, run);
        // Only the first line is compared. Without a line feed, npos + 1 wraps to 0 and the empty
        // string fails the comparison.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
                  "Archive:  big.zip   " + std::to_string(size) + " bytes   2 files\n")
            << c.name;
        EXPECT_NE(r.out.find(" second.txt\n"), std::string::npos) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;

        RunResult v = run_program(QUOVANE_BIN, {"-v", "big.zip"}, run);
        // The hole in front is left out because the stored offset is what gets printed: the prefix
        // case expects 107 (0000006Bh), the first case 3221225579.
        const unsigned long offset = static_cast<unsigned long>(central_start_of(two_members()) + c.hole_before_central);
        char expected[128];
        snprintf(expected, sizeof expected, "  the zipfile is %lu (%.8lXh).\n", offset, offset);
        EXPECT_NE(v.out.find(expected), std::string::npos) << c.name << "\n" << v.out;
        EXPECT_EQ(v.status, c.status) << c.name;
    }
}

}  // namespace
