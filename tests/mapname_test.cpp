// mapname: member names to local paths, in this process inside a fresh
// directory, with the directories it makes and the messages it prints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/counted_string.h"
#include "extract_run.h"
#include "extractor/names/long_name.h"
#include "extractor/names/mapname.h"
#include "extractor/options.h"

namespace {

// Single bits, tested with & in CharacterRules. JUNK, SPACES and VMS each switch on one field of
// options, while NO_CREATE turns into a false create_dirs argument of mapname.
enum Flags : int { NONE = 0, JUNK = 1, SPACES = 2, VMS = 4, NO_CREATE = 8 };

// One call of mapname: the name and switches that go in, then the answer, the rewritten name, the
// exact text on standard error and the entries found on disk afterwards.
struct MapCase {
    const char* label;
    std::string name;
    int flags;
    std::string path;  // entry_name afterwards (unchanged when the mapping fails)
    int answer;
    std::string err;
    // Relative to the row's directory and in sorted order, with a slash after each directory,
    // because the test sorts what it finds before comparing.
    std::vector<std::string> made;  // what was made besides "here/", "plainfile" and the links, there before
};

// The byte that makes mapname take the next character literally: "a:b" becomes "a_b", but with
// this byte before the colon it stays "a:b". A slash after it becomes an underscore instead of
// separating. It must be defined before cases, whose rows are built from it at start-up.
const std::string C_V = "\x16";

// Each row runs alone in its own directory, so their order does not matter. The literal in
// high_and_delete_dropped is split before the b because a hex escape would otherwise take it as a
// further digit.
const std::vector<MapCase> cases = {
    {"plain", "file.txt", NONE, "file.txt", 0, "", {}},
    {"space_to_underscore", "docs/read me.txt", NONE, "docs/read_me.txt", 0, "", {"docs/"}},
    {"space_kept_with_s", "docs/read me.txt", SPACES, "docs/read me.txt", 0, "", {"docs/"}},
    {"colon", "a:b", NONE, "a_b", 0, "", {}},
    {"version_dropped", "dir/file.txt;3", NONE, "dir/file.txt", 0, "", {"dir/"}},
    {"version_kept_with_V", "dir/file.txt;3", VMS, "dir/file.txt;3", 0, "", {"dir/"}},
    {"version_stops_scan", "a;1/b/c", NONE, "a", 0, "", {}},
    {"square_brackets", "[vms.dir]file.txt", NONE, "file.txt", 0, "", {}},
    {"angle_brackets_hide_separators", "<a/b>c", NONE, "c", 0, "", {}},
    {"unclosed_bracket", "abc[def/ghi", NONE, "abc", 0, "", {}},
    {"closing_bracket_outside", "a]b>c", NONE, "a]b>c", 0, "", {}},
    {"tab_dropped", "a\tb", NONE, "ab", 0, "", {}},
    {"high_and_delete_dropped", "a\x7f\x80\xff" "b", NONE, "ab", 0, "", {}},
    {"control_dropped", "\x01x\x1f", NONE, "x", 0, "", {}},
    {"printable_kept", "!#$%&'()*+,-.=?@^_`{|}~", NONE, "!#$%&'()*+,-.=?@^_`{|}~", 0, "", {}},
    {"backslash_separates", "a\\b", NONE, "a/b", 0, "", {"a/"}},
    {"junk_paths", "x/y/z.c", JUNK, "z.c", 0, "", {}},
    {"parent_dropped_first", "../x", NONE, "x", 0, "", {}},
    {"parent_dropped_inside", "a/../b", NONE, "a/b", 0, "", {"a/"}},
    {"parents_only", "../../..", NONE, "..", 0, "", {}},
    {"literal_colon", "a" + C_V + ":b", NONE, "a:b", 0, "", {}},
    {"literal_space", C_V + " x", NONE, " x", 0, "", {}},
    {"literal_semicolon", "a" + C_V + ";1", NONE, "a;1", 0, "", {}},
    {"literal_bracket", C_V + "[x]", NONE, "[x]", 0, "", {}},
    {"literal_slash_never_separates", ".." + C_V + "/.." + C_V + "/x", NONE, ".._.._x", 0, "", {}},
    {"literal_slash_in_directory", "d" + C_V + "/e/f", NONE, "d_e/f", 0, "", {"d_e/"}},
    {"escape_dropped_in_brackets", "[a" + C_V + "]b]c", NONE, "b]c", 0, "", {}},
    {"directory_entry", "dir/", NONE, "dir/", 3, "mapname:  conversion of [dir/] failed\n", {"dir/"}},
    {"empty_after_mapping", ";1", NONE, ";1", 3, "mapname:  conversion of [;1] failed\n", {}},
    {"absolute_name", "/abs/x", NONE, "/abs/x", 3,
     ": No such file or directory\nmapame:  unable to process [/abs/x]\n", {}},
    {"absolute_name_freshening", "/abs/x", NO_CREATE, "/abs/x", 2, "", {}},
    {"missing_directory_freshening", "new/dir/f", NO_CREATE, "new/dir/f", 2, "", {}},
    {"existing_directory_freshening", "here/f", NO_CREATE, "here/f", 0, "", {}},
    {"file_in_the_way", "plainfile/g", NONE, "plainfile/g", 3,
     "mapname:  plainfile exists but is not a directory\nmapame:  unable to process [plainfile/g]\n", {}},
    // A link is in the way even to a real directory ("here/g" would show it followed).
    {"link_to_directory_in_the_way", "dirlink/g/h", NONE, "dirlink/g/h", 3,
     "mapname:  dirlink exists but is not a directory\nmapame:  unable to process [dirlink/g/h]\n", {}},
    {"link_to_directory_freshening", "dirlink/g", NO_CREATE, "dirlink/g", 3,
     "mapname:  dirlink exists but is not a directory\nmapame:  unable to process [dirlink/g]\n", {}},
    {"dangling_link_in_the_way", "deadlink/g", NONE, "deadlink/g", 3,
     "mapname:  deadlink exists but is not a directory\nmapame:  unable to process [deadlink/g]\n", {}},
};

// mapname works on process-wide state: entry_name, options and the current directory. The fixture
// sets all of these up for each test and puts options and the directory back.
class MapnameTest : public testing::Test {
protected:
    ExtractDir place;
    std::string saved_cwd;
    void SetUp() override
    {
        char buffer[4096];
        // If the directory cannot be read, "/" still gives TearDown somewhere to go.
        saved_cwd = getcwd(buffer, sizeof buffer) ? buffer : "/";
        // The names under test are relative, so the directories made for them land here. A failure
        // in SetUp keeps the test body from running in the wrong place.
        ASSERT_EQ(chdir(place.dir.path.c_str()), 0);
        options = Options{};
    }
    void TearDown() override
    {
        options = Options{};
        // TearDown runs before the member place is destroyed, so the process has left that
        // directory by then.
        EXPECT_EQ(chdir(saved_cwd.c_str()), 0);
    }
    // Puts the name into the global entry_name, which mapname reads and rewrites in place, and
    // returns its answer together with all it wrote to standard error.
    int map(const std::string& name, bool create_dirs, std::string* err)
    {
        // Bounded by the size of entry_name: a longer name would be cut here, before mapname sees
        // it.
        snprintf(entry_name, sizeof entry_name, "%s", name.c_str());
        testing::internal::CaptureStderr();
        int answer = mapname(create_dirs);
        *err = testing::internal::GetCapturedStderr();
        return answer;
    }
};

TEST_F(MapnameTest, CharacterRules)
{
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Fresh for each row, so that directories made for one row cannot show up in the list of
        // the next.
        TempDir inner;
        ASSERT_EQ(chdir(inner.path.c_str()), 0);
        mkdir("here", 0777);
        write_file(inner.file("plainfile"), {});
        // symlink does not look at its target, so a link to a missing name can be made just as
        // well as one to a directory.
        ASSERT_EQ(symlink("here", "dirlink"), 0);
        ASSERT_EQ(symlink("nowhere", "deadlink"), 0);
        options = Options{};
        options.junk_paths = (c.flags & JUNK) != 0;
        options.allow_spaces = (c.flags & SPACES) != 0;
        options.keep_vms_versions = (c.flags & VMS) != 0;

        std::string err;
        // The flag says what to leave out and the parameter what to do, hence the comparison with
        // zero.
        int answer = map(c.name, (c.flags & NO_CREATE) == 0, &err);
        EXPECT_EQ(answer, c.answer);
        // Answers 0 and 1 leave a usable name to compare; for 2 and above the path column is not
        // looked at.
        if (answer < 2) {
            EXPECT_EQ(std::string(entry_name), c.path);
        }
        EXPECT_EQ(err, c.err);
        EXPECT_FALSE(long_name_needed);

        std::vector<std::string> made;
        for (const auto& e : std::filesystem::recursive_directory_iterator(inner.path)) {
            std::string rel = std::filesystem::relative(e.path(), inner.path).string();
            // Only these exact names are passed over. Something made inside "here" would still be
            // listed, for example as "here/g".
            if (rel == "here" || rel == "plainfile" || rel == "dirlink" || rel == "deadlink") continue;
            made.push_back(e.is_directory() ? rel + "/" : rel);
        }
        // The iterator promises no order, so the list is sorted to match the rows.
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, c.made);
        // Leave inner before its destructor runs at the end of this round.
        ASSERT_EQ(chdir(place.dir.path.c_str()), 0);
    }
}

// Thirty components of ten characters and "file" make 304. Each component is short enough for the
// file system, so only the length of the whole path matters here, and the answer is 1.
TEST_F(MapnameTest, LongPathCutTo260)
{
    std::string name;
    for (int i = 0; i < 30; i++) name += "abcdefghi/";
    name += "file";  // 304 characters of short components
    std::string err;
    EXPECT_EQ(map(name, true, &err), 1);
    EXPECT_EQ(std::string(entry_name), name.substr(0, 260));
    EXPECT_EQ(err, "caution:  truncating filename.\n[ " + name.substr(0, 260) + " ]\n");
    // The first 299 characters are all thirty directories without the last slash: they are made
    // under their full names although entry_name is cut at 260.
    EXPECT_TRUE(std::filesystem::is_directory(name.substr(0, 299)));
}

TEST_F(MapnameTest, RefusedFileNameShortened)
{
    // 305 characters, above the 255 that Linux file systems usually allow for one component. What
    // remains is eight characters of the stem and three of the extension.
    std::string long_component = std::string(300, 'L') + ".text";
    std::string err;
    EXPECT_EQ(map("sub/" + long_component, true, &err), 0);
    EXPECT_EQ(std::string(entry_name), "sub/LLLLLLLL.tex");
    EXPECT_EQ(err, "caution:  renaming \"" + long_component + "\" to \"LLLLLLLL.tex\"\n");
    EXPECT_TRUE(long_name_needed);
    EXPECT_EQ(std::string(long_name), long_component);
}

TEST_F(MapnameTest, RefusedDirectoryShortenedOnceForTheRestOfThePath)
{
    // One character above the usual limit of 255, so the directory itself is refused.
    std::string long_dir = std::string(256, 'D');
    std::string err;
    EXPECT_EQ(map(long_dir + "/inner dir/f.txt", true, &err), 0);
    EXPECT_EQ(std::string(entry_name), "DDDDDDDD/inner_dir/f.txt");
    EXPECT_EQ(err, "caution:  renaming directory \"" + long_dir + "\" to \"DDDDDDDD\"\n");
    EXPECT_TRUE(std::filesystem::is_directory("DDDDDDDD/inner_dir"));
    // The last test, that of the file's own name, decides for the file.
    EXPECT_FALSE(long_name_needed);
    // The directory's original name stays here even though long_name_needed is false, so the flag
    // has to be looked at before this text is used.
    EXPECT_EQ(std::string(long_name), long_dir);
}

TEST_F(MapnameTest, NameOfEveryLengthStaysInBounds)
{
    // Lengths on both sides of the limit for one component, and around 1024. Only the empty name
    // fails; the names of 256 and more are shortened and still answer 0.
    for (size_t n : {0u, 1u, 255u, 256u, 1023u, 1024u}) {
        SCOPED_TRACE(n);
        std::string err;
        int answer = map(std::string(n, 'n'), true, &err);
        EXPECT_EQ(answer, n == 0 ? 3 : 0);
        EXPECT_LE(strlen(entry_name), size_t(MAX_NAME_LENGTH));
    }
}

}  // namespace
