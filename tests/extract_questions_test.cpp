// The replace question and the VMS question, answered on standard input.
#include <gtest/gtest.h>

#include <string>

#include "extract_run.h"

namespace {

// Feeds typed answers to the extractor and checks both the exact run of prompts on standard error
// and what ends up on disk. The first table covers replacing a.txt and b.txt, including renames
// and input that ends early; the second covers members marked as needing VMS. Prompts end without
// a line feed and piped answers are not echoed, so the expected texts are simply joined in the
// order asked. A declined replacement leaves status 0, but a declined VMS member counts as skipped
// and gives 1.
const int64_t MEMBER_TIME = 733060800;  // the builder's default member time
const std::string ASK_A = "replace a.txt? [y]es, [n]o, [A]ll, [N]one, [r]ename: ";
const std::string ASK_B = "replace b.txt? [y]es, [n]o, [A]ll, [N]one, [r]ename: ";
const std::string NEW_NAME = "new name: ";
const std::string OUT_A = " Extracting: a.txt                  \n";
const std::string OUT_B = " Extracting: b.txt                  \n";

// One input string serves both members, so the lines left over from a.txt answer for b.txt. In "r,
// b.txt, y, n" the member A is renamed onto b.txt, that clash is asked about and accepted, and
// then the member b.txt asks its own question and is refused; b.txt ends up holding "A".
struct ReplaceCase {
    const char* label;
    std::vector<std::string> options;
    std::string input;
    std::string out;
    std::string err;
    std::string a, b;                // contents of a.txt and b.txt afterwards
    // The defaults let rows without a rename stop after b.
    std::string renamed_to = "", extra_contents = "";  // a file made under a typed name, if any
};
// GoogleTest finds this through the argument's namespace and prints the label instead of the raw
// bytes of the row.
void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.label; }

// a.txt and b.txt exist, older than the members; the members hold "A" and "B".
const ReplaceCase cases[] = {
    {"yes_no", {}, "y\nn\n", OUT_A, ASK_A + ASK_B, "A", "old b"},
    {"upper_yes", {}, "Y\nY\n", OUT_A + OUT_B, ASK_A + ASK_B, "A", "B"},
    {"first_character_counts", {}, "yes please\nnope\n", OUT_A, ASK_A + ASK_B, "A", "old b"},
    {"all", {}, "A\n", OUT_A + OUT_B, ASK_A, "A", "B"},
    {"none", {}, "N\n", "", ASK_A, "old a", "old b"},
    {"empty_answer", {}, "\n\n", "", ASK_A + ASK_B, "old a", "old b"},
    {"other_answer", {}, "x\nq\n", "", ASK_A + ASK_B, "old a", "old b"},
    {"end_of_input", {}, "", "", ASK_A + ASK_B, "old a", "old b"},
    {"lower_all_is_no", {}, "a\nn\n", "", ASK_A + ASK_B, "old a", "old b"},
    {"rename", {}, "r\nc.txt\nn\n", " Extracting: c.txt                  \n", ASK_A + NEW_NAME + ASK_B, "old a",
     "old b", "c.txt", "A"},
    {"rename_upper", {}, "R\nc.txt\nn\n", " Extracting: c.txt                  \n", ASK_A + NEW_NAME + ASK_B, "old a",
     "old b", "c.txt", "A"},
    {"rename_asks_again_after_empty_line", {}, "r\n\nc.txt\nn\n", " Extracting: c.txt                  \n",
     ASK_A + NEW_NAME + NEW_NAME + ASK_B, "old a", "old b", "c.txt", "A"},
    {"rename_is_mapped", {}, "r\n../sub/c d.txt\nn\n", " Extracting: sub/c_d.txt            \n",
     ASK_A + NEW_NAME + ASK_B, "old a", "old b", "sub/c_d.txt", "A"},
    {"rename_onto_existing_asks_again", {}, "r\nb.txt\ny\nn\n", " Extracting: b.txt                  \n",
     ASK_A + NEW_NAME + ASK_B + ASK_B, "old a", "A"},
    {"rename_then_end_of_input", {}, "r\n", "", ASK_A + NEW_NAME + ASK_B, "old a", "old b"},
    {"rename_then_end_inside_empty_lines", {}, "r\n\n\n", "", ASK_A + NEW_NAME + NEW_NAME + NEW_NAME + ASK_B,
     "old a", "old b"},
    {"freshen_rename_creates", {"-f"}, "r\nnew/c.txt\nn\n", " Extracting: new/c.txt              \n",
     ASK_A + NEW_NAME + ASK_B, "old a", "old b", "new/c.txt", "A"},
    {"update_rename_onto_newer_asks", {"-u"}, "r\nnewer.txt\nn\nn\n", "", ASK_A + NEW_NAME +
     "replace newer.txt? [y]es, [n]o, [A]ll, [N]one, [r]ename: " + ASK_B, "old a", "old b"},
};

class ReplaceQuestion : public testing::TestWithParam<ReplaceCase> {};

// A typed name goes through the same mapping as a stored one ("../sub/c d.txt" becomes
// sub/c_d.txt). It is not subject to the age rules: with -f it may create a file, and with -u a
// newer file of that name is asked about instead of being passed over.
TEST_P(ReplaceQuestion, Answers)
{
    const ReplaceCase& c = GetParam();
    ExtractDir place;
    place.write(archive_of({stored_entry("a.txt", "A"), stored_entry("b.txt", "B")}));
    // The first element names std::pair so that the braced ones after it can take its type.
    for (auto [name, text] : {std::pair{"a.txt", "old a"}, {"b.txt", "old b"}, {"newer.txt", "newer"}}) {
        write_file(place.dir.file(name), to_bytes(text));
        // Wrapped in std::string to compare the text, not two pointers.
        place.set_mtime(name, name == std::string("newer.txt") ? MEMBER_TIME + 100 : MEMBER_TIME - 100);
    }
    RunResult r = place.run(c.options, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 0);
    // Guards the rows whose input ends early: a rename prompt that kept asking at end of input
    // would never finish.
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(place.contents("a.txt"), c.a);
    EXPECT_EQ(place.contents("b.txt"), c.b);
    if (!c.renamed_to.empty()) {
        EXPECT_EQ(place.contents(c.renamed_to), c.extra_contents);
    }
    // Refused in the row that renames onto it and untouched by the others.
    EXPECT_EQ(place.contents("newer.txt"), "newer");
}

INSTANTIATE_TEST_SUITE_P(Table, ReplaceQuestion, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ReplaceQuestionScope, NoneHoldsForTheRestOfTheRun)
{
    ExtractDir place;
    place.write(archive_of({stored_entry("a.txt", "A"), stored_entry("new.txt", "N"), stored_entry("b.txt", "B")}));
    write_file(place.dir.file("a.txt"), to_bytes("old a"));
    write_file(place.dir.file("b.txt"), to_bytes("old b"));
    // The single N must cover b.txt as well, so only one question appears, while new.txt in
    // between has nothing to replace and is made.
    RunResult r = place.run({}, "N\n");
    // Files that do not exist are still made.
    EXPECT_EQ(r.out, " Extracting: new.txt                \n");
    EXPECT_EQ(r.err, ASK_A);
    EXPECT_EQ(place.contents("b.txt"), "old b");
    EXPECT_EQ(place.contents("new.txt"), "N");
}

ZipEntry vms_entry(uint8_t version)
{
    ZipEntry e = stored_entry("v.txt", "vms");
    // System 2 is VMS, and the version is in tenths: 42 stands for 4.2.
    e.needed_system = 2;
    e.needed_version = version;
    return e;
}

struct VmsCase {
    const char* label;
    uint8_t version;
    std::vector<std::string> options;
    std::string input;
    std::string out, err;
    int status;
    bool made;
};
void PrintTo(const VmsCase& c, std::ostream* os) { *os << c.label; }

// The leading line feed is part of the question even though no progress line comes before it.
const std::string VMS_ASK = "\nv.txt:  stored in VMS format.  Extract anyway? (y/n) ";

// 42 is the highest version accepted. 43 is refused before any question, so its "y" is never used.
// With -o or -t the member is handled without asking, which their empty input proves, since end of
// input counts as no.
const VmsCase vms_cases[] = {
    {"yes", 42, {}, "y\n", " Extracting: v.txt                  \n", VMS_ASK, 0, true},
    {"upper_yes", 42, {}, "Y\n", " Extracting: v.txt                  \n", VMS_ASK, 0, true},
    {"no_counts_as_skipped", 42, {}, "n\n", "", VMS_ASK, 1, false},
    {"end_of_input", 42, {}, "", "", VMS_ASK, 1, false},
    {"overwrite_does_not_ask", 42, {"-o"}, "", " Extracting: v.txt                  \n", "", 0, true},
    {"test_does_not_ask", 42, {"-t"}, "", "  Testing: v.txt                   OK\n", "", 0, false},
    {"too_new", 43, {}, "y\n", "", " skipping: v.txt                   need VMS compat. v4.3 (can do v4.2)\n", 1,
     false},
};

class VmsQuestion : public testing::TestWithParam<VmsCase> {};

TEST_P(VmsQuestion, Answers)
{
    const VmsCase& c = GetParam();
    ExtractDir place;
    place.write(archive_of({vms_entry(c.version)}));
    RunResult r = place.run(c.options, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    // False for the -t row as well, which reads the member but must leave no file.
    EXPECT_EQ(place.exists("v.txt"), c.made);
}

INSTANTIATE_TEST_SUITE_P(Table, VmsQuestion, testing::ValuesIn(vms_cases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
