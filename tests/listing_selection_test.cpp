// ovrel -l with filespecs: selection, folding for lower-cased names, the
// totals of the selected members only, and the class error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/zip_builder.h"

namespace {

// Lists one fixed archive of four members with varying filespecs and compares the output with
// expected text. mixed_archive supplies the members, list_with writes them to a temporary file and
// runs the program, and totals builds the closing lines. The members hold 1, 5, 3 and 2 bytes, so
// a total tells which were counted. Rows are expected in archive order, whatever the order of the
// patterns.
const std::string SHORT_HEADING =
    " Length    Date    Time    Name (\"^\" ==> case\n"
    " ------    ----    ----    ----   conversion)\n";

// Only README.TXT is marked as made by system 0; the listing is expected to lower-case its name,
// flag it with "^" and match it without regard to case. The others keep case-sensitive names.
ZipArchive mixed_archive()
{
    ZipArchive a;
    ZipEntry guide = stored_entry("docs/Guide.txt", "12345");
    guide.comment = to_bytes("skipped when not selected");
    ZipEntry readme = stored_entry("README.TXT", "123");
    readme.made_by_system = 0;
    a.entries = {stored_entry("src/main.c", "1"), guide, readme, stored_entry("src/util.h", "12")};
    return a;
}

// Arguments go in the order flags, archive, filespecs; the first name after the flags is the
// archive.
RunResult list_with(const std::vector<std::string>& flags, const std::vector<std::string>& specs)
{
    TempDir dir;
    write_file(dir.file("t.zip"), mixed_archive().build());
    std::vector<std::string> args = flags;
    args.push_back(dir.file("t.zip"));
    args.insert(args.end(), specs.begin(), specs.end());
    return run_program(OVREL_BIN, args);
}

// Both arguments must come already padded to seven columns, the size on the left and the count on
// the right, as in "     11" and "4      ".
std::string totals(const char* size, const char* count)
{
    return std::string(" ------                    -------\n") + size + "                    " + count + "\n";
}

struct SpecCase {
    const char* label;
    std::vector<std::string> specs;
    std::string lines;
    std::string totals;
};

TEST(ListingFilespec, Selection)
{
    const std::string main_c = "      1  03-25-93  12:00   src/main.c\n";
    const std::string guide = "      5  03-25-93  12:00   docs/Guide.txt\n";
    const std::string readme = "      3  03-25-93  12:00  ^readme.txt\n";
    const std::string util_h = "      2  03-25-93  12:00   src/util.h\n";
    const SpecCase cases[] = {
        {"no_spec_lists_all", {}, main_c + guide + readme + util_h, totals("     11", "4      ")},
        {"one_pattern", {"*.c"}, main_c, totals("      1", "1      ")},
        {"patterns_in_any_order", {"*.h", "*.c"}, main_c + util_h, totals("      3", "2      ")},
        {"member_matching_two_patterns_once", {"src/*", "*.c"}, main_c + util_h, totals("      3", "2      ")},
        {"capitals_match_lowered_name", {"README.TXT"}, readme, totals("      3", "1      ")},
        {"lowered_pattern_matches_too", {"readme.*"}, readme, totals("      3", "1      ")},
        {"no_folding_for_unix_names", {"DOCS/GUIDE.TXT"}, "", totals("      0", "0      ")},
        {"class_and_question", {"src/[mu]???.?"}, main_c + util_h, totals("      3", "2      ")},
        {"nothing_matches", {"*.cpp"}, "", totals("      0", "0      ")},
    };
    for (const SpecCase& c : cases) {
        RunResult r = list_with({"-l"}, c.specs);
        EXPECT_EQ(r.out, SHORT_HEADING + c.lines + c.totals) << c.label;
        EXPECT_EQ(r.err, "") << c.label;
        EXPECT_EQ(r.status, 0) << c.label;
    }
}

// The comment of a member left out is skipped, and the next header is read
// right behind it.
TEST(ListingFilespec, unselected_comment_skipped)
{
    // *.TXT leaves out docs/Guide.txt, whose case counts, and picks README.TXT, the very next
    // member. A comment skipped by the wrong length would spoil that row. With -vqq neither
    // heading nor totals are expected.
    RunResult r = list_with({"-vqq"}, {"*.TXT"});
    EXPECT_EQ(r.out, "      3  Stored       3   0%  03-25-93  12:00  884863d2  ^readme.txt\n");
    EXPECT_EQ(r.status, 0);
}

TEST(ListingFilespec, ClassError)
{
    // The class has no closing bracket. The heading is already out when the error comes, the
    // message goes to standard output, and no totals follow.
    RunResult r = list_with({"-l"}, {"[abc"});
    EXPECT_EQ(r.out, SHORT_HEADING + "Character class error\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

// A broken class after a pattern that already matched is never reached.
TEST(ListingFilespec, broken_class_never_reached)
{
    // Every member matches "*" first, so the order of the two patterns matters here.
    RunResult r = list_with({"-lqq"}, {"*", "[abc"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Character class error"), std::string::npos);
}

}  // namespace
