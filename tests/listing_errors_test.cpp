// ovrel -l and -v on damaged central directories: a missing header
// signature, a directory that runs off the end of the file, no end
// signature behind the directory, and an over-long name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hostile_suite.h"
#include "support/run_program.h"
#include "support/zip_builder.h"

namespace {

// The runs with plain -l expect this heading on stdout; the runs with -lqq expect it to be absent.
const std::string SHORT_HEADING =
    " Length    Date    Time    Name (\"^\" ==> case\n"
    " ------    ----    ----    ----   conversion)\n";
// This follows the error for a missing central signature on stderr. A missing end signature is a
// mere warning and comes without it.
const std::string BINARY_HINT =
    "  (please check that you have transferred or created the zipfile in the\n"
    "  appropriate BINARY mode and that you have compiled ovrel properly)\n";

// The flags go first and the archive's path last. The archive is the one file written to the
// folder, so a test depends on nothing but the bytes it built.
RunResult list_bytes(const Bytes& bytes, const std::vector<std::string>& flags = {"-l"})
{
    TempDir dir;
    write_file(dir.file("t.zip"), bytes);
    std::vector<std::string> args = flags;
    args.push_back(dir.file("t.zip"));
    return run_program(OVREL_BIN, args);
}

// The sizes 1, 2 and 3 tell the listed lines apart and make the totals easy to check. Each test
// damages one entry or the end record before it calls build().
ZipArchive three_members()
{
    ZipArchive a;
    a.entries = {stored_entry("one", "1"), stored_entry("two", "22"), stored_entry("three", "333")};
    return a;
}

HOSTILE_INPUT_SUITE(ListingErrors);

TEST(ListingErrors, missing_central_signature_stops_without_totals)
{
    ZipArchive a = three_members();
    // The message counts from zero, so entry 1, the second member, is "file #1". The line of "one"
    // is already out by then and stays.
    a.entries[1].central_signature = {'P', 'K', 9, 9};
    RunResult r = list_bytes(a.build());
    EXPECT_EQ(r.out, SHORT_HEADING + "      1  03-25-93  12:00   one\n");
    EXPECT_EQ(r.err, "error:  expected central file header signature not found (file #1).\n" + BINARY_HINT);
    EXPECT_EQ(r.status, 3);
}

TEST(ListingErrors, first_signature_missing_is_file_zero)
{
    ZipArchive a = three_members();
    a.entries[0].central_signature = {'p', 'k', 1, 2};
    RunResult r = list_bytes(a.build(), {"-lqq"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error:  expected central file header signature not found (file #0).\n" + BINARY_HINT);
    EXPECT_EQ(r.status, 3);
}

// The last header's extra field claims more bytes than the file holds.
TEST(ListingErrors, directory_runs_off_the_end)
{
    ZipArchive a = three_members();
    // The line of "three" is not expected: a header whose extra field cannot be read in full is
    // not listed, and no totals follow the two good lines.
    a.entries[2].extra_length = 60000;
    RunResult r = list_bytes(a.build());
    EXPECT_EQ(r.out, SHORT_HEADING +
                         "      1  03-25-93  12:00   one\n"
                         "      2  03-25-93  12:00   two\n");
    EXPECT_EQ(r.status, 51);
}

TEST(ListingErrors, comment_runs_off_the_end_in_verbose)
{
    ZipArchive a = three_members();
    a.entries[2].comment = to_bytes("partial");
    // Seven bytes of comment are there and 60000 are claimed, so the read meets the end of the
    // file in the middle of the comment.
    a.entries[2].comment_length = 60000;
    RunResult r = list_bytes(a.build(), {"-vqq"});
    EXPECT_EQ(r.status, 51);
    EXPECT_EQ(r.out.find(" ------"), std::string::npos) << "no totals after a failure";
}

// The end record counts fewer entries than the directory holds, so the
// listing finds the next central header where it expects the end record.
TEST(ListingErrors, no_end_signature_behind_directory)
{
    ZipArchive a = three_members();
    // Both counts are lowered, so the end record still agrees with itself. The totals cover the
    // two counted members: 1 + 2 = 3 bytes in 2 files.
    a.total_entries = 2;
    a.disk_entries = 2;
    RunResult r = list_bytes(a.build());
    EXPECT_EQ(r.out, SHORT_HEADING +
                         "      1  03-25-93  12:00   one\n"
                         "      2  03-25-93  12:00   two\n"
                         " ------                    -------\n"
                         "      3                    2      \n");
    EXPECT_EQ(r.err, "\nwarning:  didn't find end-of-central-dir signature at end of central dir.\n");
    EXPECT_EQ(r.status, 1);
}

TEST(ListingErrors, long_name_cut_and_listing_goes_on)
{
    ZipArchive a;
    // One character more than the 1024 that are kept. That "after" is still listed shows that the
    // cut character was passed over too, since the next header would otherwise be looked for one
    // byte early.
    std::string long_name(1025, 'n');
    a.entries = {stored_entry(long_name, "x"), stored_entry("after", "yy")};
    RunResult r = list_bytes(a.build(), {"-lqq"});
    std::string kept(1024, 'n');
    EXPECT_EQ(r.out, "      1  03-25-93  12:00   " + kept +
                         "\n"
                         "      2  03-25-93  12:00   after\n");
    EXPECT_EQ(r.err, "warning:  filename too long--truncating.\n[ " + kept + " ]\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
