// Member names on disk, end to end: nothing outside the current directory,
// -j, -s, -V and -U, and names the file system refuses (8.3 form with the
// long name kept in "user.LONGNAME").
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>
#include <string>

#include "extract_run.h"
#include "support/hostile_suite.h"

namespace {

// The Ctrl-V character, which makes the next character of a member name literal. A slash after it
// no longer separates components and ends up as an underscore on disk.
const std::string C_V = "\x16";

// One member name with the options to run and everything expected from it. The tree is relative to
// the directory of the run and lists directories with a trailing slash.
struct NameCase {
    const char* label;
    std::string name;
    std::vector<std::string> options;
    std::vector<std::string> tree;  // everything made in the directory
    std::string err;
    int status;
};

// Components of ".." are dropped rather than followed: "a/../../b.txt" becomes a/b.txt. With
// escaped slashes the whole of "../../x" is a single component, so it becomes the file .._.._x.
std::vector<NameCase> cases()
{
    return {
        {"parent_components_dropped", "../../up.txt", {}, {"up.txt"}, "", 0},
        {"parent_inside", "a/../../b.txt", {}, {"a/", "a/b.txt"}, "", 0},
        {"escaped_slash_cannot_climb", ".." + C_V + "/.." + C_V + "/x", {}, {".._.._x"}, "", 0},
        {"escaped_slash_in_directory", "d" + C_V + "/../e", {}, {"d_../", "d_../e"}, "", 0},
        {"absolute_name_fails", "/tmp/abs.txt", {},
         {}, ": No such file or directory\nmapame:  unable to process [/tmp/abs.txt]\n", 2},
        {"absolute_name_freshening_silent", "/tmp/abs.txt", {"-f"}, {}, "", 0},
        {"directory_entry", "dir/", {}, {"dir/"}, "mapname:  conversion of [dir/] failed\n", 2},
        // ".." names the parent, which exists: the question is asked and,
        // answered or not, a directory cannot be created as a file.
        {"only_parents", "..", {}, {}, "replace ..? [y]es, [n]o, [A]ll, [N]one, [r]ename: ", 0},
        {"only_parents_overwrite", "..", {"-o"}, {}, "\n..:  cannot create\n", 50},
        {"junk_paths", "x/y/z.c", {"-j"}, {"z.c"}, "", 0},
        {"junk_paths_absolute", "/etc/z.c", {"-j"}, {"z.c"}, "", 0},
        {"spaces", "my docs/a b.txt", {}, {"my_docs/", "my_docs/a_b.txt"}, "", 0},
        {"spaces_kept", "my docs/a b.txt", {"-s"}, {"my docs/", "my docs/a b.txt"}, "", 0},
        {"vms_version_dropped", "[dir]f.txt;3", {}, {"f.txt"}, "", 0},
        {"vms_version_kept", "[dir]f.txt;3", {"-V"}, {"f.txt;3"}, "", 0},
    };
}

TEST(NamesOnDisk, StayBelowTheCurrentDirectory)
{
    for (const NameCase& c : cases()) {
        SCOPED_TRACE(c.label);
        ExtractDir outer;
        // The run happens one level down, so a climb would show up here.
        std::string inner = outer.dir.file("inner");
        ASSERT_EQ(mkdir(inner.c_str(), 0777), 0);
        // The archive is written straight into the inner directory, which is why it appears in the
        // expected tree as inner/a.zip.
        write_file(inner + "/a.zip", archive_of({stored_entry(c.name, "x")}).build());
        RunOptions o;
        o.cwd = inner;
        std::vector<std::string> args = c.options;
        args.push_back("a.zip");
        RunResult r = run_program(OVREL_BIN, args, o);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        std::vector<std::string> expected = {"inner/", "inner/a.zip"};
        // Expected names are given relative to the inner directory, but the listing starts one
        // level above it.
        for (const auto& n : c.tree) expected.push_back("inner/" + n);
        std::sort(expected.begin(), expected.end());
        outer.archive = "";
        EXPECT_EQ(outer.tree(), expected);
    }
}

// A new name typed at the prompt has to pass the same ".." filtering as a name from the archive,
// so the file lands in the directory of the run.
TEST(NamesOnDisk, RenamedAnswerCannotClimb)
{
    ExtractDir outer;
    std::string inner = outer.dir.file("inner");
    ASSERT_EQ(mkdir(inner.c_str(), 0777), 0);
    write_file(inner + "/a.zip", archive_of({stored_entry("f.txt", "new")}).build());
    // The existing file is what makes the program ask; without it f.txt would be extracted and the
    // input never read.
    write_file(inner + "/f.txt", to_bytes("old"));
    RunOptions o;
    o.cwd = inner;
    // The first line answers the question with rename, the second gives the new name.
    o.input = "r\n../../escape.txt\n";
    RunResult r = run_program(OVREL_BIN, {"a.zip"}, o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(to_string(read_file(inner + "/escape.txt")), "new");
    EXPECT_FALSE(std::filesystem::exists(outer.dir.file("escape.txt")));
}

TEST(NamesOnDisk, UpperCaseFromCaseBlindHosts)
{
    ZipEntry dos = stored_entry("DIR/README.TXT", "dos");
    // System 0 is MS-DOS in the zip format, whose names carry no meaningful case, so this name is
    // folded to lower case unless -U is given.
    dos.made_by_system = 0;
    ZipEntry unix_host = stored_entry("Mixed.Case", "unix");
    // Trees are listed in byte order, where capitals come before small letters: "Mixed.Case"
    // precedes "dir/". Empty specs select all members.
    struct Row {
        const char* label;
        std::vector<std::string> options;
        std::vector<std::string> specs;
        std::vector<std::string> tree;
    } rows[] = {
        {"folded", {}, {}, {"Mixed.Case", "dir/", "dir/readme.txt"}},
        {"kept_with_U", {"-U"}, {}, {"DIR/", "DIR/README.TXT", "Mixed.Case"}},
        {"pattern_folded_for_dos_names", {}, {"DIR/*.TXT"}, {"dir/", "dir/readme.txt"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ExtractDir place;
        place.write(archive_of({dos, unix_host}));
        RunResult r = place.run_specs(row.options, row.specs);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(place.tree(), row.tree);
    }
}

// Support depends on the file system, so the probe is made in the very directory under test. It is
// removed again so that it cannot turn up in a later listing.
bool user_xattrs_work(const std::string& dir)
{
    std::string probe = dir + "/xattr-probe";
    write_file(probe, {});
    bool works = setxattr(probe.c_str(), "user.probe", "x", 1, 0) == 0;
    std::filesystem::remove(probe);
    return works;
}

std::string long_name_of(const std::string& path)
{
    char value[2048];
    ssize_t n = getxattr(path.c_str(), "user.LONGNAME", value, sizeof value);
    return n < 0 ? "<none: " + std::string(strerror(errno)) + ">" : std::string(value, size_t(n));
}

HOSTILE_INPUT_SUITE(RefusedNames);

// A component of more than 255 bytes is refused by the file system: the
// directory and the file are made under their 8.3 forms.
TEST(RefusedNames, ShortenedWithLongNameKept)
{
    // The directory name has 10 + 250 = 260 bytes and the file name 300 + 5 = 305, both over the
    // limit of 255.
    std::string long_dir = "Directory " + std::string(250, 'd');
    std::string long_file = std::string(300, 'F') + ".text";
    ExtractDir place;
    place.write(archive_of({stored_entry(long_dir + "/" + long_file, "long"), stored_entry("short.txt", "short")}));
    RunResult r = place.run({});
    // The blank has become an underscore before the name is shortened, so the caution and the
    // attribute both show this form. Director.ddd takes eight characters from before the
    // underscore and three from after it.
    std::string mapped_dir = "Directory_" + std::string(250, 'd');
    EXPECT_EQ(r.err, "caution:  renaming directory \"" + mapped_dir + "\" to \"Director.ddd\"\n"
                     "caution:  renaming \"" + long_file + "\" to \"FFFFFFFF.tex\"\n");
    // Names are padded to 22 characters and followed by a blank: short.txt has 9, so 13 + 1 blanks
    // follow. The 25 characters of the shortened path get just the one.
    EXPECT_EQ(r.out, " Extracting: Director.ddd/FFFFFFFF.tex \n"
                     " Extracting: short.txt" + std::string(14, ' ') + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(place.tree(), (std::vector<std::string>{"Director.ddd/", "Director.ddd/FFFFFFFF.tex", "short.txt"}));
    EXPECT_EQ(place.contents("Director.ddd/FFFFFFFF.tex"), "long");
    EXPECT_EQ(place.mtime("Director.ddd/FFFFFFFF.tex"), 733060800);

    // What needs no attributes has been checked by now, so skipping here loses only the attribute
    // checks.
    if (!user_xattrs_work(place.dir.path)) GTEST_SKIP() << "the temporary file system keeps no user attributes";
    EXPECT_EQ(long_name_of(place.dir.file("Director.ddd")), mapped_dir);
    // The attribute holds the long name of this component alone, without its directory.
    EXPECT_EQ(long_name_of(place.dir.file("Director.ddd/FFFFFFFF.tex")), long_file);
    EXPECT_EQ(long_name_of(place.dir.file("short.txt")).rfind("<none", 0), 0u);
}

// The short directory is already there, so the program uses it without having created it and must
// not label it with a long name.
TEST(RefusedNames, ExistingShortDirectoryGetsNoAttribute)
{
    // One byte over the limit. With neither dot nor underscore in it, the short form is just the
    // first eight letters.
    std::string long_dir = std::string(256, 'L');
    ExtractDir place;
    ASSERT_EQ(mkdir(place.dir.file("LLLLLLLL").c_str(), 0777), 0);
    place.write(archive_of({stored_entry(long_dir + "/f", "f")}));
    RunResult r = place.run({"-q"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(place.contents("LLLLLLLL/f"), "f");
    if (!user_xattrs_work(place.dir.path)) GTEST_SKIP() << "the temporary file system keeps no user attributes";
    EXPECT_EQ(long_name_of(place.dir.file("LLLLLLLL")).rfind("<none", 0), 0u);
}

// With -p no file is created, so a name of 300 bytes is never refused: no caution, no short name
// and nothing left in the directory.
TEST(RefusedNames, NoAttributeOnStandardOutput)
{
    ExtractDir place;
    place.write(archive_of({stored_entry(std::string(300, 'p'), "piped")}));
    RunResult r = place.run({"-p"});
    EXPECT_EQ(r.out, "piped");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(place.tree(), std::vector<std::string>{});
}

}  // namespace
