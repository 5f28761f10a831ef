// quovane -l: the long line of an entry. Attribute columns of every host
// form, the text and extra letters, method abbreviations, dates and sizes.
#include <gtest/gtest.h>

#include <string>

#include "quovane_run.h"

namespace {

// The long line of a one-entry archive. A filespec keeps the archive line
// out of the output, so that only the entry's line is left.
RunResult long_line_of(const ZipEntry& entry)
{
    // The filespec goes behind the archive's name on the command line; "*" selects the entry
    // whatever it is called, even with a slash or a blank in its name.
    ZipArchive a;
    a.entries = {entry};
    return run_quovane_on(a, {"-l"}, {"*"});
}

// The baseline entry that most tests here start from: they change the fields under test and leave
// the rest, so a difference in the printed line can only come from those fields. Date and time are
// set here because the expected lines spell them out as "25-Mar-93 12:00".
ZipEntry entry_named_f()
{
    ZipEntry e = stored_entry("f", "");
    e.mod_date = dos_date(1993, 3, 25);
    e.mod_time = dos_time(12, 0, 0);
    return e;
}

// Begins with the blank before the uncompressed size. Both sizes are right-aligned in seven
// columns behind a separating blank, which makes seven blanks and a "0" here. "b-" stands for a
// binary entry without an extra field or extended header.
const std::string REST_OF_LINE = "       0 b-       0 stor 25-Mar-93 12:00 f\n";

// One row sets the "made by" pair and the external attributes. The version is given in tenths, so
// 20 is printed as "2.0" and 123 as "12.3".
struct ColumnCase {
    const char* name;
    uint8_t system;
    uint8_t version;
    uint32_t external_attributes;
    std::string column_and_host;  // the line up to the uncompressed size
};

// Compares the whole line, so the padding between the columns is tested along with the letters.
TEST(LongLine, AttributeColumns)
{
    // For Unix the upper 16 bits are the file mode: 0x81A4 is octal 100644, a regular file with
    // rw-r--r--. For FAT and HPFS only the low byte counts: 0x01 rdo, 0x02 hid, 0x04 sys, 0x20
    // arc, so 0x1A shows just "hid". VMS takes the nine permission bits, where write gives both W
    // and D: 0x01FA is octal 772 and ends in "WD". The version starts behind twelve columns: text
    // of eleven characters keeps it, text of twelve or more replaces it with blanks.
    const ColumnCase cases[] = {
        {"unix_regular", 3, 20, 0x81A40000, "-rw-r--r--  2.0 unx"},
        {"unix_directory", 3, 20, 0x41ED0000, "drwxr-xr-x  2.0 unx"},
        {"unix_setuid", 3, 20, 0x89ED0000, "-rwsr-xr-x  2.0 unx"},
        {"unix_setuid_no_execute", 3, 20, 0x89A40000, "-rwSr--r--  2.0 unx"},
        {"unix_setgid", 3, 20, 0x85ED0000, "-rwxr-sr-x  2.0 unx"},
        {"unix_setgid_no_execute", 3, 20, 0x85A40000, "-rw-r-lr--  2.0 unx"},
        {"unix_sticky", 3, 20, 0x43FF0000, "drwxrwxrwt  2.0 unx"},
        {"unix_sticky_no_execute", 3, 20, 0x43FE0000, "drwxrwxrwT  2.0 unx"},
        {"unix_fifo", 3, 20, 0x11B60000, "prw-rw-rw-  2.0 unx"},
        {"unix_char_device", 3, 20, 0x21B60000, "crw-rw-rw-  2.0 unx"},
        {"unix_block_device", 3, 20, 0x61B00000, "brw-rw----  2.0 unx"},
        {"unix_link", 3, 20, 0xA1FF0000, "lrwxrwxrwx  2.0 unx"},
        {"unix_socket", 3, 20, 0xC1ED0000, "srwxr-xr-x  2.0 unx"},
        {"unix_no_type", 3, 20, 0x01A40000, "?rw-r--r--  2.0 unx"},
        {"unix_type_e000", 3, 20, 0xE0000000, "?---------  2.0 unx"},
        {"unix_ignores_low_byte", 3, 20, 0x81A40021, "-rw-r--r--  2.0 unx"},
        {"fat_archive", 0, 20, 0x00000020, "arc,,rw,    2.0 dos"},
        {"fat_all_four", 0, 20, 0x00000027, "arc,hid,rdo,sys dos"},
        {"fat_none", 0, 20, 0x00000000, ",,rw,       2.0 dos"},
        {"fat_label_and_directory_not_shown", 0, 20, 0x0000001A, ",hid,rw,    2.0 dos"},
        {"fat_twelve_characters", 0, 20, 0x00000023, "arc,hid,rdo,    dos"},
        {"fat_fourteen_characters", 0, 20, 0x00000026, "arc,hid,rw,sys  dos"},
        {"fat_ignores_upper_half", 0, 20, 0x81A40001, ",,rdo,      2.0 dos"},
        {"hpfs", 6, 20, 0x00000021, "arc,,rdo,   2.0 os2"},
        {"vms", 2, 20, 0x01ED0000, "RWED,RE,RE  2.0 vms"},
        {"vms_all", 2, 20, 0x01FF0000, "RWED,RWED,RWED  vms"},
        {"vms_none", 2, 20, 0x00000000, ",,          2.0 vms"},
        {"vms_blank_at_twelve", 2, 20, 0x01FA0000, "RWED,RWED,WD    vms"},
        {"vms_blank_at_eleven", 2, 20, 0x01F90000, "RWED,RWED,E 2.0 vms"},
        {"amiga", 1, 20, 0x81A40000, "-rw-r--r--  2.0 ami"},
        {"vm_cms", 4, 20, 0x81A40000, "-rw-r--r--  2.0 cms"},
        {"atari", 5, 20, 0x81A40000, "-rw-r--r--  2.0 atr"},
        {"macintosh", 7, 20, 0x81A40000, "-rw-r--r--  2.0 mac"},
        {"z_system", 8, 20, 0x81A40000, "-rw-r--r--  2.0 zzz"},
        {"cp_m", 9, 20, 0x81A40000, "-rw-r--r--  2.0 cpm"},
        {"system_10", 10, 20, 0x81A40000, "-rw-r--r--  2.0 ???"},
        {"system_255", 255, 20, 0x81A40000, "-rw-r--r--  2.0 ???"},
        {"version_0", 3, 0, 0x81A40000, "-rw-r--r--  0.0 unx"},
        {"version_99", 3, 99, 0x81A40000, "-rw-r--r--  9.9 unx"},
        {"version_100_widens_the_column", 3, 100, 0x81A40000, "-rw-r--r--  10.0 unx"},
        {"version_255_widens_the_column", 3, 255, 0x81A40000, "-rw-r--r--  25.5 unx"},
        {"fat_version_123", 0, 123, 0x00000020, "arc,,rw,    12.3 dos"},
        {"vms_version_200", 2, 200, 0x01ED0000, "RWED,RE,RE  20.0 vms"},
    };
    for (const ColumnCase& c : cases) {
        // Each case gets a fresh entry, so no attribute of the row before can leak into this one.
        ZipEntry e = entry_named_f();
        e.made_by_system = c.system;
        e.made_by_version = c.version;
        e.external_attributes = c.external_attributes;
        RunResult r = long_line_of(e);
        EXPECT_EQ(r.out, c.column_and_host + REST_OF_LINE) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

// The flags matter only for some methods: 6 and 8 read the two bits of value 2 and 4 from them,
// while method 300 prints the same form whatever they hold.
struct MethodCase {
    const char* name;
    uint16_t method;
    uint16_t flags;
    const char* abbrev;
};

TEST(LongLine, MethodAbbreviations)
{
    // For method 6 the flag 2 means the 8K dictionary and 4 means three trees, so flags 6 give
    // "i8:3". For method 8 the same two bits name the compression level: 0 N, 2 X, 4 F, and both
    // together "?". Unknown methods print "u" and at least three digits: 9 becomes "u009", and
    // 65535 widens the column to "u65535".
    const MethodCase cases[] = {
        {"stored", 0, 0, "stor"},        {"shrunk", 1, 0, "shrk"},
        {"reduce1", 2, 0, "re:1"},       {"reduce2", 3, 0, "re:2"},
        {"reduce3", 4, 0, "re:3"},       {"reduce4", 5, 0, "re:4"},
        {"implode_4k_2", 6, 0, "i4:2"},  {"implode_8k_2", 6, 2, "i8:2"},
        {"implode_4k_3", 6, 4, "i4:3"},  {"implode_8k_3", 6, 6, "i8:3"},
        {"tokenize", 7, 0, "tokn"},      {"deflate_normal", 8, 0, "defN"},
        {"deflate_maximum", 8, 2, "defX"}, {"deflate_fastest", 8, 4, "defF"},
        {"deflate_undefined", 8, 6, "def?"}, {"method_9", 9, 0, "u009"},
        {"method_12", 12, 0, "u012"},    {"method_300", 300, 6, "u300"},
        {"method_65535", 65535, 0, "u65535"},
    };
    for (const MethodCase& c : cases) {
        ZipEntry e = entry_named_f();
        e.external_attributes = 0x81A40000;
        e.method = c.method;
        e.flags = c.flags;
        RunResult r = long_line_of(e);
        // The mode 0x81A40000 set above fixes the first column at "-rw-r--r--", so the
        // abbreviation is the only part that differs between the rows.
        EXPECT_EQ(r.out, std::string("-rw-r--r--  2.0 unx       0 b-       0 ") + c.abbrev + " 25-Mar-93 12:00 f\n")
            << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

// A method abbreviation made for one entry must not stay for the next.
TEST(LongLine, MethodAbbreviationIsSettledPerEntry)
{
    ZipArchive a;
    // The order matters. The first three entries need text built from the flags or the number, and
    // the last one, method 1, has a fixed text that must appear unspoiled after them. The flags
    // stay 6 throughout: they give "i8:3" and "def?" but must leave "u300" and "shrk" alone.
    for (uint16_t method : {6, 8, 300, 1}) {
        ZipEntry e = entry_named_f();
        e.external_attributes = 0x81A40000;
        e.method = method;
        e.flags = 6;
        a.entries.push_back(e);
    }
    // No option is given, and the long lines come out all the same: with a filespec alone, this is
    // the default format.
    RunResult r = run_quovane_on(a, {}, {"*"});
    EXPECT_EQ(r.out,
              "-rw-r--r--  2.0 unx       0 b-       0 i8:3 25-Mar-93 12:00 f\n"
              "-rw-r--r--  2.0 unx       0 b-       0 def? 25-Mar-93 12:00 f\n"
              "-rw-r--r--  2.0 unx       0 b-       0 u300 25-Mar-93 12:00 f\n"
              "-rw-r--r--  2.0 unx       0 b-       0 shrk 25-Mar-93 12:00 f\n");
    EXPECT_EQ(r.status, 0);
}

// The pair of letters is drawn from three header fields: the general purpose flags, the internal
// attributes and the length of the central extra field.
struct LetterCase {
    const char* name;
    uint16_t flags;
    uint16_t internal_attributes;
    std::string extra;
    const char* letters;
};

TEST(LongLine, TextAndExtraLetters)
{
    // The first letter is "t" if bit 0 of the internal attributes is set, else "b"; 0xFFFE has
    // every bit but that one and stays "b". Encryption, flag bit 0, turns it into a capital. The
    // second letter is "x" for an extra field, "l" for an extended header, flag value 8, "X" for
    // both and "-" for neither. Flags 9 are 8 + 1, so the last row shows "TX".
    const LetterCase cases[] = {
        {"binary", 0, 0, "", "b-"},
        {"text", 0, 1, "", "t-"},
        {"text_bit_only", 0, 0xFFFE, "", "b-"},
        {"encrypted_binary", 1, 0, "", "B-"},
        {"encrypted_text", 1, 1, "", "T-"},
        {"extra_field", 0, 0, "UT\x01\x00\x07", "bx"},
        {"extended_header", 8, 0, "", "bl"},
        {"extended_header_and_extra_field", 8, 0, "UT\x01\x00\x07", "bX"},
        {"encrypted_text_with_everything", 9, 1, "UT\x01\x00\x07", "TX"},
    };
    for (const LetterCase& c : cases) {
        ZipEntry e = entry_named_f();
        e.external_attributes = 0x81A40000;
        e.flags = c.flags;
        e.internal_attributes = c.internal_attributes;
        e.central_extra = to_bytes(c.extra);
        RunResult r = long_line_of(e);
        EXPECT_EQ(r.out, std::string("-rw-r--r--  2.0 unx       0 ") + c.letters + "       0 stor 25-Mar-93 12:00 f\n")
            << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

// Date and time are the raw 16-bit header fields, so a row can also hold values that are no real
// date.
struct DateCase {
    const char* name;
    uint16_t date;
    uint16_t time;
    const char* text;
};

TEST(LongLine, DatesAndTimes)
{
    // The date packs the years since 1980 from bit 9, the month from bit 5 and the day below. The
    // year is printed as years since 1900 and grows to three digits: 127 means 2107 and shows as
    // 207. Months outside 1 to 12 show as question marks; day, hour and minute are printed
    // unchecked, so 0xFFFF gives day 31, hour 31 and minute 63. Seconds are not shown. The
    // question marks are escaped because two of them followed by "-" would form a trigraph.
    const DateCase cases[] = {
        {"year_92", dos_date(1992, 3, 5), dos_time(14, 7, 36), " 5-Mar-92 14:07"},
        {"year_100", dos_date(2000, 1, 31), dos_time(23, 59, 58), "31-Jan-100 23:59"},
        {"year_110", dos_date(2010, 12, 1), dos_time(0, 0, 0), " 1-Dec-110 00:00"},
        {"year_80", dos_date(1980, 1, 1), dos_time(0, 0, 0), " 1-Jan-80 00:00"},
        {"year_207", uint16_t((127 << 9) | (6 << 5) | 15), 0, "15-Jun-207 00:00"},
        {"every_month_name", dos_date(1999, 9, 9), dos_time(9, 9, 0), " 9-Sep-99 09:09"},
        {"month_0", uint16_t((12 << 9) | (0 << 5) | 5), 0, " 5-?\?\?-92 00:00"},
        {"month_13", uint16_t((12 << 9) | (13 << 5) | 5), 0, " 5-?\?\?-92 00:00"},
        {"month_15", uint16_t((12 << 9) | (15 << 5) | 5), 0, " 5-?\?\?-92 00:00"},
        {"day_0", uint16_t((12 << 9) | (2 << 5) | 0), 0, " 0-Feb-92 00:00"},
        {"fields_out_of_range", 0xFFFF, 0xFFFF, "31-?\?\?-207 31:63"},
    };
    for (const DateCase& c : cases) {
        ZipEntry e = entry_named_f();
        e.external_attributes = 0x81A40000;
        e.mod_date = c.date;
        e.mod_time = c.time;
        RunResult r = long_line_of(e);
        EXPECT_EQ(r.out, std::string("-rw-r--r--  2.0 unx       0 b-       0 stor ") + c.text + " f\n") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

// Several columns at once with values of different widths: 1234 and 567 show the right alignment
// of the sizes, and day 5 gets a blank instead of a leading zero.
TEST(LongLine, WorkedExampleOfAUnixEntry)
{
    ZipEntry e = stored_entry("README", "");
    e.external_attributes = 0x81A40000;
    e.made_by_version = 20;
    e.method = 8;
    // The entry has no data at all; the listing prints the sizes that the header states.
    e.uncompressed_size = 1234;
    e.compressed_size = 567;
    e.internal_attributes = 1;
    e.mod_date = dos_date(1992, 3, 5);
    e.mod_time = dos_time(14, 7, 0);
    RunResult r = long_line_of(e);
    EXPECT_EQ(r.out, "-rw-r--r--  2.0 unx    1234 t-     567 defN  5-Mar-92 14:07 README\n");
    EXPECT_EQ(r.status, 0);
}

// Sizes are unsigned 32-bit fields: those of 2 GiB and more are not negative.
TEST(LongLine, SizesBeyondTwoGibibytes)
{
    ZipEntry e = entry_named_f();
    e.external_attributes = 0x81A40000;
    // 2^32 - 1 and 2^31: read as signed 32-bit numbers they would print as -1 and -2147483648.
    // With ten digits they overflow their seven columns, so the fields behind them move right
    // while a single blank still separates them.
    e.uncompressed_size = 4294967295u;
    e.compressed_size = 2147483648u;
    RunResult r = long_line_of(e);
    EXPECT_EQ(r.out, "-rw-r--r--  2.0 unx 4294967295 b- 2147483648 stor 25-Mar-93 12:00 f\n");
    EXPECT_EQ(r.status, 0);
}

// Checks that an entry made on MS-DOS is listed with its capitals, and that a blank inside a name
// is printed as it is, without quotes.
TEST(LongLine, NamesKeepTheirCase)
{
    ZipEntry e = entry_named_f();
    e.name = "Docs/READ ME.Txt";
    e.made_by_system = 0;  // hosts whose names the extractor lower-cases
    e.external_attributes = 0x20;
    RunResult r = long_line_of(e);
    EXPECT_EQ(r.out, "arc,,rw,    2.0 dos       0 b-       0 stor 25-Mar-93 12:00 Docs/READ ME.Txt\n");
}

}  // namespace
