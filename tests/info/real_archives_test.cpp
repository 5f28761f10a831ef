// The archives made long ago by other archivers report without an error in
// every mode, with each member's method, sizes and date as they were made.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "support/hostile_suite.h"
#include "support/local_members.h"
#include "support/run_program.h"

namespace {

// Runs quovane on existing archives that hold shrunk, reduced and imploded members. Each archive
// is listed once with -l and a filespec, where the full text is compared, and then once per mode
// without a filespec, where just an empty standard error and status 0 are required.
struct RealArchive {
    const char* file;
    std::string long_lines;  // the lines after the archive line
};

HOSTILE_INPUT_SUITE(RealArchives);

TEST(RealArchives, ReportWithoutError)
{
    REQUIRE_FIXTURES();
    // The year column counts from 1900, so 112 stands for 2012. The first size is the uncompressed
    // one. The method column carries its parameter: "re:3" is reducing with factor 3, "i8:3"
    // imploding with an 8K dictionary and three trees.
    const RealArchive archives[] = {
        {"SHRUNK.ZIP",
         "arc,,rw,    1.1 dos      76 t-      66 shrk 27-Feb-112 12:54 TEST1.XML\n"
         "arc,,rw,    1.1 dos      81 t-      76 shrk 27-Feb-112 12:54 TEST2.XML\n"},
        {"Zip.reduce1.zip",
         "arc,,rw,    1.0 dos   15498 t-    5391 shrk  1-Aug-122 19:23 TECT.TXT\n"
         "arc,,rw,    1.0 dos   45056 b-   22064 re:1  1-Aug-122 19:23 TEST.EXE\n"
         "arc,,rw,    1.0 dos   40372 b-   39261 re:1  1-Aug-122 19:23 TEST.JPG\n"},
        {"Zip.reduce3.zip",
         "arc,,rw,    1.0 dos   15498 t-    5391 shrk  1-Aug-122 19:23 TECT.TXT\n"
         "arc,,rw,    1.0 dos   45056 b-   21423 re:3  1-Aug-122 19:23 TEST.EXE\n"
         "arc,,rw,    1.0 dos   40372 b-   39252 re:3  1-Aug-122 19:23 TEST.JPG\n"},
        {"imploding-4Kdict-2trees.zip", "arc,,rw,    1.1 dos     818 t-     555 i4:2  2-Sep-106 22:42 HEADER.TXT\n"},
        {"imploding-8Kdict-3trees.zip", "arc,,rw,    1.1 dos   11560 t-    4131 i8:3 26-Feb-105 15:18 LICENSE.TXT\n"},
    };
    for (const RealArchive& a : archives) {
        const std::string path = std::string(FIXTURES_DIR) + "/" + a.file;
        struct stat st;
        // A missing archive is a failure of its own, and the loop goes on to check the remaining
        // ones.
        if (stat(path.c_str(), &st) != 0) {
            ADD_FAILURE() << "missing " << path;
            continue;
        }
        // Passing "*" selects all members and leaves out the archive line, so the output is the
        // member lines alone.
        RunResult lines = run_program(QUOVANE_BIN, {"-l", path, "*"});
        EXPECT_EQ(lines.out, a.long_lines) << a.file;
        EXPECT_EQ(lines.err, "") << a.file;
        EXPECT_EQ(lines.status, 0) << a.file;
        for (const char* mode : {"-1", "-l", "-v"}) {
            RunResult r = run_program(QUOVANE_BIN, {mode, path});
            EXPECT_EQ(r.err, "") << a.file << " " << mode;
            EXPECT_EQ(r.status, 0) << a.file << " " << mode;
        }
    }
}

}  // namespace
