// ovrel -v: the saving ratio of each member and of the totals, and sizes
// beyond the signed 32-bit range.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/zip_builder.h"

namespace {

// Runs the program's verbose listing on small generated archives and compares the printed text
// byte for byte. The tables give header sizes and the expected figures as strings; sized_entry
// turns the sizes into members, list_verbose writes the archive and runs the program, and
// member_line and totals_line build the expected rows. Sizes exist only in header fields, so
// members of several gigabytes cost no disk space. The expected ratios are fixed by hand, not
// computed, so a changed rounding rule shows up as a failure.
const std::string VERBOSE_HEADING =
    " Length  Method   Size  Ratio   Date    Time   CRC-32     Name\n"
    " ------  ------   ----  -----   ----    ----   ------     ----\n";
const std::string VERBOSE_RULE = " ------          ------  ---                              -------\n";

// The entry is built with empty contents and then has its size fields overwritten, so the sizes
// need not agree with any data. The CRC is set to 0 to match the fixed 00000000 in member_line.
ZipEntry sized_entry(uint32_t size, uint32_t csize, uint16_t flags = 0)
{
    ZipEntry e = stored_entry("f", "");
    e.uncompressed_size = size;
    e.compressed_size = csize;
    e.flags = flags;
    e.crc32 = 0;
    return e;
}

RunResult list_verbose(const std::vector<ZipEntry>& entries)
{
    ZipArchive a;
    a.entries = entries;
    TempDir dir;
    write_file(dir.file("t.zip"), a.build());
    return run_program(OVREL_BIN, {"-vU", dir.file("t.zip")});
}

// The widths are minimums: a ten-digit size or a ratio such as -299999899% pushes the rest of the
// line to the right and is not cut.
std::string member_line(const char* size, const char* csize, const char* ratio)
{
    char line[128];
    snprintf(line, sizeof line, "%7s  Stored %7s %4s  03-25-93  12:00  00000000   f\n", size, csize, ratio);
    return line;
}

// The count is left-justified in seven columns, so a count of 1 is followed by six blanks that
// belong to the expected output.
std::string totals_line(const char* size, const char* csize, const char* ratio, int count)
{
    char line[128];
    snprintf(line, sizeof line, "%7s         %7s %4s                              %-7d\n", size, csize, ratio, count);
    return VERBOSE_RULE + line;
}

struct RatioCase {
    const char* label;
    uint32_t size, csize;
    uint16_t flags;
    const char* shown_size;
    // Kept apart from csize because the two can differ: an encrypted member of 512 bytes is shown
    // as 500, without its 12-byte header.
    const char* shown_csize;
    const char* ratio;
};

// One member per archive, so that the totals repeat the member's figures.
TEST(ListingRatio, SingleMember)
{
    // The expected values fit tenths of a percent plus 5, divided by ten and truncated toward
    // zero. For 1000 and 333 that is 667 + 5 = 672, shown as 67%; for 100 and 110 it is -100 + 5 =
    // -95, shown as -9% and not -10%.
    const RatioCase cases[] = {
        {"stored", 1000, 1000, 0, "1000", "1000", "0%"},
        {"small_size_formula", 1000, 333, 0, "1000", "333", "67%"},
        {"large_size_formula", 3000000, 1000000, 0, "3000000", "1000000", "67%"},
        {"grown_member_negative", 100, 110, 0, "100", "110", "-9%"},
        {"empty_member", 0, 0, 0, "0", "0", "0%"},
        {"empty_member_with_data", 0, 2, 0, "0", "2", "0%"},
        {"all_saved", 5000, 0, 0, "5000", "0", "100%"},
        {"encrypted_less_header", 1000, 512, 1, "1000", "500", "50%"},
        {"size_above_signed_range", 3000000000u, 1000000000u, 0, "3000000000", "1000000000", "67%"},
        {"largest_size", 4294967295u, 0, 0, "4294967295", "0", "100%"},
        {"compressed_above_signed_range", 1000, 3000000000u, 0, "1000", "3000000000", "-299999899%"},
    };
    for (const RatioCase& c : cases) {
        RunResult r = list_verbose({sized_entry(c.size, c.csize, c.flags)});
        EXPECT_EQ(r.out, VERBOSE_HEADING + member_line(c.shown_size, c.shown_csize, c.ratio) +
                             totals_line(c.shown_size, c.shown_csize, c.ratio, 1))
            << c.label;
        EXPECT_EQ(r.status, 0) << c.label;
    }
}

TEST(ListingRatio, TotalsOfSeveralMembers)
{
    struct Case {
        const char* label;
        std::vector<ZipEntry> entries;
        std::string totals;
    } cases[] = {
        {"grown_totals_negative", {sized_entry(60, 70), sized_entry(40, 40)}, totals_line("100", "110", "-9%", 2)},
        {"totals_large_formula",
         {sized_entry(3000000, 1000000), sized_entry(3000000, 1000000)},
         totals_line("6000000", "2000000", "67%", 2)},
        // Below the large-size limit the product by 1000 leaves 32 bits.
        {"totals_product_beyond_32_bits",
         {sized_entry(2000000, 0), sized_entry(1999999, 999999)},
         totals_line("3999999", "999999", "75%", 2)},
        {"totals_above_signed_range",
         {sized_entry(3000000000u, 1000000000u), sized_entry(1000000000u, 1000000000u)},
         totals_line("4000000000", "2000000000", "50%", 2)},
    };
    for (const Case& c : cases) {
        RunResult r = list_verbose(c.entries);
        // Guards the subtraction below: with shorter output the unsigned difference would wrap and
        // substr would throw.
        ASSERT_GE(r.out.size(), c.totals.size()) << c.label;
        EXPECT_EQ(r.out.substr(r.out.size() - c.totals.size()), c.totals) << c.label;
    }
}

// An encrypted member whose stored size is smaller than its encryption
// header shows a negative size; the unsigned totals still add up.
TEST(ListingRatio, encrypted_size_below_header)
{
    // 5 - 12 gives -7, and -7 + 100 gives the total of 93. The first ratio is (10 + 7) / 10 =
    // 170%, the total (110 - 93) / 110 = 15%.
    RunResult r = list_verbose({sized_entry(10, 5, 1), sized_entry(100, 100)});
    EXPECT_EQ(r.out, VERBOSE_HEADING + member_line("10", "-7", "170%") + member_line("100", "100", "0%") +
                         totals_line("110", "93", "15%", 2));
}

}  // namespace
