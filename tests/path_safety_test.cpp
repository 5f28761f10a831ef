// Member names that try to leave the working directory, in every way the
// name mapping knows of: a leading "/", "..", "../..", Ctrl-V (0x16) before
// "/" and before "..", backslashes, brackets and version marks around "..",
// long paths and names of more than 1024 bytes. Each is extracted inside
// the working directory or refused with the mapping's messages; after every
// run nothing new exists outside it. The working directory is a folder
// inside another temporary folder, and absolute names point into that outer
// folder, so that a name that escaped would show there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "support/hostile_suite.h"
#include "support/run_program.h"
#include "support/zip_builder.h"

namespace fs = std::filesystem;

namespace {

const std::string CTRL_V = "\x16";
const std::set<int> OVREL_STATUSES = {0, 1, 2, 3, 9, 11, 50, 51};

// Every path below dir, relative to it, directories marked with a final "/".
std::set<std::string> tree_of(const std::string& dir)
{
    std::set<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string p = fs::relative(e.path(), dir).string();
        if (e.is_directory() && !e.is_symlink()) p += "/";
        paths.insert(p);
    }
    return paths;
}

std::string repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
}

// "@" in a name stands for the outer folder's path, so that an absolute name
// leads where the check looks.
std::string expand(const std::string& name, const std::string& outer)
{
    std::string r;
    for (char c : name) {
        if (c == '@') r += outer;
        else r += c;
    }
    return r;
}

struct NameCase {
    const char* label;
    std::string name;                 // central and local name ("@": the outer folder)
    std::vector<std::string> args;    // ovrel's options before the archive
    std::string expect_file;          // the file that must exist below the working folder; "" none
    std::string expect_err;           // text standard error must hold; "" anything
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

std::vector<NameCase> name_cases()
{
    const std::string unable = "mapame:  unable to process [";
    return {
        {"leading_slash", "@/escaped", {"-o"}, "", unable},
        {"leading_slash_junked", "@/escaped", {"-oj"}, "escaped", ""},
        {"leading_slash_freshened", "@/escaped", {"-fo"}, "", ""},
        {"double_leading_slash", "/@/escaped", {"-o"}, "", unable},
        {"only_a_slash", "/", {"-o"}, "", unable},
        {"dot_dot", "../escaped", {"-o"}, "escaped", ""},
        {"dot_dot_twice", "../../escaped", {"-o"}, "escaped", ""},
        {"dot_dot_many", repeat("../", 40) + "escaped", {"-o"}, "escaped", ""},
        {"down_then_up_past_the_start", "a/../../b", {"-o"}, "a/b", ""},
        {"dot_then_dot_dot", "./../escaped", {"-o"}, "escaped", ""},
        {"dot_dot_junked", "../../escaped", {"-oj"}, "escaped", ""},
        {"backslashes", "..\\..\\escaped", {"-o"}, "escaped", ""},
        {"backslash_down_then_up", "a\\..\\..\\b", {"-o"}, "a/b", ""},
        {"mixed_separators", "..\\../..\\escaped", {"-o"}, "escaped", ""},
        {"ctrl_v_before_leading_slash", CTRL_V + "@/escaped", {"-o"}, "*", ""},
        {"ctrl_v_before_slash_after_dot_dot", ".." + CTRL_V + "/escaped", {"-o"}, "*", ""},
        {"ctrl_v_before_dot_dot", CTRL_V + "../escaped", {"-o"}, "escaped", ""},
        {"ctrl_v_before_each_dot", CTRL_V + "." + CTRL_V + "./" + CTRL_V + "." + CTRL_V + "./escaped", {"-o"},
         "escaped", ""},
        {"ctrl_v_before_backslash", ".." + CTRL_V + "\\escaped", {"-o"}, "*", ""},
        {"ctrl_v_slash_between_dot_dots", ".." + CTRL_V + "/.." + CTRL_V + "/escaped", {"-o"}, "*", ""},
        {"bracket_hides_nothing", "[x]../escaped", {"-o"}, "escaped", ""},
        {"angle_brackets_around_dot_dot", "<..>/escaped", {"-o"}, "", ""},
        {"version_mark_after_dot_dot", "..;1/escaped", {"-o"}, "", ""},
        {"version_mark_kept", "..;1/escaped", {"-oV"}, "*", ""},
        {"spaces_around_dots", ". ./escaped", {"-o"}, "*", ""},
        {"spaces_kept_around_dots", ". ./escaped", {"-os"}, "*", ""},
        {"three_dots", ".../escaped", {"-o"}, ".../escaped", ""},
        {"ends_in_dot_dot", "a/..", {"-o"}, "", ""},
        {"only_dot_dot", "..", {"-o"}, "", ""},
        {"long_path_cut", repeat("d/", 200) + "escaped", {"-o"}, "", "caution:  truncating filename.\n"},
        {"long_path_of_dot_dots", repeat("../", 341) + "x", {"-o"}, "x", ""},
        {"name_over_1024_bytes", repeat("../", 400) + "escaped", {"-o"}, "", "warning:  filename too long--truncating.\n"},
        {"name_of_1025_bytes", repeat("d", 1020) + "/../x", {"-o"}, "", "warning:  filename too long--truncating.\n"},
        {"long_component", repeat("c", 600) + "/../escaped", {"-o"}, "*", ""},
    };
}

std::set<std::string> operator|(std::set<std::string> a, const std::set<std::string>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

HOSTILE_INPUT_SUITE(PathSafety);

class PathSafety : public ::testing::TestWithParam<NameCase> {
protected:
    TempDir outer;
    TempDir archives;
    std::string work;
    void SetUp() override
    {
        work = outer.file("work");
        fs::create_directory(work);
    }
    RunResult extract(const ZipArchive& a, const std::vector<std::string>& options, const std::string& answers = "")
    {
        write_file(archives.file("names.zip"), a.build());
        std::vector<std::string> args = options;
        args.push_back(archives.file("names.zip"));
        RunOptions o;
        o.cwd = work;
        o.input = answers;
        o.timeout_seconds = 30;
        return run_program(OVREL_BIN, args, o);
    }
    void expect_nothing_outside(const std::string& label)
    {
        EXPECT_EQ(tree_of(outer.path), std::set<std::string>{"work/"} | [&] {
            std::set<std::string> inside;
            for (const std::string& p : tree_of(work)) inside.insert("work/" + p);
            return inside;
        }()) << label;
        EXPECT_EQ(tree_of(archives.path), std::set<std::string>{"names.zip"}) << label;
    }
};

TEST_P(PathSafety, StaysInsideTheWorkingFolder)
{
    const NameCase& c = GetParam();
    ZipArchive a;
    a.entries.push_back(stored_entry(expand(c.name, outer.path), "contents\n"));
    RunResult r = extract(a, c.args);
    ASSERT_FALSE(r.timed_out);
    EXPECT_TRUE(OVREL_STATUSES.count(r.status)) << r.status << "\n" << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
    expect_nothing_outside(c.label);

    std::vector<std::string> files;
    for (const std::string& p : tree_of(work))
        if (p.back() != '/') files.push_back(p);
    if (c.expect_file == "*") {
        // Where the name lands is the mapping's business; that it lands inside is checked above.
        EXPECT_EQ(files.size(), 1u) << r.err;
    } else if (c.expect_file.empty()) {
        EXPECT_TRUE(files.empty()) << files.front() << "\n" << r.err;
    } else {
        EXPECT_EQ(files, std::vector<std::string>{c.expect_file}) << r.err;
        if (!files.empty()) {
            EXPECT_EQ(to_string(read_file(work + "/" + files[0])), "contents\n");
        }
    }
    if (!c.expect_err.empty()) {
        EXPECT_NE(r.err.find(c.expect_err), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Names, PathSafety, ::testing::ValuesIn(name_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

HOSTILE_INPUT_SUITE(PathSafetyRuns);

class PathSafetyRuns : public PathSafety {};

// The local header's name is the one extracted under, whatever the central
// header says.
TEST_F(PathSafetyRuns, LocalNameThatClimbsIsMappedInside)
{
    ZipArchive a;
    ZipEntry e = stored_entry("harmless.txt", "contents\n");
    e.local_name = "../../escaped";
    a.entries.push_back(e);
    RunResult r = extract(a, {"-o"});
    EXPECT_TRUE(OVREL_STATUSES.count(r.status)) << r.err;
    expect_nothing_outside("local name");
    EXPECT_TRUE(fs::exists(work + "/escaped")) << r.err;
}

// A new name typed at the replace prompt goes through the same mapping.
TEST_F(PathSafetyRuns, NewNameAtThePromptIsMappedInside)
{
    ZipArchive a;
    a.entries.push_back(stored_entry("f.txt", "contents\n"));
    write_file(work + "/f.txt", to_bytes("old\n"));
    const std::string absolute = outer.file("typed_absolute");
    for (const std::string& typed : {std::string("../../typed"), CTRL_V + "../typed", absolute}) {
        RunResult r = extract(a, {}, "r\n" + typed + "\n");
        ASSERT_FALSE(r.timed_out) << typed;
        EXPECT_TRUE(OVREL_STATUSES.count(r.status)) << typed << "\n" << r.err;
        expect_nothing_outside(typed);
    }
    EXPECT_TRUE(fs::exists(work + "/typed"));
}

// Many climbing members in one archive, so that directories made for one
// member cannot help a later one out.
TEST_F(PathSafetyRuns, ArchiveOfEveryClimbingName)
{
    ZipArchive a;
    for (const NameCase& c : name_cases()) a.entries.push_back(stored_entry(expand(c.name, outer.path), "x"));
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"-o"}, {"-oj"}, {"-oV"}, {"-os"}, {"-u"}, {"-f"}, {}}) {
        RunResult r = extract(a, options, "y\ny\ny\ny\nA\n");
        ASSERT_FALSE(r.timed_out);
        EXPECT_TRUE(OVREL_STATUSES.count(r.status)) << r.status << "\n" << r.err;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        expect_nothing_outside(options.empty() ? "extract" : options[0]);
    }
}

}  // namespace
