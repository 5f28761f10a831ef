// quovane's command line: the usage screen and its stream, option groups
// and their letters, where the filespecs begin, and how the archive's name
// is resolved.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "quovane_run.h"

namespace {

// Compared whole, against stdout in some cases and stderr in others, so a changed space, version
// number or date here fails every usage case.
const std::string USAGE_SCREEN =
    "   quovane 0.1.0 (2026-12-22): reports the directory of ZIP archives\n"
    "   Written by the ovrel developers.\n"
    "\n"
    "   Usage:  quovane [-1lv] file[.zip] [filespec...]\n"
    "     -1  list filenames only, one per line (useful for pipes)\n"
    "     -l  list files in Unix \"ls -l\" format:  default\n"
    "     -v  list files in verbose, multi-page format\n";

// One member, so that the three modes are told apart by their first line.
ZipArchive one_member()
{
    ZipArchive a;
    ZipEntry e = stored_entry("a.txt", "abc");
    // The high half, 0x81A4, is octal 100644: a regular file with mode rw-r--r--, which LONG_LINE
    // shows as "-rw-r--r--". The low byte is zero, so no MS-DOS attribute is set.
    e.external_attributes = 0x81A40000;
    a.entries = {e};
    return a;
}

// The two 3s are the byte counts of "abc", equal because the member is stored. The date and the
// "2.0 unx" column come from what stored_entry fills in.
const std::string LONG_LINE = "-rw-r--r--  2.0 unx       3 b-       3 stor 25-Mar-93 12:00 a.txt\n";

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    // Whether t.zip is written before the run. With it present, an unknown letter must still give
    // the usage screen and not a listing.
    bool archive_exists;
    std::string out;
    std::string err;
    int status;
};

TEST(CommandLine, UsageScreen)
{
    // Without an archive name the screen goes to stdout with status 0; an unknown letter sends it
    // to stderr with status 10. The last case expects 10 and not 9, so a bad letter takes
    // precedence over a missing archive.
    const UsageCase cases[] = {
        {"no_arguments", {}, false, USAGE_SCREEN, "", 0},
        {"option_group_alone", {"-v"}, false, USAGE_SCREEN, "", 0},
        {"several_groups_alone", {"-l", "-1v"}, false, USAGE_SCREEN, "", 0},
        {"lone_dash_alone", {"-"}, false, USAGE_SCREEN, "", 0},
        {"unknown_letter", {"-x"}, false, "", USAGE_SCREEN, 10},
        {"unknown_letter_in_group", {"-lx", "t.zip"}, true, "", USAGE_SCREEN, 10},
        {"unknown_letter_in_later_group", {"-l", "-vq", "t.zip"}, true, "", USAGE_SCREEN, 10},
        {"letters_are_case_sensitive", {"-L", "t.zip"}, true, "", USAGE_SCREEN, 10},
        {"unknown_letter_before_missing_archive", {"-x", "nothing.zip"}, false, "", USAGE_SCREEN, 10},
    };
    for (const UsageCase& c : cases) {
        TempDir dir;
        if (c.archive_exists) write_file(dir.file("t.zip"), one_member().build());
        RunOptions run;
        run.cwd = dir.path;
        RunResult r = run_program(QUOVANE_BIN, c.args, run);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
}

struct OptionCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> filespecs;
    std::string out;
};

TEST(CommandLine, OptionGroupsAndFilespecs)
{
    // The size is taken from a fresh build, so this relies on one_member() building to the same
    // length each time.
    const std::string archive_line = "Archive:  t.zip   " + std::to_string(one_member().build().size()) + " bytes   1 file\n";
    const std::string verbose_start = "\nEnd-of-central-directory record:\n";
    const OptionCase cases[] = {
        {"default_is_long", {}, {}, archive_line + LONG_LINE},
        {"lone_dash_changes_nothing", {"-"}, {}, archive_line + LONG_LINE},
        {"names", {"-1"}, {}, "a.txt\n"},
        {"last_letter_wins_across_groups", {"-l", "-1"}, {}, "a.txt\n"},
        {"last_letter_wins_in_a_group", {"-v1"}, {}, "a.txt\n"},
        {"names_then_long", {"-1l"}, {}, archive_line + LONG_LINE},
        {"dash_after_archive_is_a_filespec", {}, {"-v"}, "quovane:  -v not found in t.zip\n"},
        {"filespec_that_matches", {"-1"}, {"a.*"}, "a.txt\n"},
    };
    for (const OptionCase& c : cases) {
        RunResult r = run_quovane_on(one_member(), c.options, c.filespecs);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
    // Kept out of the table because only the start of the verbose report is compared; "-lv" must
    // let the v win.
    RunResult verbose = run_quovane_on(one_member(), {"-lv"});
    EXPECT_EQ(verbose.out.substr(0, verbose_start.size()), verbose_start);
    EXPECT_EQ(verbose.status, 0);
}

struct NameCase {
    const char* name;
    std::vector<std::string> files;        // archives written, by name
    std::vector<std::string> directories;  // folders made
    std::string typed;
    std::string out;
    std::string err;
    int status;
};

TEST(CommandLine, ArchiveNameResolution)
{
    const Bytes archive = one_member().build();
    const std::string size = std::to_string(archive.size());
    // Every file in a case holds the same bytes, so the name in the archive line is the only sign
    // of which one was opened.
    auto line = [&](const std::string& shown) { return "Archive:  " + shown + "   " + size + " bytes   1 file\n" + LONG_LINE; };
    // The typed name is tried first, then the name with ".zip" added, and the error names the
    // second: "missing.zip" is reported as "missing.zip.zip". A directory called data is passed
    // over in favour of data.zip, but a directory called data.zip gives "can't open" instead of
    // "can't find", also with status 9.
    const NameCase cases[] = {
        {"name_as_typed", {"data", "data.zip"}, {}, "data", line("data"), "", 0},
        {"suffix_appended", {"data.zip"}, {}, "data", line("data.zip"), "", 0},
        {"directory_gets_the_suffix", {"data.zip"}, {"data"}, "data", line("data.zip"), "", 0},
        {"suffix_typed", {"data.zip"}, {}, "data.zip", line("data.zip"), "", 0},
        {"missing_with_suffix", {}, {}, "missing.zip", "", "error:  can't find zipfile [ missing.zip.zip ]\n", 9},
        {"missing", {}, {}, "missing", "", "error:  can't find zipfile [ missing.zip ]\n", 9},
        {"directory_without_archive", {}, {"data"}, "data", "", "error:  can't find zipfile [ data.zip ]\n", 9},
        {"suffixed_directory", {}, {"data.zip"}, "data", "", "error:  can't open zipfile [ data.zip ]\n", 9},
    };
    for (const NameCase& c : cases) {
        TempDir dir;
        for (const std::string& f : c.files) write_file(dir.file(f), archive);
        for (const std::string& d : c.directories) mkdir(dir.file(d).c_str(), 0755);
        RunOptions run;
        // The names are relative, so the program has to run inside the case's own directory, where
        // no file of another case can be picked up.
        run.cwd = dir.path;
        RunResult r = run_program(QUOVANE_BIN, {c.typed}, run);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
}

// A name that leaves no room for ".zip" in the 1028-byte name buffer is
// refused before the file is looked at, not cut (a cut name could open some
// other file).
TEST(CommandLine, ArchiveNameTooLong)
{
    // The largest name that fits: 1023 characters, 4 for ".zip" and 1 for the terminating zero
    // make 1028. One more character makes 1029 and is refused.
    const std::string longest = std::string(1023, 'n');
    RunResult fits = run_program(QUOVANE_BIN, {longest});
    EXPECT_EQ(fits.err, "error:  can't find zipfile [ " + longest + ".zip ]\n");
    EXPECT_EQ(fits.status, 9);

    RunResult too_long = run_program(QUOVANE_BIN, {longest + "n"});
    EXPECT_EQ(too_long.out, "");
    EXPECT_EQ(too_long.err, "error:  zipfile name too long\n");
    EXPECT_EQ(too_long.status, 10);

    // Far beyond the buffer, and with a filespec behind it, the result must be the same refusal as
    // for one character too many.
    RunResult far_too_long = run_program(QUOVANE_BIN, {std::string(5000, 'n'), "*"});
    EXPECT_EQ(far_too_long.err, "error:  zipfile name too long\n");
    EXPECT_EQ(far_too_long.status, 10);
}

}  // namespace
