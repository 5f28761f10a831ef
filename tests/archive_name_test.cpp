// How ovrel turns the typed archive name into the file it opens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/run_program.h"
#include "support/zip_builder.h"

namespace {

// Places files and folders in a temporary folder, runs the listing there with a typed name, and
// tells from the output which file was opened. The member's name carries that answer: archives
// that could be confused hold differently named members. The failure tests compare the message and
// status instead, which separate a name not found, a name too long and a file that cannot be
// opened.
Bytes small_archive(const std::string& member)
{
    ZipArchive a;
    a.entries.push_back(stored_entry(member, "contents\n"));
    return a.build();
}

class ArchiveName : public ::testing::Test {
protected:
    TempDir dir;

    RunResult list(const std::string& typed)
    {
        // Running inside the temporary folder lets the tests type bare names, and keeps its path
        // out of the expected messages.
        RunOptions o;
        o.cwd = dir.path;
        return run_program(OVREL_BIN, {"-l", typed}, o);
    }
};

TEST_F(ArchiveName, SuffixAddedWhenTheNameIsMissing)
{
    write_file(dir.file("x.zip"), small_archive("from_x_zip"));
    RunResult r = list("x");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("from_x_zip"), std::string::npos);
}

TEST_F(ArchiveName, SuffixAddedWhenTheNameIsAFolder)
{
    ASSERT_EQ(mkdir(dir.file("x").c_str(), 0755), 0);
    write_file(dir.file("x.zip"), small_archive("from_x_zip"));
    RunResult r = list("x");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("from_x_zip"), std::string::npos);
}

TEST_F(ArchiveName, ExistingFileUsedWhateverItsExtension)
{
    // Both candidates exist, so only the member's name shows that the exact name wins over the one
    // with the suffix.
    write_file(dir.file("x"), small_archive("from_plain_x"));
    write_file(dir.file("x.zip"), small_archive("from_x_zip"));
    RunResult r = list("x");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("from_plain_x"), std::string::npos);
}

struct MissingCase {
    const char* name;
    std::string typed;
    bool make_folder;
    std::string named;  // as the message names it
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

// ArchiveName already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MissingArchive : public ArchiveName, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingArchive, MessageNamesTheLastTry)
{
    const MissingCase& c = GetParam();
    // With the folder present the typed name exists but is no archive, so the message must still
    // name the suffixed try.
    if (c.make_folder) {
        ASSERT_EQ(mkdir(dir.file(c.typed).c_str(), 0755), 0);
    }
    RunResult r = list(c.typed);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error:  can't find zipfile [ " + c.named + " ]\n");
    EXPECT_EQ(r.status, 9);
}

// The longest name has 1023 characters and the message shows all 1027 with the suffix, so nothing
// is cut. One character more is refused in NameTooLongIsRefused.
INSTANTIATE_TEST_SUITE_P(Cases, MissingArchive,
                         ::testing::Values(MissingCase{"neither_exists", "x", false, "x.zip"},
                                           MissingCase{"suffix_added_only_once", "data.zip", false, "data.zip.zip"},
                                           MissingCase{"folder_without_archive", "x", true, "x.zip"},
                                           MissingCase{"longest_name_that_fits", std::string(1023, 'n'), false,
                                                       std::string(1023, 'n') + ".zip"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A name that would not fit with its suffix is refused rather than cut, so
// that a cut name can never open some other file.
TEST_F(ArchiveName, NameTooLongIsRefused)
{
    // 1024 is the first length refused, just past the 1023 accepted above; the others lie further
    // beyond the limit.
    for (size_t length : {size_t(1024), size_t(1028), size_t(5000)}) {
        RunResult r = list(std::string(length, 'n'));
        EXPECT_EQ(r.out, "") << length;
        EXPECT_EQ(r.err, "error:  zipfile name too long\n") << length;
        EXPECT_EQ(r.status, 10) << length;
    }
}

// The name with its suffix can be a folder too: it is found, but it cannot be
// opened as an archive.
TEST_F(ArchiveName, FolderWithTheSuffixIsNotOpened)
{
    ASSERT_EQ(mkdir(dir.file("x").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("x.zip").c_str(), 0755), 0);
    RunResult r = list("x");
    EXPECT_EQ(r.out, "");
    // Status 9 is shared with the missing archive, so the wording alone tells the two apart.
    EXPECT_EQ(r.err, "error:  can't open zipfile [ x.zip ]\n");
    EXPECT_EQ(r.status, 9);
}

// The file exists, so no suffix is added: the message names locked.zip, not locked.zip.zip.
TEST_F(ArchiveName, UnreadableArchive)
{
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    write_file(dir.file("locked.zip"), small_archive("m"));
    ASSERT_EQ(chmod(dir.file("locked.zip").c_str(), 0), 0);
    RunResult r = list("locked.zip");
    EXPECT_EQ(r.err, "error:  can't open zipfile [ locked.zip ]\n");
    EXPECT_EQ(r.status, 9);
}

}  // namespace
