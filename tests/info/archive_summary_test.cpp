// quovane's report on the archive as a whole: the archive line of the long
// form, the verbose paragraph of a single-part and of a multi-part end
// record, and the archive comment between its rulers.
#include <gtest/gtest.h>

#include <string>

#include "quovane_run.h"

namespace {

const std::string RECORD_HEADING = "\nEnd-of-central-directory record:\n-------------------------------\n\n";
const std::string NO_COMMENT = "  There is no zipfile comment.\n";
const std::string COMMENT_BEGINS = "======================== zipfile comment begins ==========================\n";
const std::string COMMENT_ENDS = "\n========================= zipfile comment ends ===========================\n";

ZipArchive with_members(int count)
{
    ZipArchive a;
    // Appended rather than concatenated: GCC warns wrongly about "m" + to_string.
    for (int i = 0; i < count; i++) a.entries.push_back(stored_entry(std::string("m").append(std::to_string(i)), ""));
    return a;
}

// The verbose output up to the first entry's page.
std::string summary_part(const std::string& out) { return out.substr(0, out.find('\f')); }

std::string single_part(const std::string& entries, unsigned long size, unsigned long offset)
{
    char text[512];
    snprintf(text, sizeof text,
             "  This zipfile constitutes the sole disk of a single-part archive; its\n"
             "  central directory contains %s.  The central directory is %lu\n"
             "  (%.8lXh) bytes long, and its offset in bytes from the beginning of\n"
             "  the zipfile is %lu (%.8lXh).\n\n",
             entries.c_str(), size, size, offset, offset);
    return text;
}

struct ArchiveLineCase {
    const char* name;
    std::string archive_file;
    int members;
    std::string expected;  // with SIZE standing for the archive's size
};

TEST(ArchiveSummary, ArchiveLine)
{
    const std::string name_38 = std::string(34, 'a') + ".zip";
    const std::string name_39 = std::string(35, 'a') + ".zip";
    const ArchiveLineCase cases[] = {
        {"no_file", "t.zip", 0, "Archive:  t.zip   SIZE bytes   0 files\n"},
        {"one_file", "t.zip", 1, "Archive:  t.zip   SIZE bytes   1 file\n"},
        {"two_files", "t.zip", 2, "Archive:  t.zip   SIZE bytes   2 files\n"},
        {"name_of_38", name_38, 1, "Archive:  " + name_38 + "   SIZE bytes   1 file\n"},
        {"name_of_39", name_39, 1, "Archive:  " + name_39 + "   SIZE   1\n"},
        {"long_name_two_files", name_39 + "x", 2, "Archive:  " + name_39 + "x   SIZE   2\n"},
    };
    for (const ArchiveLineCase& c : cases) {
        ZipArchive a = with_members(c.members);
        Bytes file = a.build();
        std::string expected = c.expected;
        expected.replace(expected.find("SIZE"), 4, std::to_string(file.size()));
        RunResult r = run_quovane_on(file, {"-1"}, {}, c.archive_file);
        EXPECT_EQ(r.status, 0) << c.name;
        r = run_quovane_on(file, {"-l"}, {}, c.archive_file);
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), expected) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

TEST(ArchiveSummary, NoArchiveLineWithFilespecsOrNames)
{
    ZipArchive a = with_members(1);
    a.comment = to_bytes("never shown");
    EXPECT_EQ(run_quovane_on(a, {"-l"}, {"m0"}).out, "?---------  2.0 unx       0 b-       0 stor 25-Mar-93 12:00 m0\n");
    EXPECT_EQ(run_quovane_on(a, {"-1"}).out, "m0\n");
}

// An archive without entries shows the whole verbose report: the paragraph,
// the comment line and the closing empty line.
TEST(ArchiveSummary, VerboseReportOfAnEmptyArchive)
{
    RunResult r = run_quovane_on(ZipArchive(), {"-v"});
    EXPECT_EQ(r.out, RECORD_HEADING + single_part("0 entries", 0, 0) + NO_COMMENT + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(ArchiveSummary, SinglePartParagraph)
{
    RunResult one = run_quovane_on(with_members(1), {"-v"});
    EXPECT_EQ(summary_part(one.out), RECORD_HEADING + single_part("1 entry", 48, 32) + NO_COMMENT);

    RunResult many = run_quovane_on(with_members(300), {"-v"});
    ZipLayout lay;
    build_archive(with_members(300), &lay);
    EXPECT_EQ(summary_part(many.out),
              RECORD_HEADING + single_part("300 entries", lay.end_offset - lay.central_start, lay.central_start) +
                  NO_COMMENT);
    EXPECT_EQ(many.status, 0);
}

// A directory of 291 bytes at 17767: one entry with a 245-byte name behind
// a prefix that the offsets count.
TEST(ArchiveSummary, SizesAndOffsetsInHexadecimal)
{
    ZipArchive a;
    a.entries = {stored_entry(std::string(245, 'n'), "")};
    a.prefix = to_bytes(filler_text(17767 - 30 - 245));
    a.prefix_shifts_offsets = true;
    RunResult r = run_quovane_on(a, {"-v"});
    EXPECT_EQ(summary_part(r.out),
              RECORD_HEADING +
                  "  This zipfile constitutes the sole disk of a single-part archive; its\n"
                  "  central directory contains 1 entry.  The central directory is 291\n"
                  "  (00000123h) bytes long, and its offset in bytes from the beginning of\n"
                  "  the zipfile is 17767 (00004567h).\n\n" +
                  NO_COMMENT);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

struct MultiPartCase {
    const char* name;
    uint16_t disk;
    uint16_t disk_entries;
    int members;
    std::string paragraph;
};

// The paragraph follows disk_number alone; a disk that holds the directory's
// start is reported like a single disk.
TEST(ArchiveSummary, MultiPartParagraph)
{
    const MultiPartCase cases[] = {
        {"one_of_two_on_disk_1", 1, 1, 2,
         "  This zipfile constitutes disk 1 of a multi-part archive.  The central\n"
         "  directory starts on disk 1; 1 of its entries is contained within\n"
         "  this zipfile, out of a total of 2 entries.  The entire central\n"
         "  directory is 96 (00000060h) bytes long, and its offset in bytes from\n"
         "  the beginning of the zipfile in which it begins is 64 (00000040h).\n\n"},
        {"two_of_one_on_disk_3", 3, 2, 1,
         "  This zipfile constitutes disk 3 of a multi-part archive.  The central\n"
         "  directory starts on disk 3; 2 of its entries are contained within\n"
         "  this zipfile, out of a total of 1 entry.  The entire central\n"
         "  directory is 48 (00000030h) bytes long, and its offset in bytes from\n"
         "  the beginning of the zipfile in which it begins is 32 (00000020h).\n\n"},
    };
    for (const MultiPartCase& c : cases) {
        ZipArchive a = with_members(c.members);
        a.disk_number = c.disk;
        a.central_dir_disk = c.disk;
        a.disk_entries = c.disk_entries;
        RunResult r = run_quovane_on(a, {"-v"});
        EXPECT_EQ(summary_part(r.out), RECORD_HEADING + c.paragraph + NO_COMMENT) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

struct CommentCase {
    const char* name;
    std::string comment;
    std::string shown;  // between the opening ruler and the closing one
};

TEST(ArchiveSummary, ArchiveComment)
{
    // A carriage return as the 4096th byte ends the first chunk and vanishes;
    // the line feed that starts the second chunk is printed.
    std::string across_chunks = filler_text(4095) + "\r\n" + filler_text(903, 2);
    std::string across_chunks_shown = filler_text(4095) + "\n" + filler_text(903, 2);
    const CommentCase cases[] = {
        {"no_final_line_end", "one line", "one line\n"},
        {"final_line_end", "one line\n", "one line\n\n"},
        {"cr_lf_lines", "first\r\nsecond\r\n", "first\nsecond\n\n"},
        {"two_carriage_returns", "A\r\rB", "A\rB\n"},
        {"last_byte_carriage_return", "end\r", "end\n"},
        {"comment_of_5000_bytes", filler_text(5000, 3), filler_text(5000, 3) + "\n"},
        {"carriage_return_ends_a_chunk", across_chunks, across_chunks_shown + "\n"},
        {"zero_byte_ends_the_chunk", std::string("shown\0hidden", 12), "shown\n"},
    };
    for (const CommentCase& c : cases) {
        ZipArchive a;
        a.comment = to_bytes(c.comment);
        RunResult r = run_quovane_on(a, {"-v"});
        EXPECT_EQ(r.out, RECORD_HEADING + single_part("0 entries", 0, 0) + "  The zipfile comment is " +
                             std::to_string(c.comment.size()) + " bytes long and contains the following text:\n\n" +
                             COMMENT_BEGINS + c.shown + COMMENT_ENDS + "\n")
            << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

// The file ends inside the comment: what is there, the closing ruler, the
// truncation line, and the report goes on with status 1.
TEST(ArchiveSummary, TruncatedComment)
{
    ZipArchive a = with_members(1);
    a.comment = to_bytes("short text");
    a.comment_length = 100;
    RunResult r = run_quovane_on(a, {"-v"});
    EXPECT_EQ(summary_part(r.out), RECORD_HEADING + single_part("1 entry", 48, 32) +
                                       "  The zipfile comment is 100 bytes long and contains the following text:\n\n" +
                                       COMMENT_BEGINS + "short text" + COMMENT_ENDS +
                                       "\n  The zipfile comment is truncated.\n");
    EXPECT_NE(r.out.find(entry_heading(0) + "  m0\n"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - 29), "  There is no file comment.\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
