// Links already in the destination: a symbolic link (to a file, dangling, or
// to a directory) or a second hard link under a member's name must never let
// the extraction change anything outside the working folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "extract_run.h"
#include "support/hostile_suite.h"

namespace {

const int64_t MEMBER_TIME = 733060800;  // 1993-03-25 12:00:00 UTC, the builder's default
const int64_t OUTSIDE_TIME = 600000000;  // 1989: the outside file's time, to see that it is kept
const std::string ARCHIVE_TEXT = "from the archive\n";
const std::string OUTSIDE_TEXT = "outside, not to be changed\n";
const std::string EXTRACTED = " Extracting: f.txt                  \n";
const std::string QUESTION = "replace f.txt? [y]es, [n]o, [A]ll, [N]one, [r]ename: ";

// What stands under the member's name before the run.
enum InTheWay : int {
    LINK_TO_FILE,     // f.txt -> outside/target
    DANGLING_LINK,    // f.txt -> outside/missing
    SECOND_HARD_LINK  // f.txt is another name of outside/target
};

// What the name holds after the run.
enum After : int {
    NEW_FILE,  // a regular file of its own with the member's contents and time
    AS_BEFORE  // the link as it was
};

struct LinkCase {
    const char* label;
    std::vector<std::string> options;
    InTheWay in_the_way;
    int64_t link_time;  // the symbolic link's own time (not that of its target)
    int64_t target_time;
    std::string input;
    std::string out, err;
    After after;
};

const LinkCase cases[] = {
    {"overwrite_link", {"-o"}, LINK_TO_FILE, MEMBER_TIME, OUTSIDE_TIME, "", EXTRACTED, "", NEW_FILE},
    {"link_answered_yes", {}, LINK_TO_FILE, MEMBER_TIME, OUTSIDE_TIME, "y\n", EXTRACTED, QUESTION, NEW_FILE},
    {"link_answered_all", {}, LINK_TO_FILE, MEMBER_TIME, OUTSIDE_TIME, "A\n", EXTRACTED, QUESTION, NEW_FILE},
    {"link_answered_no", {}, LINK_TO_FILE, MEMBER_TIME, OUTSIDE_TIME, "n\n", "", QUESTION, AS_BEFORE},
    {"never_overwrite_link", {"-n"}, LINK_TO_FILE, MEMBER_TIME, OUTSIDE_TIME, "", "", "", AS_BEFORE},
    // -f and -u compare the member with the link's own time: an old link
    // before a new target is replaced, a new link before an old target kept.
    {"freshen_old_link_new_target", {"-fo"}, LINK_TO_FILE, MEMBER_TIME - 2, MEMBER_TIME + 86400, "", EXTRACTED, "",
     NEW_FILE},
    {"freshen_new_link_old_target", {"-fo"}, LINK_TO_FILE, MEMBER_TIME, OUTSIDE_TIME, "", "", "", AS_BEFORE},
    {"update_old_link_new_target", {"-uo"}, LINK_TO_FILE, MEMBER_TIME - 2, MEMBER_TIME + 86400, "", EXTRACTED, "",
     NEW_FILE},
    {"update_new_link_old_target", {"-uo"}, LINK_TO_FILE, MEMBER_TIME, OUTSIDE_TIME, "", "", "", AS_BEFORE},
    {"update_old_link_asks", {"-u"}, LINK_TO_FILE, MEMBER_TIME - 2, MEMBER_TIME + 86400, "y\n", EXTRACTED, QUESTION,
     NEW_FILE},
    // A dangling link is an existing name: it is asked about, and replaced
    // by a file here rather than followed to create one outside.
    {"dangling_asked", {}, DANGLING_LINK, MEMBER_TIME, 0, "", "", QUESTION, AS_BEFORE},
    {"dangling_answered_yes", {}, DANGLING_LINK, MEMBER_TIME, 0, "y\n", EXTRACTED, QUESTION, NEW_FILE},
    {"dangling_overwrite", {"-o"}, DANGLING_LINK, MEMBER_TIME, 0, "", EXTRACTED, "", NEW_FILE},
    {"dangling_never", {"-n"}, DANGLING_LINK, MEMBER_TIME, 0, "", "", "", AS_BEFORE},
    {"dangling_freshen_new_link", {"-f"}, DANGLING_LINK, MEMBER_TIME, 0, "", "", "", AS_BEFORE},
    {"dangling_freshen_old_link", {"-fo"}, DANGLING_LINK, MEMBER_TIME - 2, 0, "", EXTRACTED, "", NEW_FILE},
    {"dangling_update_new_link", {"-uo"}, DANGLING_LINK, MEMBER_TIME, 0, "", "", "", AS_BEFORE},
    // A file with another name outside gets a new file under this name.
    {"hard_link_overwrite", {"-o"}, SECOND_HARD_LINK, 0, OUTSIDE_TIME, "", EXTRACTED, "", NEW_FILE},
    {"hard_link_answered_yes", {}, SECOND_HARD_LINK, 0, OUTSIDE_TIME, "y\n", EXTRACTED, QUESTION, NEW_FILE},
    {"hard_link_update_older", {"-uo"}, SECOND_HARD_LINK, 0, OUTSIDE_TIME, "", EXTRACTED, "", NEW_FILE},
};

// A failing case is named by its label rather than its bytes.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.label; }

struct NameStatus {
    bool exists = false;
    struct stat st {};
};

NameStatus status_of(const std::string& path)
{
    NameStatus s;
    s.exists = lstat(path.c_str(), &s.st) == 0;
    return s;
}

void set_own_time(const std::string& path, int64_t seconds)
{
    struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

HOSTILE_INPUT_SUITE(DestinationLink);

class DestinationLink : public testing::TestWithParam<LinkCase> {};

TEST_P(DestinationLink, NothingOutsideChanges)
{
    const LinkCase& c = GetParam();
    ExtractDir place;
    TempDir outside;
    place.write(archive_of({stored_entry("f.txt", ARCHIVE_TEXT)}));
    const std::string name = place.dir.file("f.txt");
    const std::string target = outside.file("target");
    write_file(target, to_bytes(OUTSIDE_TEXT));
    set_own_time(target, c.in_the_way == DANGLING_LINK ? OUTSIDE_TIME : c.target_time);

    std::string link_text;
    switch (c.in_the_way) {
    case LINK_TO_FILE: link_text = target; break;
    case DANGLING_LINK: link_text = outside.file("missing"); break;
    case SECOND_HARD_LINK: ASSERT_EQ(link(target.c_str(), name.c_str()), 0); break;
    }
    if (!link_text.empty()) {
        ASSERT_EQ(symlink(link_text.c_str(), name.c_str()), 0);
        set_own_time(name, c.link_time);
    }

    RunResult r = place.run(c.options, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 0);

    // Outside: the target as it was, and nothing made beside it.
    EXPECT_EQ(to_string(read_file(target)), OUTSIDE_TEXT);
    NameStatus t = status_of(target);
    EXPECT_EQ(int64_t(t.st.st_mtime), c.in_the_way == DANGLING_LINK ? OUTSIDE_TIME : c.target_time);
    EXPECT_EQ(names_in(outside.path), std::vector<std::string>{"target"});

    NameStatus n = status_of(name);
    ASSERT_TRUE(n.exists);
    if (c.after == NEW_FILE) {
        EXPECT_TRUE(S_ISREG(n.st.st_mode));
        EXPECT_EQ(n.st.st_nlink, 1u);
        EXPECT_NE(n.st.st_ino, t.st.st_ino);
        EXPECT_EQ(place.contents("f.txt"), ARCHIVE_TEXT);
        EXPECT_EQ(int64_t(n.st.st_mtime), MEMBER_TIME);
        EXPECT_EQ(t.st.st_nlink, 1u);
    } else {
        ASSERT_TRUE(S_ISLNK(n.st.st_mode));
        std::vector<char> buffer(4096);
        ssize_t got = readlink(name.c_str(), buffer.data(), buffer.size());
        EXPECT_EQ(std::string(buffer.data(), got > 0 ? size_t(got) : 0), link_text);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DestinationLink, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.label); });

// A directory level of the member's path that is a link, even to a real
// directory outside, stands in the way like a file.
TEST(DestinationLink, LinkedDirectoryIsNotFollowed)
{
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{{}, {"-o"}, {"-f"}}) {
        SCOPED_TRACE(options.empty() ? "plain" : options[0]);
        ExtractDir place;
        TempDir outside;
        place.write(archive_of({stored_entry("d/f.txt", ARCHIVE_TEXT), stored_entry("g.txt", ARCHIVE_TEXT)}));
        ASSERT_EQ(symlink(outside.path.c_str(), place.dir.file("d").c_str()), 0);

        RunResult r = place.run(options);
        EXPECT_EQ(r.out, options == std::vector<std::string>{"-f"} ? "" : " Extracting: g.txt                  \n");
        EXPECT_EQ(r.err, "mapname:  d exists but is not a directory\nmapame:  unable to process [d/f.txt]\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(names_in(outside.path), std::vector<std::string>{});
        EXPECT_TRUE(S_ISLNK(status_of(place.dir.file("d")).st.st_mode));
    }
}

TEST(DestinationLink, DanglingDirectoryLinkIsNotCreatedThrough)
{
    ExtractDir place;
    TempDir outside;
    place.write(archive_of({stored_entry("d/f.txt", ARCHIVE_TEXT)}));
    ASSERT_EQ(symlink(outside.file("missing").c_str(), place.dir.file("d").c_str()), 0);

    RunResult r = place.run({"-o"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "mapname:  d exists but is not a directory\nmapame:  unable to process [d/f.txt]\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(names_in(outside.path), std::vector<std::string>{});
}

// A link to a directory inside the working folder is refused too: whether a
// link stays inside is not looked into, and a real directory is used as ever.
TEST(DestinationLink, LinkToDirectoryInsideIsRefusedRealDirectoryUsed)
{
    ExtractDir place;
    place.write(archive_of({stored_entry("alias/f.txt", ARCHIVE_TEXT), stored_entry("real/f.txt", ARCHIVE_TEXT)}));
    ASSERT_EQ(mkdir(place.dir.file("real").c_str(), 0777), 0);
    ASSERT_EQ(symlink("real", place.dir.file("alias").c_str()), 0);

    RunResult r = place.run({"-o"});
    EXPECT_EQ(r.out, " Extracting: real/f.txt             \n");
    EXPECT_EQ(r.err, "mapname:  alias exists but is not a directory\nmapame:  unable to process [alias/f.txt]\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(place.contents("real/f.txt"), ARCHIVE_TEXT);
}

// The safe form is kept to links: a plain file of a single name is still
// rewritten in place, keeping its permissions, as before.
TEST(DestinationLink, PlainFileIsStillTruncatedInPlace)
{
    ExtractDir place;
    place.write(archive_of({stored_entry("f.txt", ARCHIVE_TEXT)}));
    write_file(place.dir.file("f.txt"), to_bytes("an older and longer text on disk\n"));
    ASSERT_EQ(chmod(place.dir.file("f.txt").c_str(), 0600), 0);
    ino_t before = status_of(place.dir.file("f.txt")).st.st_ino;

    RunResult r = place.run({"-o"});
    EXPECT_EQ(r.out, EXTRACTED);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    NameStatus after = status_of(place.dir.file("f.txt"));
    EXPECT_EQ(after.st.st_ino, before);
    EXPECT_EQ(after.st.st_mode & 07777, 0600u);
    EXPECT_EQ(place.contents("f.txt"), ARCHIVE_TEXT);
}

// A directory under the member's name is neither removed nor written.
TEST(DestinationLink, DirectoryUnderTheNameCannotBeCreated)
{
    ExtractDir place;
    place.write(archive_of({stored_entry("f.txt", ARCHIVE_TEXT)}));
    ASSERT_EQ(mkdir(place.dir.file("f.txt").c_str(), 0777), 0);

    RunResult r = place.run({"-o"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\nf.txt:  cannot create\n");
    EXPECT_EQ(r.status, 50);
    EXPECT_TRUE(std::filesystem::is_directory(place.dir.file("f.txt")));
}

}  // namespace
