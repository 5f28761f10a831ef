// ovrel -l and -v: the two table formats, headings, case marker, quiet
// levels, method labels and date fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/zip_builder.h"

namespace {

// The heading explains the "^" mark only when names may be lower-cased; with -U the variants
// without that legend are expected instead. Column widths and blanks are part of each comparison.
const std::string SHORT_HEADING =
    " Length    Date    Time    Name (\"^\" ==> case\n"
    " ------    ----    ----    ----   conversion)\n";
const std::string SHORT_HEADING_KEEP_CASE =
    " Length    Date    Time    Name\n"
    " ------    ----    ----    ----\n";
// The verbose table adds method, compressed size, ratio and CRC to the columns of the short one.
const std::string VERBOSE_HEADING =
    " Length  Method   Size  Ratio   Date    Time   CRC-32     Name (\"^\" ==> case\n"
    " ------  ------   ----  -----   ----    ----   ------     ----   conversion)\n";
const std::string VERBOSE_HEADING_KEEP_CASE =
    " Length  Method   Size  Ratio   Date    Time   CRC-32     Name\n"
    " ------  ------   ----  -----   ----    ----   ------     ----\n";

// Writes the archive into its own folder, which has to exist until the program has ended, and
// passes the options before the archive's path.
RunResult list_archive(const ZipArchive& archive, const std::vector<std::string>& flags)
{
    TempDir dir;
    write_file(dir.file("t.zip"), archive.build());
    std::vector<std::string> args = flags;
    args.push_back(dir.file("t.zip"));
    return run_program(OVREL_BIN, args);
}

// A Unix member with mixed case and a comment, and an MS-DOS member whose
// name is lower-cased.
ZipArchive two_hosts()
{
    // The headers are what is listed, so the CRCs and, for the second member, the sizes are free
    // inventions that do not match the stored data. The CRC 0x0badcafe starts with a zero to show
    // that eight digits are printed.
    ZipArchive a;
    ZipEntry unix_member = stored_entry("Docs/ReadMe.TXT", "hello, world\n");
    unix_member.crc32 = 0x0badcafe;
    // The line break is CR LF on purpose: the verbose listing is expected to print it as a plain
    // newline.
    unix_member.comment = to_bytes("first line\r\nsecond");
    unix_member.central_extra = to_bytes("UT\x05\x00\x01\x00\x00\x00\x00");
    ZipEntry dos_member = stored_entry("README.TXT", "");
    // System 0 is MS-DOS, the host whose names are lower-cased and marked with "^" unless -U is
    // given. The other member keeps its mixed case either way.
    dos_member.made_by_system = 0;
    dos_member.method = 1;
    dos_member.uncompressed_size = 2000;
    dos_member.compressed_size = 700;
    dos_member.crc32 = 0x12345678;
    dos_member.mod_date = dos_date(1991, 12, 24);
    dos_member.mod_time = dos_time(9, 5, 0);
    a.entries = {unix_member, dos_member};
    return a;
}

// Each row pairs a set of options with the complete expected output, put together from the blocks
// in the test below.
struct FormatCase {
    const char* label;
    std::vector<std::string> flags;
    std::string out;
};

TEST(ListingFormat, BothFormatsAndTheirOptions)
{
    const std::string short_lines =
        "     13  03-25-93  12:00   Docs/ReadMe.TXT\n"
        "   2000  12-24-91  09:05  ^readme.txt\n";
    // The totals give the sum of the lengths, 13 + 2000 = 2013, and the number of members.
    const std::string short_totals =
        " ------                    -------\n"
        "   2013                    2      \n";
    // A comment follows its member's line in the verbose format only. The ratio is the share
    // saved: (2000 - 700) / 2000 is 65%, and a stored member saves 0%.
    const std::string verbose_lines =
        "     13  Stored      13   0%  03-25-93  12:00  0badcafe   Docs/ReadMe.TXT\n"
        "first line\n"
        "second\n"
        "   2000  Shrunk     700  65%  12-24-91  09:05  12345678  ^readme.txt\n";
    // The total ratio is worked out from the sums and is not an average of the lines: (2013 - 713)
    // / 2013 is 64.6%, rounded to 65%.
    const std::string verbose_totals =
        " ------          ------  ---                              -------\n"
        "   2013             713  65%                              2      \n";
    // With -U a blank takes the place of the "^", so the names still start in the same column.
    const std::string keep_case_short =
        "     13  03-25-93  12:00   Docs/ReadMe.TXT\n"
        "   2000  12-24-91  09:05   README.TXT\n";
    const std::string keep_case_verbose =
        "     13  Stored      13   0%  03-25-93  12:00  0badcafe   Docs/ReadMe.TXT\n"
        "first line\n"
        "second\n"
        "   2000  Shrunk     700  65%  12-24-91  09:05  12345678   README.TXT\n";

    // Doubling l, or adding v to it, gives the verbose table. One q changes nothing here; two
    // remove the heading and the totals but keep the member lines, and in the verbose format the
    // comments too.
    const FormatCase cases[] = {
        {"short", {"-l"}, SHORT_HEADING + short_lines + short_totals},
        {"verbose", {"-v"}, VERBOSE_HEADING + verbose_lines + verbose_totals},
        {"double_l_is_verbose", {"-ll"}, VERBOSE_HEADING + verbose_lines + verbose_totals},
        {"lv_is_verbose", {"-lv"}, VERBOSE_HEADING + verbose_lines + verbose_totals},
        {"keep_case_short", {"-lU"}, SHORT_HEADING_KEEP_CASE + keep_case_short + short_totals},
        {"keep_case_verbose", {"-v", "-U"}, VERBOSE_HEADING_KEEP_CASE + keep_case_verbose + verbose_totals},
        {"quiet_keeps_heading", {"-lq"}, SHORT_HEADING + short_lines + short_totals},
        {"quieter_lines_only", {"-lqq"}, short_lines},
        {"quieter_verbose_lines_only", {"-vqq"}, verbose_lines},
    };
    const ZipArchive archive = two_hosts();
    for (const FormatCase& c : cases) {
        RunResult r = list_archive(archive, c.flags);
        EXPECT_EQ(r.out, c.out) << c.label;
        EXPECT_EQ(r.err, "") << c.label;
        EXPECT_EQ(r.status, 0) << c.label;
    }
}

// An archive without members still gets its heading and totals. The ratio of nothing must come out
// as 0% and not fail on a division by zero.
TEST(ListingFormat, EmptyArchive)
{
    ZipArchive empty;
    RunResult s = list_archive(empty, {"-l"});
    EXPECT_EQ(s.out, SHORT_HEADING +
                         " ------                    -------\n"
                         "      0                    0      \n");
    EXPECT_EQ(s.status, 0);
    RunResult v = list_archive(empty, {"-v"});
    EXPECT_EQ(v.out, VERBOSE_HEADING +
                         " ------          ------  ---                              -------\n"
                         "      0               0   0%                              0      \n");
    EXPECT_EQ(v.status, 0);
}

TEST(ListingFormat, MethodLabels)
{
    // Known labels are padded to seven characters, as the blanks in "Token  " show. Unknown
    // methods print at least three digits, so 9 becomes "Unk:009"; 65535 makes the label two
    // characters longer and pushes the rest of its line to the right.
    struct Row {
        uint16_t method;
        const char* label;
    } rows[] = {{0, "Stored "}, {1, "Shrunk "}, {2, "Reduce1"}, {3, "Reduce2"}, {4, "Reduce3"},
                {5, "Reduce4"}, {6, "Implode"}, {7, "Token  "}, {8, "Deflate"}, {9, "Unk:009"},
                {12, "Unk:012"}, {300, "Unk:300"}, {65535, "Unk:65535"}};
    ZipArchive a;
    // The expected text grows in the same loop as the archive, so both have the same members in
    // the same order. A new row also needs the count of 13 in the totals line raised.
    std::string expected = VERBOSE_HEADING_KEEP_CASE;
    for (const Row& row : rows) {
        const std::string member = std::string("m").append(std::to_string(row.method));
        ZipEntry e = stored_entry(member, "");
        e.method = row.method;
        e.crc32 = 0;
        a.entries.push_back(e);
        expected += std::string("      0  ") + row.label + "      0   0%  03-25-93  12:00  00000000   " + member + "\n";
    }
    expected += " ------          ------  ---                              -------\n"
                "      0               0   0%                              13     \n";
    RunResult r = list_archive(a, {"-vU"});
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);
}

TEST(ListingFormat, DateAndTimeFields)
{
    // The year is printed with its last two digits only: 2000 gives 00 and 2107 gives 07. Month,
    // day, hour and minute are taken from their bit fields unchecked, so the last row shows month
    // 15, day 0 and 31:63 in the year 1980 + 1. Seconds are never printed.
    struct Row {
        const char* label;
        uint16_t date, time;
        const char* shown;
    } rows[] = {
        {"ordinary", dos_date(1993, 3, 25), dos_time(12, 0, 0), "03-25-93  12:00"},
        {"year_2000", dos_date(2000, 1, 2), dos_time(0, 0, 58), "01-02-00  00:00"},
        {"last_year", dos_date(2107, 12, 31), dos_time(23, 59, 59), "12-31-07  23:59"},
        {"month_zero", uint16_t((20 << 9) | (0 << 5) | 5), 0, "00-05-00  00:00"},
        {"fields_unchecked", uint16_t((1 << 9) | (15 << 5) | 0), uint16_t((31 << 11) | (63 << 5)),
         "15-00-81  31:63"},
    };
    ZipArchive a;
    std::string expected = SHORT_HEADING_KEEP_CASE;
    for (const Row& row : rows) {
        // The row's label serves as the member's name, so a mismatch in the output points to its
        // case.
        ZipEntry e = stored_entry(row.label, "");
        e.mod_date = row.date;
        e.mod_time = row.time;
        a.entries.push_back(e);
        expected += std::string("      0  ") + row.shown + "   " + row.label + "\n";
    }
    expected += " ------                    -------\n"
                "      0                    5      \n";
    RunResult r = list_archive(a, {"-lU"});
    EXPECT_EQ(r.out, expected);
}

TEST(ListingFormat, EncryptedMemberShowsSizeWithoutHeader)
{
    ZipArchive a;
    ZipEntry secret = stored_entry("secret.txt", "");
    // Flag bit 0 marks the member as encrypted. Its data begins with a 12-byte encryption header,
    // which the listing takes off the size: 512 - 12 = 500, and so a ratio of 50%.
    secret.flags = 1;
    secret.uncompressed_size = 1000;
    secret.compressed_size = 512;
    secret.crc32 = 0xdeadbeef;
    ZipEntry plain = stored_entry("plain.txt", "");
    // An unencrypted member beside it must keep its full size of 100. The totals use the reduced
    // value as well: 500 + 100 = 600, and (1100 - 600) / 1100 is 45%.
    plain.uncompressed_size = 100;
    plain.compressed_size = 100;
    plain.crc32 = 0x00000001;
    a.entries = {secret, plain};
    RunResult r = list_archive(a, {"-v"});
    EXPECT_EQ(r.out, VERBOSE_HEADING +
                         "   1000  Stored     500  50%  03-25-93  12:00  deadbeef   secret.txt\n"
                         "    100  Stored     100   0%  03-25-93  12:00  00000001   plain.txt\n"
                         " ------          ------  ---                              -------\n"
                         "   1100             600  45%                              2      \n");
    EXPECT_EQ(r.status, 0);
}

// Members from the fixture archives, made on MS-DOS by other archivers.
TEST(ListingFormat, RealArchive)
{
    const std::string path = std::string(FIXTURES_DIR) + "/Zip.reduce1.zip";
    // An empty result is taken to mean that the fixture is absent, and the test is then skipped,
    // not failed.
    if (read_file(path).empty()) GTEST_SKIP() << "fixtures not present";
    RunResult r = run_program(OVREL_BIN, {"-v", path});
    // Ratios are rounded to the nearest percent: the last member saves 1111 of 40372 bytes, 2.75%,
    // and shows 3%. The total of 100926 has six digits and still fits its column.
    EXPECT_EQ(r.out, VERBOSE_HEADING +
                         "  15498  Shrunk    5391  65%  08-01-22  19:23  9bd160fa  ^tect.txt\n"
                         "  45056  Reduce1  22064  51%  08-01-22  19:23  cfb109c8  ^test.exe\n"
                         "  40372  Reduce1  39261   3%  08-01-22  19:23  088814e3  ^test.jpg\n"
                         " ------          ------  ---                              -------\n"
                         " 100926           66716  34%                              3      \n");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
