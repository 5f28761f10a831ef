// The line that ends a test run (-t with one -q), and the skipped count.
#include <gtest/gtest.h>

#include <string>

#include "extract_run.h"

namespace {

// Checks the closing lines of a test run against a table of small archives, options and filespecs.
// The two helpers make the members that are not simply good: this one claims method 8, which the
// extractor skips, so its contents play no part, and the other carries a false CRC. Variants
// builds a fresh archive for each row and compares standard output and the exit status.
ZipEntry deflated(const std::string& name)
{
    ZipEntry e = stored_entry(name, "never read");
    e.method = 8;
    return e;
}

ZipEntry bad(const std::string& name)
{
    ZipEntry e = stored_entry(name, "data");
    // Differs from the real CRC of "data", adf3f363, which the expected message shows next to this
    // value.
    e.crc32 = 0x12345678;
    return e;
}

struct SummaryCase {
    const char* label;
    std::vector<ZipEntry> entries;
    std::vector<std::string> options;
    std::vector<std::string> specs;
    // Standard output only; what a case writes to standard error is not compared.
    std::string out;
    int status;
};

std::vector<SummaryCase> cases()
{
    ZipEntry a = stored_entry("a.txt", "a"), b = stored_entry("b.txt", "b");
    // The count of files appears when a filespec was given or a member was skipped: two good
    // members give no count, but selecting both with "*.txt" gives "2 files". An error replaces
    // that line, and a second -q removes the summary altogether while the status still reports the
    // skip.
    return {
        {"all_good", {a, b}, {"-tq"}, {}, "No errors detected in a.zip.\n", 0},
        {"one_file_selected", {a, b}, {"-tq"}, {"a.txt"}, "No errors detected in a.zip for the 1 file tested.\n", 0},
        {"files_selected", {a, b}, {"-tq"}, {"*.txt"}, "No errors detected in a.zip for the 2 files tested.\n", 0},
        {"zero_entries", {}, {"-tq"}, {}, "Caution:  zero files tested in a.zip.\n", 0},
        // The filespec is named on standard error and makes the status a warning.
        {"nothing_matched", {a, b}, {"-tq"}, {"z*"}, "Caution:  zero files tested in a.zip.\n", 1},
        {"an_error", {a, bad("c.txt")}, {"-tq"}, {},
         "c.txt                 :  Bad CRC adf3f363  (should be 12345678)\n"
         "At least one error was detected in a.zip.\n",
         1},
        {"one_skipped", {a, deflated("d.bin")}, {"-tq"}, {},
         "No errors detected in a.zip for the 1 file tested.\n"
         "1 file skipped because of unsupported compression or encoding.\n",
         1},
        {"two_skipped", {deflated("d.bin"), a, deflated("e.bin")}, {"-tq"}, {},
         "No errors detected in a.zip for the 1 file tested.\n"
         "2 files skipped because of unsupported compression or encoding.\n",
         1},
        {"only_skipped", {deflated("d.bin")}, {"-tq"}, {},
         "Caution:  zero files tested in a.zip.\n"
         "1 file skipped because of unsupported compression or encoding.\n",
         1},
        {"plain_test_has_none", {a}, {"-t"}, {}, "  Testing: a.txt                   OK\n", 0},
        {"quieter_has_none", {a, deflated("d.bin")}, {"-tqq"}, {}, "", 1},
        {"not_when_extracting", {a}, {"-q"}, {}, "", 0},
    };
}

TEST(TestSummary, Variants)
{
    for (const SummaryCase& c : cases()) {
        SCOPED_TRACE(c.label);
        ExtractDir place;
        place.write(archive_of(c.entries));
        RunResult r = place.run_specs(c.options, c.specs);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
    }
}

}  // namespace
