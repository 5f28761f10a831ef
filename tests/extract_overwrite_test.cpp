// The overwrite decision: what -f, -u, -n and -o do with a missing, an older
// and a newer file of the member's name.
#include <gtest/gtest.h>

#include <string>

#include "extract_run.h"

namespace {

// Runs one member, f.txt, against a table of option sets and states of the file on disk, and
// checks whether it is extracted, passed over or asked about. Each row prepares the disk, runs
// with "n" waiting on standard input, and then compares output, messages and contents according to
// its outcome. A last test checks that -f leaves no directories behind.
const int64_t MEMBER_TIME = 733060800;  // 1993-03-25 12:00:00 UTC, the builder's default

// NEWER is set up with exactly the member's time, so the table pins the boundary: an equal time
// counts as newer. OLDER is two seconds less, the smallest step a DOS time can hold.
enum Existing : int { NO_FILE, OLDER, NEWER };
enum Outcome : int { EXTRACTED, PASSED_OVER, ASKED };

struct OverwriteCase {
    const char* label;
    std::vector<std::string> options;
    Existing existing;
    Outcome outcome;
};
void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.label; }

// -f drops a member with no file on disk, and both -f and -u drop one whose file is not older. -o
// only removes the question: -fo and -uo still pass over a newer file. -n wins over -o.
const OverwriteCase cases[] = {
    {"plain_no_file", {}, NO_FILE, EXTRACTED},
    {"plain_older", {}, OLDER, ASKED},
    {"plain_newer", {}, NEWER, ASKED},
    {"freshen_no_file", {"-f"}, NO_FILE, PASSED_OVER},
    {"freshen_older", {"-f"}, OLDER, ASKED},
    {"freshen_newer", {"-f"}, NEWER, PASSED_OVER},
    {"update_no_file", {"-u"}, NO_FILE, EXTRACTED},
    {"update_older", {"-u"}, OLDER, ASKED},
    {"update_newer", {"-u"}, NEWER, PASSED_OVER},
    {"never_no_file", {"-n"}, NO_FILE, EXTRACTED},
    {"never_older", {"-n"}, OLDER, PASSED_OVER},
    {"never_newer", {"-n"}, NEWER, PASSED_OVER},
    {"overwrite_no_file", {"-o"}, NO_FILE, EXTRACTED},
    {"overwrite_older", {"-o"}, OLDER, EXTRACTED},
    {"overwrite_newer", {"-o"}, NEWER, EXTRACTED},
    {"freshen_overwrite_no_file", {"-fo"}, NO_FILE, PASSED_OVER},
    {"freshen_overwrite_older", {"-fo"}, OLDER, EXTRACTED},
    {"freshen_overwrite_newer", {"-fo"}, NEWER, PASSED_OVER},
    {"update_overwrite_no_file", {"-uo"}, NO_FILE, EXTRACTED},
    {"update_overwrite_older", {"-uo"}, OLDER, EXTRACTED},
    {"update_overwrite_newer", {"-uo"}, NEWER, PASSED_OVER},
    {"update_never_older", {"-un"}, OLDER, PASSED_OVER},
    {"never_beats_overwrite", {"-no"}, OLDER, PASSED_OVER},
};

class Overwrite : public testing::TestWithParam<OverwriteCase> {};

TEST_P(Overwrite, Decides)
{
    const OverwriteCase& c = GetParam();
    ExtractDir place;
    place.write(archive_of({stored_entry("f.txt", "from the archive\n")}));
    if (c.existing != NO_FILE) {
        write_file(place.dir.file("f.txt"), to_bytes("on disk\n"));
        // Set after the write, which would otherwise leave the current time on the file.
        place.set_mtime("f.txt", c.existing == OLDER ? MEMBER_TIME - 2 : MEMBER_TIME);
    }
    // A question is answered "n", which passes the member over.
    RunResult r = place.run(c.options, "n\n");
    EXPECT_EQ(r.status, 0);

    std::string caution = c.label == std::string("never_beats_overwrite")
                              ? "caution:  both -n and -o specified; ignoring -o\n"
                              : "";
    switch (c.outcome) {
    case EXTRACTED:
        EXPECT_EQ(r.out, " Extracting: f.txt                  \n");
        EXPECT_EQ(r.err, caution);
        EXPECT_EQ(place.contents("f.txt"), "from the archive\n");
        EXPECT_EQ(place.mtime("f.txt"), MEMBER_TIME);
        break;
    case PASSED_OVER:
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, caution);
        // The tree must be empty even though the archive was written to the same place, so tree()
        // does not count a.zip.
        if (c.existing == NO_FILE) {
            EXPECT_EQ(place.tree(), std::vector<std::string>{});
        } else {
            EXPECT_EQ(place.contents("f.txt"), "on disk\n");
        }
        break;
    case ASKED:
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, caution + "replace f.txt? [y]es, [n]o, [A]ll, [N]one, [r]ename: ");
        EXPECT_EQ(place.contents("f.txt"), "on disk\n");
        break;
    }
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Overwrite, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(FreshenDirectories, NeverCreated)
{
    ExtractDir place;
    place.write(archive_of({stored_entry("new/dir/f.txt", "x")}));
    // The member is dropped for want of an existing file before its path is made, so not even new/
    // may appear.
    RunResult r = place.run({"-f"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(place.tree(), std::vector<std::string>{});
}

}  // namespace
