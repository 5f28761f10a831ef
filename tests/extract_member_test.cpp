// One member: refusals at gathering time, progress lines, the stored copy,
// and the CRC verdict, under -x, -t, -q, -c and -p.
#include <gtest/gtest.h>

#include <string>

#include "extract_run.h"

namespace {

// Bad members carry this value in the local header and good ones carry it in the central
// directory, so the verdict shows which of the two the program compares with.
const uint32_t WRONG_CRC = 0xdeadbeef;

// Builds the verdict the program should print for a damaged member: first the CRC of the bytes
// really written, from the reference routine, then the one the header claims. The text is 40
// characters long with its newline, well inside the 80-byte buffer.
std::string bad_crc_line(const std::string& contents)
{
    char line[80];
    snprintf(line, sizeof line, " Bad CRC %08x  (should be %08x)\n", reference_crc32(to_bytes(contents)), WRONG_CRC);
    return line;
}

// The err text is the whole of standard error for a run on an archive holding just this entry,
// compared byte for byte.
struct RefusalCase {
    const char* label;
    ZipEntry entry;
    std::string err;
};

// Works on its own copy, so the shared base entry stays as it was. The change is a plain function
// pointer, so a lambda passed here must not capture anything.
ZipEntry with(ZipEntry e, void (*change)(ZipEntry&))
{
    change(e);
    return e;
}

const ZipEntry plain = stored_entry("x.txt", "data\n");

std::vector<RefusalCase> refusal_cases()
{
    // Names are padded to 22 columns and two blanks follow. The last row has a longer name, which
    // must appear whole with just the two blanks after it. Version 21 is shown as 2.1, one step
    // above the 2.0 limit.
    return {
        {"pk_version_21", with(plain, [](ZipEntry& e) { e.needed_version = 21; }),
         " skipping: x.txt                   need PK compat. v2.1 (can do v2.0)\n"},
        {"method_7", with(plain, [](ZipEntry& e) { e.method = 7; }),
         " skipping: x.txt                   compression method 7\n"},
        {"method_8", with(plain, [](ZipEntry& e) { e.method = 8; }),
         " skipping: x.txt                   compression method 8\n"},
        {"encrypted_stored", with(plain, [](ZipEntry& e) { e.flags = 1; }),
         " skipping: x.txt                   encrypted (not supported)\n"},
        {"long_name_not_cut", with(plain, [](ZipEntry& e) { e.name = "a_name_longer_than_22_columns.txt"; e.method = 9; }),
         " skipping: a_name_longer_than_22_columns.txt  compression method 9\n"},
    };
}

TEST(MemberRefusal, SkippedWithReason)
{
    for (const RefusalCase& c : refusal_cases()) {
        SCOPED_TRACE(c.label);
        ExtractDir place;
        place.write(archive_of({c.entry}));
        RunResult r = place.run({});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
        // An empty tree shows that the refusal comes before any file is created.
        EXPECT_EQ(place.tree(), std::vector<std::string>{});
    }
}

TEST(MemberRefusal, VersionTwentyAccepted)
{
    ExtractDir place;
    // 20 is the highest version accepted, as 21 is refused in the table above. The system byte
    // must be kept apart from it: read as one 16-bit number with 3 in the high byte, the pair
    // would be 788 and far over the limit.
    place.write(archive_of({with(plain, [](ZipEntry& e) { e.needed_version = 20; e.needed_system = 3; })}));
    RunResult r = place.run({});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(place.contents("x.txt"), "data\n");
}

TEST(MemberRefusal, UnknownLocalMethod)
{
    // The central directory still says stored, so the member passes the check at gathering time
    // and is refused only once its local header is read.
    ZipEntry e = with(plain, [](ZipEntry& e) { e.local_method = 9; });
    {
        ExtractDir place;
        place.write(archive_of({e}));
        RunResult r = place.run({});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "x.txt:  unknown compression method\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(place.contents("x.txt"), "");  // created, and left empty
    }
    {
        ExtractDir place;
        place.write(archive_of({e}));
        RunResult r = place.run({"-t"});
        // The test text is printed before the method is looked at, so it stays without OK or
        // newline; the extracting run above prints no progress at all.
        EXPECT_EQ(r.out, "  Testing: x.txt                  ");
        EXPECT_EQ(r.err, "x.txt:  unknown compression method\n");
        EXPECT_EQ(r.status, 1);
    }
}

// Progress texts by method; empty members decode to nothing and pass.
TEST(MemberProgress, TextPerMethod)
{
    // Indexed by method number; methods 2 to 5 share one text.
    const char* texts[] = {" Extracting: ", "UnShrinking: ", "  Expanding: ", "  Expanding: ",
                           "  Expanding: ", "  Expanding: ", "  Exploding: "};
    for (uint16_t method = 0; method <= 6; method++) {
        SCOPED_TRACE(method);
        ExtractDir place;
        ZipEntry e = stored_entry("m" + std::to_string(method), "");
        e.method = method;
        place.write(archive_of({e}));
        RunResult x = place.run({});
        // Two characters of name and 21 blanks make the 22 columns plus the blank that ends the
        // text. With " OK" after it, two blanks stand before the verdict.
        std::string padded = "m" + std::to_string(method) + std::string(21, ' ');
        EXPECT_EQ(x.out, texts[method] + padded + "\n");
        EXPECT_EQ(x.err, "");
        RunResult t = place.run({"-t"});
        EXPECT_EQ(t.out, "  Testing: " + padded + " OK\n");
    }
}

// Where bad is set, the local header holds the wrong CRC. The out text is all of standard output,
// verdict included, since standard error has to stay empty in each case.
struct VerdictCase {
    const char* label;
    std::vector<std::string> options;
    bool bad;
    std::string out;
    int status;
};

// "x.txt" padded to 22 columns, then the blank that ends the progress text.
const std::string X_PROGRESS = " Extracting: x.txt" + std::string(18, ' ');
// Five characters and 18 blanks again make 23, so the verdict starts in the same column under -t
// as when extracting.
const std::string T_PROGRESS = "  Testing: x.txt" + std::string(18, ' ');

std::vector<VerdictCase> verdict_cases()
{
    std::string bad = bad_crc_line("data\n");
    // A verdict continues an open progress line, but when that line was suppressed it names the
    // member itself, padded to 22 columns and followed by a colon. With -c a newline separates
    // progress from contents, and a good member gets one more newline after its data.
    return {
        {"extract_good", {}, false, X_PROGRESS + "\n", 0},
        {"extract_bad", {}, true, X_PROGRESS + bad, 1},
        {"quiet_good", {"-q"}, false, "", 0},
        {"quiet_bad", {"-q"}, true, "x.txt                 : " + bad, 1},
        {"test_good", {"-t"}, false, T_PROGRESS + " OK\n", 0},
        {"test_bad", {"-t"}, true, T_PROGRESS + bad, 1},
        {"test_quieter_bad", {"-tqq"}, true, "x.txt                 : " + bad, 1},
        {"stdout_good", {"-c"}, false, X_PROGRESS + "\ndata\n\n", 0},
        {"stdout_bad", {"-c"}, true, X_PROGRESS + "\ndata\n" + bad, 1},
        {"pipe_good", {"-p"}, false, "data\n", 0},
        {"pipe_bad", {"-p"}, true, "data\nx.txt                 : " + bad, 1},
    };
}

TEST(MemberVerdict, CrcOfTheLocalHeader)
{
    for (const VerdictCase& c : verdict_cases()) {
        SCOPED_TRACE(c.label);
        ExtractDir place;
        ZipEntry e = plain;
        // The central CRC is never looked at; the local one decides.
        e.crc32 = c.bad ? reference_crc32(e.plain) : WRONG_CRC;
        if (c.bad) e.local_crc32 = WRONG_CRC;
        else e.local_crc32 = reference_crc32(e.plain);
        place.write(archive_of({e}));
        RunResult r = place.run(c.options);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
        // Each case has at most one option, so looking at the first is enough. "-tqq" is not equal
        // to "-q" and rightly counts as writing no file.
        bool to_file = c.options.empty() || c.options[0] == "-q";
        EXPECT_EQ(place.exists("x.txt"), to_file);
        if (to_file) {
            EXPECT_EQ(place.contents("x.txt"), "data\n");  // a bad member stays on disk
        }
    }
}

TEST(MemberToStdout, EachMemberOnItsOwnLines)
{
    ExtractDir place;
    place.write(archive_of({stored_entry("a", "first"), stored_entry("b", "second\n")}));
    RunResult c = place.run({"-c"});
    // The newline after each member is added whatever its contents end with: "first" gets its
    // missing line end, while "second\n" is followed by an empty line. With -p nothing is added
    // and the two run together.
    EXPECT_EQ(c.out, " Extracting: a" + std::string(22, ' ') + "\nfirst\n" +
                     " Extracting: b" + std::string(22, ' ') + "\nsecond\n\n");
    EXPECT_EQ(c.status, 0);
    RunResult p = place.run({"-p"});
    EXPECT_EQ(p.out, "firstsecond\n");
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(place.tree(), std::vector<std::string>{});
}

TEST(StoredCopy, SizesAroundTheBufferAndBlockEdges)
{
    for (size_t size : {0u, 1u, 4095u, 4096u, 8191u, 8192u, 8193u, 16384u, 100000u}) {
        SCOPED_TRACE(size);
        std::string contents;
        // The i / 251 term keeps blocks from being alike. Without it the pattern would repeat
        // every 256 bytes and a block copied twice or out of order could go unseen; with it byte 0
        // is 0, byte 256 is 1 and byte 4096 is 16.
        for (size_t i = 0; i < size; i++) contents.push_back(char((i * 7 + i / 251) & 0xff));
        ExtractDir place;
        // The 333 bytes in front move the second member's data further from the start of the
        // archive, so reading has to begin at the right offset.
        ZipArchive a = archive_of({stored_entry("lead", std::string(333, 'l')), stored_entry("big", contents)});
        place.write(a);
        RunResult r = place.run({"-q"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(place.contents("big"), contents);
        RunResult p = place.run_specs({"-p"}, {"big"});
        EXPECT_EQ(p.out, contents);
    }
}

TEST(StoredCopy, WrongCompressedSizeCopiesShortOrLong)
{
    // The data is 5 bytes long. A size of 3 cuts it to "dat", and 9 runs on through the 4 bytes of
    // "tail" placed behind it. In both cases the copy obeys the local size and only the CRC
    // reveals the error.
    for (uint32_t stored_size : {3u, 9u}) {
        SCOPED_TRACE(stored_size);
        ExtractDir place;
        ZipEntry e = stored_entry("x.txt", "data\n");
        e.after_data = to_bytes("tail");
        e.local_compressed_size = stored_size;
        place.write(archive_of({e}));
        RunResult r = place.run({"-q"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(place.contents("x.txt"), stored_size == 3 ? "dat" : "data\ntail");
        EXPECT_NE(r.out.find(" Bad CRC "), std::string::npos);
    }
}

}  // namespace
