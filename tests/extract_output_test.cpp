// What reaches the files: permissions under the umask and the read-only
// attribute, the -a line-end conversion, and the write-error question.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "extract_run.h"

namespace {

// Builds small archives in a fresh ExtractDir, runs the extractor on them and compares file modes,
// contents, messages and exit status with the expected ones. UmaskScope sets the umask for one
// table row and restores the old one afterwards, since the umask belongs to the whole process and
// would otherwise leak into later tests. The write-error tests share a fixture that puts a full
// device at the output path before the run, which is why they pass -o.
struct UmaskScope {
    mode_t saved;
    explicit UmaskScope(mode_t mask) : saved(umask(mask)) {}
    ~UmaskScope() { umask(saved); }
};

struct PermissionCase {
    const char* label;
    mode_t mask;
    uint8_t made_by_system;
    uint32_t external_attributes;
    mode_t expected;
};

// An expected mode is 0666 without the umask bits and, for a read-only member from system 0 or 6,
// without the write bits too. Umask 027 gives 0640, and attribute bit 0x01 turns that into 0440.
const PermissionCase permission_cases[] = {
    {"umask_022", 022, 3, 0, 0644},
    {"umask_077", 077, 3, 0, 0600},
    {"umask_000", 000, 3, 0, 0666},
    {"dos_read_only", 022, 0, 0x01, 0444},
    {"dos_read_only_archive", 000, 0, 0x21, 0444},
    {"hpfs_read_only", 027, 6, 0x01, 0440},
    {"dos_hidden_system_change_nothing", 022, 0, 0x06, 0644},
    {"read_only_bit_ignored_from_unix", 022, 3, 0x01, 0644},
};

TEST(Permissions, UmaskAndReadOnlyAttribute)
{
    for (const PermissionCase& c : permission_cases) {
        SCOPED_TRACE(c.label);
        UmaskScope mask(c.mask);
        ExtractDir place;
        ZipEntry e = stored_entry("p.txt", "perm");
        e.made_by_system = c.made_by_system;
        e.external_attributes = c.external_attributes;
        e.name = "P.TXT";  // lower-cased from DOS and HPFS, kept from Unix
        place.write(archive_of({e}));
        RunResult r = place.run({"-q", "-U"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(place.mode("P.TXT"), c.expected);
        EXPECT_EQ(place.contents("P.TXT"), "perm");
        EXPECT_EQ(place.mtime("P.TXT"), 733060800);  // stamped before the mode changed
    }
}

struct TextCase {
    const char* label;
    std::vector<std::string> options;
    std::string contents, file, out;
};

// A CR goes in front of each LF whatever the byte before it, so CR LF becomes CR CR LF. The row
// holding a NUL passes its length, 4, because a bare literal would end at the NUL.
const TextCase text_cases[] = {
    {"lf_becomes_crlf", {"-a", "-q"}, "a\nb", "a\r\nb", ""},
    {"crlf_gets_a_second_cr", {"-a", "-q"}, "a\r\nb\n", "a\r\r\nb\r\n", ""},
    {"other_bytes_unchanged", {"-a", "-q"}, std::string("\x1a\r\0z", 4), std::string("\x1a\r\0z", 4), ""},
    {"without_a_unchanged", {"-q"}, "a\nb", "a\nb", ""},
    {"standard_output_converted", {"-a", "-p"}, "a\nb\n", "", "a\r\nb\r\n"},
    {"standard_output_plain", {"-p"}, "a\nb\n", "", "a\nb\n"},
};

TEST(TextConversion, LineEnds)
{
    for (const TextCase& c : text_cases) {
        SCOPED_TRACE(c.label);
        ExtractDir place;
        place.write(archive_of({stored_entry("t.txt", c.contents)}));
        RunResult r = place.run(c.options);
        EXPECT_EQ(r.status, 0) << r.out << r.err;  // the CRC is that of the unconverted bytes
        EXPECT_EQ(r.out, c.out);
        // An empty out column marks a row that extracts to a file.
        if (c.out.empty()) {
            EXPECT_EQ(place.contents("t.txt"), c.file);
        }
    }
}

TEST(TextConversion, AcrossTheBufferEdge)
{
    // The first LF is byte 8191, the last of an 8192-byte block, and the second opens the next
    // block. Those first 8192 bytes grow to 8193 on output.
    std::string contents = std::string(8191, 'x') + "\n\n" + std::string(100, 'y') + "\n";
    std::string expected = std::string(8191, 'x') + "\r\n\r\n" + std::string(100, 'y') + "\r\n";
    ExtractDir place;
    place.write(archive_of({stored_entry("t.txt", contents)}));
    RunResult r = place.run({"-a"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(place.contents("t.txt"), expected);
}

// The member's output is a device that is always full.
class WriteError : public testing::Test {
protected:
    ExtractDir place;
    void SetUp() override
    {
        if (!make_full_device(place.dir.file("full.txt"))) GTEST_SKIP() << "no full device can be made here";
    }
    void write_members(const std::string& full_contents)
    {
        place.write(archive_of({stored_entry("full.txt", full_contents), stored_entry("next.txt", "next")}));
    }
};

// Starts with a line feed because the progress line is still open when the question comes.
const std::string ASK = "\nfull.txt:  write error (disk full?).  Continue? (y/n/^C) ";
const std::string FULL_PROGRESS = " Extracting: full.txt" + std::string(15, ' ');
const std::string NEXT_LINE = " Extracting: next.txt" + std::string(15, ' ') + "\n";

TEST_F(WriteError, ContinueAfterTheFinalFlush)
{
    // Five bytes are less than a block, so the write fails only at the closing flush, after the
    // whole member was read.
    write_members("small");
    RunResult r = place.run({"-o"}, "y\n");
    EXPECT_EQ(r.err, ASK + "full.txt:  probably corrupt\n");
    // The failed block is in the CRC, so the verdict is good but the line stays open.
    EXPECT_EQ(r.out, FULL_PROGRESS + NEXT_LINE);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(place.contents("next.txt"), "next");
}

TEST_F(WriteError, ContinueInsideTheMember)
{
    // 20000 bytes take three blocks (8192, 8192 and 3616). The first write fails, and after "y"
    // the rest is given up without a second question.
    std::string contents = filler_text(20000);
    write_members(contents);
    RunResult r = place.run({"-o"}, "y\n");
    EXPECT_EQ(r.err, ASK);
    // Only the first block reached the CRC.
    char verdict[80];
    snprintf(verdict, sizeof verdict, " Bad CRC %08x  (should be %08x)\n",
             reference_crc32(to_bytes(contents.substr(0, 8192))), reference_crc32(to_bytes(contents)));
    EXPECT_EQ(r.out, FULL_PROGRESS + verdict + NEXT_LINE);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(place.contents("next.txt"), "next");
}

TEST_F(WriteError, AnythingElseStopsThePass)
{
    // A capital Y stops the pass here, unlike at the replace question. The empty string is end of
    // input.
    for (std::string answer : {"n\n", "Y\n", "\n", ""}) {
        SCOPED_TRACE(answer);
        write_members("small");
        // Ties the check for next.txt to this run; remove() does not throw when the file is
        // missing.
        std::filesystem::remove(place.dir.file("next.txt"));
        RunResult r = place.run({"-o"}, answer);
        EXPECT_EQ(r.err, ASK);
        EXPECT_EQ(r.out, FULL_PROGRESS);
        EXPECT_EQ(r.status, 50);
        EXPECT_FALSE(place.exists("next.txt"));
    }
}

TEST(CannotCreate, NextMemberStillExtracted)
{
    ExtractDir place;
    ASSERT_EQ(mkdir(place.dir.file("taken").c_str(), 0777), 0);
    // A directory where the file should go: it exists, so -o; it cannot be opened as a file.
    place.write(archive_of({stored_entry("taken", "x"), stored_entry("free.txt", "y")}));
    RunResult r = place.run({"-o"});
    // The failed open costs this member and sets status 50, yet the pass goes on, unlike a write
    // error answered "n".
    EXPECT_EQ(r.err, "\ntaken:  cannot create\n");
    EXPECT_EQ(r.out, " Extracting: free.txt" + std::string(15, ' ') + "\n");
    EXPECT_EQ(r.status, 50);
    EXPECT_EQ(place.contents("free.txt"), "y");
}

}  // namespace
