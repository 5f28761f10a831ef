// quovane -v: the report of one central directory entry, line by line, with
// the lines that depend on the method, the host and the attribute bits.
#include <gtest/gtest.h>

#include <string>

#include "quovane_run.h"
#include "support/hostile_suite.h"

namespace {

// Runs quovane with -v over small generated archives and compares the report of a central
// directory entry with literal text. Each test starts from the entry made here, changes some of
// its fields and reads the lines that depend on them; the first test compares two whole reports,
// which fixes the order of the lines and the empty lines between them. The smaller tests cut their
// lines out of the output with lines_between or search for one complete line. Since they count on
// the values set here, a change to one of these values shows up in many expectations at once.
ZipEntry readme_entry()
{
    ZipEntry e = stored_entry("README", "");
    e.made_by_system = 3;
    e.made_by_version = 20;
    e.needed_system = 0;
    e.needed_version = 10;
    e.method = 8;
    e.crc32 = 0x0badcafe;
    // The entry has no content, so the report can get these two sizes only from the header fields.
    e.compressed_size = 567;
    e.uncompressed_size = 1234;
    // Bit 0 set makes the report say "text"; the case "binary" sets all the other bits and clears
    // this one.
    e.internal_attributes = 1;
    // The upper 16 bits are a Unix mode, 0x81A4 = 100644 octal, and the low byte holds the MS-DOS
    // attributes, 0x20 = archive. Both halves are filled so that hosts which show one of them and
    // hosts which show both can be told apart.
    e.external_attributes = 0x81A40020;
    e.mod_date = dos_date(1992, 3, 5);
    // DOS times count seconds in steps of two, so an even value such as 36 survives the round
    // trip.
    e.mod_time = dos_time(14, 7, 36);
    // Not where the local header really lies, which is at 0 for a first entry: the report has to
    // print the field itself, in decimal (74565) and in hex.
    e.local_header_offset = 0x12345;
    return e;
}

// The text of out from the line that starts with `from` up to the line that
// starts with `to` (not included).
std::string lines_between(const std::string& out, const std::string& from, const std::string& to)
{
    // The newline in front ties the match to the start of a line; text on the very first line of
    // out is therefore not found.
    size_t start = out.find("\n" + from);
    // A missing line comes back as a marker text, so the caller's comparison fails and shows which
    // line was absent.
    if (start == std::string::npos) return "<no line " + from + ">";
    size_t end = out.find("\n" + to, start + 1);
    if (end == std::string::npos) return "<no line " + to + ">";
    // The newline at `end` belongs to the last line wanted. Starting at start + 1 and taking end -
    // start characters drops the leading newline and keeps that one.
    return out.substr(start + 1, end - start);
}

// The filespec "*" selects the entry whatever its name is. The archive holds this entry alone, so
// a line found in the output cannot come from a second report.
RunResult verbose_report(const ZipEntry& e)
{
    ZipArchive a;
    a.entries = {e};
    return run_quovane_on(a, {"-v"}, {"*"});
}

HOSTILE_INPUT_SUITE(EntryReport);

TEST(EntryReport, WholeReportOfTwoEntries)
{
    ZipArchive a;
    ZipEntry first = readme_entry();
    // The literal is split because the digits after \x00 would otherwise be read as part of the
    // hex escape, and the length is given because of the zero byte. Two bytes of tag, two of
    // length (8) and eight of data make the 12 bytes reported.
    first.central_extra = to_bytes(std::string("UT\x08\x00" "12345678", 12));
    // The carriage return counts in the reported length, 3 + 2 + 4 = 9, but is dropped when the
    // comment is printed.
    first.comment = to_bytes("see\r\nalso");
    ZipEntry second = stored_entry("NEXT", "");
    second.made_by_system = 0;
    // With host 0 there is no Unix line, and a lone read-only bit is spelled out as "read-only"
    // instead of "rdo".
    second.external_attributes = 0x01;
    second.mod_date = dos_date(2000, 12, 31);
    second.mod_time = dos_time(0, 0, 0);
    a.entries = {first, second};
    RunResult r = run_quovane_on(a, {"-v"}, {"*"});
    // The second entry's offset of 36 is the size of what lies before it: a 30-byte local header,
    // the 6 letters of "README" and no data. The stored entry has no sub-type line, and its
    // missing comment gets a sentence where the first entry has the rulers.
    const std::string expected =
        "\f\nCentral directory entry #0:\n"
        "---------------------------\n\n"
        "  README\n"
        "\n"
        "  host operating system (created on):               Unix\n"
        "  version of encoding software:                     2.0\n"
        "  minimum operating system compatibility required:  MS-DOS or OS/2 FAT\n"
        "  minimum software version required to extract:     1.0\n"
        "  compression method:                               deflated\n"
        "  compression sub-type (deflation):                 normal\n"
        "  file security status:                             not encrypted\n"
        "  extended local header:                            no\n"
        "  file last modified on:                            5 Mar 1992 14:07:36\n"
        "  32-bit CRC value (hex):                           0badcafe\n"
        "  compressed size:                                  567 bytes\n"
        "  uncompressed size:                                1234 bytes\n"
        "  length of filename:                               6 characters\n"
        "  length of extra field:                            12 bytes\n"
        "  length of file comment:                           9 characters\n"
        "  disk number on which file begins:                 disk 0\n"
        "  apparent file type:                               text\n"
        "  Unix file attributes (100644 octal):              -rw-r--r--\n"
        "  MS-DOS file attributes (20 hex):                  arc\n"
        "  offset of local header from start of archive:     74565 (00012345h) bytes\n"
        "\n"
        "  There is an extra field (skipping).\n"
        "------------------------- file comment begins ----------------------------\n"
        "see\n"
        "also\n"
        "\n"
        "-------------------------- file comment ends -----------------------------\n"
        "\f\nCentral directory entry #1:\n"
        "---------------------------\n\n"
        "  NEXT\n"
        "\n"
        "  host operating system (created on):               MS-DOS or OS/2 FAT\n"
        "  version of encoding software:                     2.0\n"
        "  minimum operating system compatibility required:  MS-DOS or OS/2 FAT\n"
        "  minimum software version required to extract:     2.0\n"
        "  compression method:                               none (stored)\n"
        "  file security status:                             not encrypted\n"
        "  extended local header:                            no\n"
        "  file last modified on:                            31 Dec 2000 00:00:00\n"
        "  32-bit CRC value (hex):                           00000000\n"
        "  compressed size:                                  0 bytes\n"
        "  uncompressed size:                                0 bytes\n"
        "  length of filename:                               4 characters\n"
        "  length of extra field:                            0 bytes\n"
        "  length of file comment:                           0 characters\n"
        "  disk number on which file begins:                 disk 0\n"
        "  apparent file type:                               binary\n"
        "  MS-DOS file attributes (01 hex):                  read-only\n"
        "  offset of local header from start of archive:     36 (00000024h) bytes\n"
        "\n"
        "  There is no file comment.\n"
        "\n";
    // The comparison begins at the first form feed, which opens the heading of entry #0; what is
    // printed ahead of it is not compared.
    EXPECT_EQ(r.out.substr(r.out.find('\f')), expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

struct MethodLinesCase {
    const char* name;
    uint16_t method;
    // General purpose flag bits as stored in the header; the test clears bits 0 and 3 before use.
    uint16_t flags;
    std::string lines;  // from the method line up to the security line
};

// Flag bits 1 and 2 mean different things for each method. For imploding, bit 1 chooses the 8K
// dictionary over 4K and bit 2 chooses three trees over two. For deflating, the two bits form one
// number from 0 to 3: normal, maximum, fastest, undefined.
TEST(EntryReport, MethodLines)
{
    const std::string m = "  compression method:                               ";
    const std::string dict = "  size of sliding dictionary (implosion):           ";
    const std::string trees = "  number of Shannon-Fano trees (implosion):         ";
    const std::string sub = "  compression sub-type (deflation):                 ";
    // Flags of 6 set both bits, so stored, tokenized and the unknown methods show that no extra
    // line appears for them. 0xFFF9 has every bit set but those two and must still read as
    // "normal".
    const MethodLinesCase cases[] = {
        {"stored", 0, 6, m + "none (stored)\n"},
        {"shrunk", 1, 0, m + "shrunk\n"},
        {"reduce1", 2, 0, m + "reduced (factor 1)\n"},
        {"reduce2", 3, 0, m + "reduced (factor 2)\n"},
        {"reduce3", 4, 0, m + "reduced (factor 3)\n"},
        {"reduce4", 5, 0, m + "reduced (factor 4)\n"},
        {"implode_4k_2", 6, 0, m + "imploded\n" + dict + "4K\n" + trees + "2\n"},
        {"implode_8k_3", 6, 6, m + "imploded\n" + dict + "8K\n" + trees + "3\n"},
        {"implode_8k_2", 6, 2, m + "imploded\n" + dict + "8K\n" + trees + "2\n"},
        {"implode_4k_3", 6, 4, m + "imploded\n" + dict + "4K\n" + trees + "3\n"},
        {"tokenize", 7, 6, m + "tokenized\n"},
        {"deflate_normal", 8, 0, m + "deflated\n" + sub + "normal\n"},
        {"deflate_maximum", 8, 2, m + "deflated\n" + sub + "maximum\n"},
        {"deflate_fastest", 8, 4, m + "deflated\n" + sub + "fastest\n"},
        {"deflate_undefined", 8, 6, m + "deflated\n" + sub + "undefined\n"},
        {"deflate_other_bits_ignored", 8, 0xFFF9, m + "deflated\n" + sub + "normal\n"},
        {"method_9", 9, 6, m + "unknown (9)\n"},
        {"method_20", 20, 6, m + "unknown (20)\n"},
        {"method_65535", 65535, 0, m + "unknown (65535)\n"},
    };
    for (const MethodLinesCase& c : cases) {
        ZipEntry e = readme_entry();
        e.method = c.method;
        // Bit 0 would turn the security line to "encrypted" and bit 3 the next one to "yes". For
        // example 0xFFF9 becomes 0xFFF0.
        e.flags = uint16_t(c.flags & ~9u);  // the security and local-header lines stay as they are
        RunResult r = verbose_report(e);
        // The cut runs up to the security line, so an unexpected line after the method fails the
        // case as well.
        EXPECT_EQ(lines_between(r.out, "  compression method:", "  file security status:"), c.lines) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

struct HostLinesCase {
    const char* name;
    uint8_t system;
    // Unix mode in the upper 16 bits, MS-DOS attributes in the low byte.
    uint32_t external_attributes;
    const char* host_name;
    std::string lines;  // from the file-type line's end up to the offset line
};

// The host decides which attribute lines appear: hosts 0 and 6 get the MS-DOS line alone, host 2 a
// VMS line before it, and the other hosts tried, known by name or not, a Unix line before it.
TEST(EntryReport, HostAndAttributeLines)
{
    const std::string vms = "  VMS file attributes (";
    const std::string unx = "  Unix file attributes (";
    const std::string dos = "  MS-DOS file attributes (";
    // VMS shows four groups made from three octal digits: 755 gives the owner's 7 to the first two
    // groups and a 5 to each of the others, with D following the write bit. In the MS-DOS line
    // each short name but "arc" brings its own trailing space, hence "dir " and "rdo hid ". Bits 6
    // and 7 have no name: 0x40 leaves the text empty rather than "none", and 0xFF reads like 0x3F.
    const HostLinesCase cases[] = {
        {"fat", 0, 0x81A40020, "MS-DOS or OS/2 FAT", dos + "20 hex):                  arc\n"},
        {"amiga", 1, 0x81ED0000, "Amiga", unx + "100755 octal):              -rwxr-xr-x\n" + dos + "00 hex):                  none\n"},
        {"vms", 2, 0x01ED0001, "VAX VMS",
         vms + "000755 octal):               (RWED,RWED,RE,RE)\n" + dos + "01 hex):                  read-only\n"},
        {"vms_nothing", 2, 0x00000000, "VAX VMS", vms + "000000 octal):               (,,,)\n" + dos + "00 hex):                  none\n"},
        {"vms_world_only", 2, 0x00070000, "VAX VMS", vms + "000007 octal):               (,,,RWED)\n" + dos + "00 hex):                  none\n"},
        {"unix", 3, 0x41ED0010, "Unix", unx + "040755 octal):              drwxr-xr-x\n" + dos + "10 hex):                  dir \n"},
        {"unix_special_bits", 3, 0x8FFF0000, "Unix", unx + "107777 octal):              -rwsrwsrwt\n" + dos + "00 hex):                  none\n"},
        {"vm_cms", 4, 0, "VM/CMS", unx + "000000 octal):              ?---------\n" + dos + "00 hex):                  none\n"},
        {"atari", 5, 0, "Atari ST", unx + "000000 octal):              ?---------\n" + dos + "00 hex):                  none\n"},
        {"hpfs", 6, 0x81A40021, "OS/2 HPFS", dos + "21 hex):                  rdo arc\n"},
        {"macintosh", 7, 0, "Macintosh", unx + "000000 octal):              ?---------\n" + dos + "00 hex):                  none\n"},
        {"z_system", 8, 0, "Z-System", unx + "000000 octal):              ?---------\n" + dos + "00 hex):                  none\n"},
        {"cp_m", 9, 0, "CP/M", unx + "000000 octal):              ?---------\n" + dos + "00 hex):                  none\n"},
        {"system_10", 10, 0xA1FF0000, "unknown", unx + "120777 octal):              lrwxrwxrwx\n" + dos + "00 hex):                  none\n"},
        {"system_11", 11, 0, "unknown", unx + "000000 octal):              ?---------\n" + dos + "00 hex):                  none\n"},
        {"system_255", 255, 0, "unknown", unx + "000000 octal):              ?---------\n" + dos + "00 hex):                  none\n"},
        {"dos_bit_6_only", 0, 0x40, "MS-DOS or OS/2 FAT", dos + "40 hex):                  \n"},
        {"dos_hidden_and_read_only", 0, 0x03, "MS-DOS or OS/2 FAT", dos + "03 hex):                  rdo hid \n"},
        {"dos_six_bits", 0, 0x3F, "MS-DOS or OS/2 FAT", dos + "3F hex):                  rdo hid sys lab dir arc\n"},
        {"dos_every_bit", 0, 0xFF, "MS-DOS or OS/2 FAT", dos + "FF hex):                  rdo hid sys lab dir arc\n"},
        {"dos_label_and_system", 0, 0x0C, "MS-DOS or OS/2 FAT", dos + "0C hex):                  sys lab \n"},
    };
    for (const HostLinesCase& c : cases) {
        ZipEntry e = readme_entry();
        e.made_by_system = c.system;
        e.external_attributes = c.external_attributes;
        RunResult r = verbose_report(e);
        EXPECT_EQ(lines_between(r.out, "  host operating system", "  version of"),
                  std::string("  host operating system (created on):               ") + c.host_name + "\n")
            << c.name;
        // The file type stays "text" in all cases because the host and the external attributes
        // have no say in it. Its line serves as a fixed start for the cut.
        const std::string type_line = "  apparent file type:                               text\n";
        EXPECT_EQ(lines_between(r.out, "  apparent file type:", "  offset of local header"), type_line + c.lines)
            << c.name;
    }
}

struct FieldLineCase {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*change)(ZipEntry&);
    std::string line;  // one whole line that must appear
};

// Each case changes one field of the common entry and looks for the one line that shows it, mostly
// with values at the edge of the field.
TEST(EntryReport, FieldLines)
{
    // Months 0 and 14 are packed by hand: (12 << 9) is the year 1980 + 12 = 1992, the month sits
    // at bit 5 and the day is 5. A time of 0xFFFF splits into hour 31, minute 63 and 31 * 2 = 62
    // seconds, printed as they are. Sizes and offsets from 0x80000000 up must not turn negative.
    // The CRC is in lower-case hex, the offset in upper-case.
    const FieldLineCase cases[] = {
        {"encrypted", [](ZipEntry& e) { e.flags = 1; },
         "  file security status:                             encrypted\n"},
        {"extended_local_header", [](ZipEntry& e) { e.flags = 8; },
         "  extended local header:                            yes\n"},
        {"needed_system_20", [](ZipEntry& e) { e.needed_system = 20; },
         "  minimum operating system compatibility required:  unknown\n"},
        {"needed_system_vms", [](ZipEntry& e) { e.needed_system = 2; },
         "  minimum operating system compatibility required:  VAX VMS\n"},
        {"needed_version_45", [](ZipEntry& e) { e.needed_version = 45; },
         "  minimum software version required to extract:     4.5\n"},
        {"made_by_version_255", [](ZipEntry& e) { e.made_by_version = 255; },
         "  version of encoding software:                     25.5\n"},
        {"year_2010", [](ZipEntry& e) { e.mod_date = dos_date(2010, 7, 4); },
         "  file last modified on:                            4 Jul 2010 14:07:36\n"},
        {"month_0", [](ZipEntry& e) { e.mod_date = uint16_t((12 << 9) | 5); },
         "  file last modified on:                            5 ??? 1992 14:07:36\n"},
        {"month_14", [](ZipEntry& e) { e.mod_date = uint16_t((12 << 9) | (14 << 5) | 5); },
         "  file last modified on:                            5 ??? 1992 14:07:36\n"},
        {"odd_seconds_field", [](ZipEntry& e) { e.mod_time = 0xFFFF; },
         "  file last modified on:                            5 Mar 1992 31:63:62\n"},
        {"crc_all_ones", [](ZipEntry& e) { e.crc32 = 0xFFFFFFFF; },
         "  32-bit CRC value (hex):                           ffffffff\n"},
        {"compressed_beyond_2_gib", [](ZipEntry& e) { e.compressed_size = 0x80000000; },
         "  compressed size:                                  2147483648 bytes\n"},
        {"uncompressed_4_gib", [](ZipEntry& e) { e.uncompressed_size = 0xFFFFFFFF; },
         "  uncompressed size:                                4294967295 bytes\n"},
        {"offset_beyond_2_gib", [](ZipEntry& e) { e.local_header_offset = 0xFFFFFFFF; },
         "  offset of local header from start of archive:     4294967295 (FFFFFFFFh) bytes\n"},
        {"start_disk", [](ZipEntry& e) { e.start_disk = 7; },
         "  disk number on which file begins:                 disk 7\n"},
        {"binary", [](ZipEntry& e) { e.internal_attributes = 0xFFFE; },
         "  apparent file type:                               binary\n"},
    };
    for (const FieldLineCase& c : cases) {
        ZipEntry e = readme_entry();
        c.change(e);
        RunResult r = verbose_report(e);
        // The newline in front and the one that ends c.line make this a match of the full line,
        // not of a part.
        EXPECT_NE(r.out.find("\n" + c.line), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

// The length line tells the stored length, also of a name that was cut.
TEST(EntryReport, LengthOfACutName)
{
    ZipEntry e = readme_entry();
    e.name = std::string(1030, 'n');
    RunResult r = verbose_report(e);
    // Both ends are pinned: a name cut at 1023 or 1025 letters would not match.
    EXPECT_NE(r.out.find("\n  " + std::string(1024, 'n') + "\n\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n  length of filename:                               1030 characters\n"), std::string::npos);
    // Cutting a name is a warning, and a warning alone makes the exit status 1.
    EXPECT_EQ(r.status, 1);
}

// The file ends inside an entry's comment: the part that is there, then the
// run ends with 51, without the closing ruler or the closing empty line.
TEST(EntryReport, FileEndsInsideTheComment)
{
    ZipEntry e = readme_entry();
    e.comment = to_bytes("tail");
    // Claims 200 bytes where 4 of comment and the 22-byte end record are all that follow, so the
    // read runs into the end of the file.
    e.comment_length = 200;
    RunResult r = verbose_report(e);
    // The end record's signature appears because its bytes lie within the claimed 200 and are
    // taken as comment text.
    const std::string expected_end =
        "bytes\n\n"
        "------------------------- file comment begins ----------------------------\n"
        "tailPK\x05\x06";
    // Without this check a shorter output would make the subtraction below wrap around.
    ASSERT_GE(r.out.size(), expected_end.size());
    EXPECT_EQ(r.out.substr(r.out.size() - expected_end.size()), expected_end);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 51);
}

}  // namespace
