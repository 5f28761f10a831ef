// Filespecs that match no member are named after the extraction pass, so a
// script that asks for a member by name learns from the status that it got
// nothing.
#include <gtest/gtest.h>

#include <string>

#include "extract_run.h"

namespace {

ZipArchive sample()
{
    ZipEntry deflated = stored_entry("d.bin", "never read");
    deflated.method = 8;
    return archive_of({stored_entry("a.txt", "a"), stored_entry("b.txt", "b"), deflated});
}

struct SpecCase {
    const char* label;
    std::vector<std::string> options;
    std::vector<std::string> specs;
    std::string out, err;
    int status;
};

std::vector<SpecCase> cases()
{
    const std::string ok_a = "  Testing: " + padded("a.txt") + "  OK\n";
    const std::string not_found = "caution:  nosuch not found in a.zip\n";
    const std::string skipped = " skipping: " + padded("d.bin") + "  compression method 8\n";
    return {
        {"extract", {"-q"}, {"nosuch"}, "", not_found, 1},
        {"extract_one_of_two", {}, {"a.txt", "nosuch"}, " Extracting: " + padded("a.txt") + " \n", not_found, 1},
        {"pipe", {"-p"}, {"a.txt", "nosuch"}, "a", not_found, 1},
        {"screen", {"-c"}, {"nosuch"}, "", not_found, 1},
        {"freshen", {"-f"}, {"nosuch"}, "", not_found, 1},
        {"update", {"-u", "-q"}, {"nosuch"}, "", not_found, 1},
        {"test_in_command_line_order",
         {"-t"},
         {"x*", "a.txt", "y?"},
         ok_a,
         "caution:  x* not found in a.zip\ncaution:  y? not found in a.zip\n",
         1},
        // The summary says what it said before; only the status tells.
        {"quiet_test_zero_files", {"-tq"}, {"nosuch"}, "Caution:  zero files tested in a.zip.\n", not_found, 1},
        {"quiet_test_one_file",
         {"-tq"},
         {"a.txt", "nosuch"},
         "No errors detected in a.zip for the 1 file tested.\n",
         not_found,
         1},
        {"quieter_test", {"-tqq"}, {"nosuch"}, "", not_found, 1},
        // A filespec is found when it matches a member that an earlier one
        // selected already, and when the member it matches is skipped.
        {"matched_after_an_earlier_spec", {"-tqq"}, {"*.txt", "a.txt", "?.txt"}, "", "", 0},
        {"matched_a_skipped_member", {"-tqq"}, {"d.bin"}, "", skipped, 1},
        {"skipped_and_unmatched", {"-tqq"}, {"d.bin", "nosuch"}, "", skipped + not_found, 1},
        // Every filespec is tried until it has matched, so a broken class
        // behind one that matched already is met and ends the run.
        {"broken_class_behind_a_match", {"-tqq"}, {"*.txt", "[abc"}, "Character class error\n", "", 1},
        // The filespec as typed, pattern characters and all.
        {"as_typed", {"-tqq"}, {"[q-z]*.TXT"}, "", "caution:  [q-z]*.TXT not found in a.zip\n", 1},
        // A listing shows what matched, and an empty one is a true answer.
        {"listing_unchanged", {"-qql"}, {"nosuch"}, "", "", 0},
    };
}

TEST(UnmatchedFilespec, EveryActionOfThePass)
{
    for (const SpecCase& c : cases()) {
        SCOPED_TRACE(c.label);
        ExtractDir place;
        place.write(sample());
        RunResult r = place.run_specs(c.options, c.specs);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

// A member that -f passes over (no file of its name) was still found.
TEST(UnmatchedFilespec, PassedOverIsFound)
{
    ExtractDir place;
    place.write(sample());
    RunResult r = place.run_specs({"-f"}, {"a.txt"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(place.exists("a.txt"));
}

// The archive is named as the other messages name it, with the ".zip" that
// was added to find it.
TEST(UnmatchedFilespec, ArchiveNameAsResolved)
{
    ExtractDir place;
    place.write(sample());
    RunOptions o;
    o.cwd = place.dir.path;
    RunResult r = run_program(OVREL_BIN, {"-tq", "a", "nosuch"}, o);
    EXPECT_EQ(r.out, "Caution:  zero files tested in a.zip.\n");
    EXPECT_EQ(r.err, "caution:  nosuch not found in a.zip\n");
    EXPECT_EQ(r.status, 1);
}

// A worse status of the pass stays.
TEST(UnmatchedFilespec, WorseStatusStays)
{
    ZipArchive a = sample();
    a.entries[0].local_signature = {'P', 'K', 9, 9};
    ExtractDir place;
    place.write(a);
    RunResult r = place.run_specs({"-tqq"}, {"a.txt", "nosuch"});
    EXPECT_EQ(r.err, "file #0:  bad zipfile offset (can't find local header sig)\n"
                     "caution:  nosuch not found in a.zip\n");
    EXPECT_EQ(r.status, 3);
}

}  // namespace
