// quovane's walk over the central directory: selection by filespecs, the
// not-found lines, names with extra fields and comments around them, and
// the ways the directory can end early or wrongly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quovane_run.h"
#include "support/hostile_suite.h"

namespace {

// Runs quovane over archives whose entries matter mainly by name, and checks which entries are
// printed, in what order, and how the run ends. The archives come from this helper, and single
// fields are then bent to break the directory: a wrong signature, a wrong entry count, or a file
// that stops inside a header. The tests compare standard output, standard error and exit status,
// because entries printed before a fault must stay in the output.
ZipArchive named(const std::vector<std::string>& names)
{
    ZipArchive a;
    for (const std::string& n : names) a.entries.push_back(stored_entry(n, ""));
    return a;
}

struct SelectionCase {
    const char* name;
    std::vector<std::string> filespecs;
    std::string out;
    int status;
};

HOSTILE_INPUT_SUITE(EntryWalk);

TEST(EntryWalk, SelectionByFilespecs)
{
    // The two spellings of the readme differ in case alone, to show that matching respects case.
    const ZipArchive a = named({"a.c", "b.h", "dir/c.c", "README.TXT", "readme.txt"});
    // A star also matches across a slash, so "*.c" takes "dir/c.c". The not-found lines appear
    // when no filespec matched anything; one match silences them for the others too. Filespecs are
    // tried in turn until one fits: "a.c" takes the first entry before "[b" is tried on "b.h" and
    // ends the run, whereas "*" takes each entry first and "[b" is not looked at.
    const SelectionCase cases[] = {
        {"star_dot_c", {"*.c"}, "a.c\ndir/c.c\n", 0},
        {"case_is_kept", {"README.TXT"}, "README.TXT\n", 0},
        {"lower_case_pattern", {"readme.*"}, "readme.txt\n", 0},
        {"archive_order_not_filespec_order", {"b.h", "a.c"}, "a.c\nb.h\n", 0},
        {"one_of_two_matches", {"*.h", "nothing"}, "b.h\n", 0},
        {"none_of_two_matches", {"x*", "README.txt"},
         "quovane:  x* not found in t.zip\nquovane:  README.txt not found in t.zip\n", 0},
        {"class_error_ends_the_run", {"a.c", "[b"}, "a.c\nCharacter class error\n", 1},
        {"broken_class_never_reached", {"*", "[b"}, "a.c\nb.h\ndir/c.c\nREADME.TXT\nreadme.txt\n", 0},
    };
    for (const SelectionCase& c : cases) {
        RunResult r = run_quovane_on(a, {"-1"}, c.filespecs);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
}

TEST(EntryWalk, EmptyDirectoryNamesEveryFilespec)
{
    for (const char* mode : {"-1", "-l"}) {
        RunResult r = run_quovane_on(ZipArchive(), {mode}, {"a", "b*"});
        EXPECT_EQ(r.out, "quovane:  a not found in t.zip\nquovane:  b* not found in t.zip\n") << mode;
        EXPECT_EQ(r.status, 0) << mode;
    }
    // With -v a report on the archive itself comes first, so only the end of the output is
    // compared.
    RunResult v = run_quovane_on(ZipArchive(), {"-v"}, {"a"});
    const std::string ending = "  There is no zipfile comment.\nquovane:  a not found in t.zip\n\n";
    ASSERT_GE(v.out.size(), ending.size());
    EXPECT_EQ(v.out.substr(v.out.size() - ending.size()), ending);
    EXPECT_EQ(v.status, 0);
}

// Extra fields and comments are skipped exactly, selected or not, so that the
// next header is found in every mode.
TEST(EntryWalk, FieldsBehindTheNameAreSkipped)
{
    ZipArchive a = named({"one", "two", "three"});
    for (ZipEntry& e : a.entries) {
        // The literal is split because "a" to "d" are hex digits and would be swallowed by \x00.
        // The field is 4 bytes of header and 4 of data.
        e.central_extra = to_bytes(std::string("XY\x04\x00" "abcd", 8));
        e.comment = to_bytes("a comment of " + e.name);
        e.external_attributes = 0x81A40000;
    }
    EXPECT_EQ(run_quovane_on(a, {"-1"}).out, "one\ntwo\nthree\n");
    EXPECT_EQ(run_quovane_on(a, {"-1"}, {"t*"}).out, "two\nthree\n");
    EXPECT_EQ(run_quovane_on(a, {"-l"}, {"three"}).out,
              "-rw-r--r--  2.0 unx       0 bx       0 stor 25-Mar-93 12:00 three\n");
    RunResult v = run_quovane_on(a, {"-v"}, {"three"});
    // Entries are numbered from 0 by their place in the directory, not among those selected:
    // "three" is #2 even when it is the only one shown.
    EXPECT_NE(v.out.find(entry_heading(2) + "  three\n"), std::string::npos);
    EXPECT_EQ(v.out.find(entry_heading(0)), std::string::npos);
    EXPECT_EQ(v.status, 0);
}

// An empty name must not show the name of the entry before it.
TEST(EntryWalk, EmptyNameShowsNothingElse)
{
    RunResult r = run_quovane_on(named({"first", ""}), {"-1"});
    EXPECT_EQ(r.out, "first\n\n");
    EXPECT_EQ(r.status, 0);
}

TEST(EntryWalk, NameLongerThan1024Characters)
{
    const std::string kept(1024, 'k');
    // The three letters past the limit must still be skipped in the file, or the header of "next"
    // would not be found.
    RunResult r = run_quovane_on(named({kept + "cut", "next"}), {"-1"});
    EXPECT_EQ(r.out, kept + "\nnext\n");
    EXPECT_EQ(r.err, "warning:  filename too long--truncating.\n[ " + kept + " ]\n");
    EXPECT_EQ(r.status, 1);

    // Exactly 1024 characters fit, without a warning.
    RunResult exact = run_quovane_on(named({kept, "next"}), {"-1"});
    EXPECT_EQ(exact.out, kept + "\nnext\n");
    EXPECT_EQ(exact.err, "");
    EXPECT_EQ(exact.status, 0);
}

TEST(EntryWalk, MissingCentralSignature)
{
    ZipArchive a = named({"first", "second"});
    // One byte away from the true signature PK\x01\x02. The message counts from 0, so the second
    // entry is file #1.
    a.entries[1].central_signature = to_bytes("PK\x01\x03");
    RunResult r = run_quovane_on(a, {"-1"});
    EXPECT_EQ(r.out, "first\n");
    EXPECT_EQ(r.err, "error:  expected central file header signature not found (file #1).\n");
    EXPECT_EQ(r.status, 3);
}

TEST(EntryWalk, MissingEndSignatureAfterTheDirectory)
{
    ZipArchive a = named({"first", "second"});
    // The count in the end record ends the walk after one entry; the second header then stands
    // where the end signature is expected.
    a.total_entries = 1;
    RunResult r = run_quovane_on(a, {"-1"});
    EXPECT_EQ(r.out, "first\n");
    EXPECT_EQ(r.err, "\nwarning:  didn't find end-of-central-dir signature at end of central dir.\n");
    EXPECT_EQ(r.status, 1);
}

// A directory that the file's end cuts short. To put the end of the file in
// the middle of the directory, the directory is stored as the archive
// comment: its offset points behind the end record, and its size makes the
// bias come out as 0 modulo 2^32.
Bytes directory_in_comment(const std::string& tail_bytes, size_t cut_from_header)
{
    ZipArchive source = named({"m0"});
    ZipLayout lay;
    Bytes built = build_archive(source, &lay);
    // The slice is the central header alone: 46 fixed bytes and the 2 of "m0", 48 in all. Cutting
    // 12 leaves the fixed part incomplete; cutting 1 leaves half of the name.
    Bytes header(built.begin() + long(lay.central_start), built.begin() + long(lay.end_offset));
    header.resize(header.size() - cut_from_header);
    Bytes comment = header;
    for (char c : tail_bytes) comment.push_back(uint8_t(c));

    ZipArchive a;
    a.comment = comment;
    // Two entries are promised, so after "m0" the walk goes on to look for another signature.
    a.total_entries = 2;
    a.disk_entries = 2;
    a.central_dir_offset = 22;              // the end record is at 0
    a.central_dir_size = uint32_t(0) - 22;  // 22 + size wraps to 0
    return a.build();
}

struct CutCase {
    const char* name;
    Bytes file;
    std::string out;
    std::string err;
    int status;
};

TEST(EntryWalk, DirectoryCutShort)
{
    const std::string second_missing = "error:  expected central file header signature not found (file #1).\n";
    // Running out of bytes gives status 51 with no message, whether at a signature, in a header or
    // in a name. One to three bytes of a signature count as a wrong signature instead: message and
    // status 3.
    const CutCase cases[] = {
        {"no_bytes_for_the_next_signature", directory_in_comment("", 0), "m0\n", "", 51},
        {"short_signature_read_1", directory_in_comment("P", 0), "m0\n", second_missing, 3},
        {"short_signature_read_2", directory_in_comment("PK", 0), "m0\n", second_missing, 3},
        {"short_signature_read_3", directory_in_comment("PK\x01", 0), "m0\n", second_missing, 3},
        {"header_cut", directory_in_comment("", 12), "", "", 51},
        {"name_cut", directory_in_comment("", 1), "", "", 51},
    };
    for (const CutCase& c : cases) {
        RunResult r = run_quovane_on(c.file, {"-1"});
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
}

}  // namespace
