// A member whose name is empty must not take over the name of the member
// read before it: in a listing it shows no name, and extraction refuses it
// instead of overwriting the previous member's file.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/zip_builder.h"

namespace {

Bytes keep_then_unnamed()
{
    ZipArchive a;
    a.entries.push_back(stored_entry("keep.txt", "first\n"));
    a.entries.push_back(stored_entry("", "second\n"));
    return a.build();
}

TEST(EmptyMemberName, previous_name_not_reused_in_listing)
{
    TempDir dir;
    write_file(dir.file("e.zip"), keep_then_unnamed());
    RunResult r = run_program(OVREL_BIN, {"-l", dir.file("e.zip")});
    EXPECT_EQ(r.out,
              " Length    Date    Time    Name (\"^\" ==> case\n"
              " ------    ----    ----    ----   conversion)\n"
              "      6  03-25-93  12:00   keep.txt\n"
              "      7  03-25-93  12:00   \n"
              " ------                    -------\n"
              "     13                    2      \n");
    EXPECT_EQ(r.status, 0);
}

TEST(EmptyMemberName, previous_file_not_overwritten)
{
    TempDir dir;
    write_file(dir.file("e.zip"), keep_then_unnamed());
    RunOptions in_dir;
    in_dir.cwd = dir.path;
    RunResult r = run_program(OVREL_BIN, {"e.zip"}, in_dir);
    EXPECT_EQ(r.out, " Extracting: keep.txt               \n");
    EXPECT_EQ(r.err, "mapname:  conversion of [] failed\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(to_string(read_file(dir.file("keep.txt"))), "first\n");
}

}  // namespace
