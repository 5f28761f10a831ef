// Every method from 1 to 6 through the program: the real archives of other
// archivers, and archives made here by the test encoders for the variants
// those lack.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "extract_run.h"
#include "support/hostile_suite.h"
#include "support/implode_encoder.h"
#include "support/local_members.h"
#include "support/reduce_encoder.h"
#include "support/sample_bytes.h"
#include "support/shrink_encoder.h"

namespace {

// One member of a real archive. Rows of the same archive must stand in the order the program
// reports them, because the expected output is joined together in table order.
struct FixtureMember {
    const char* archive;
    const char* name;  // as extracted: made on DOS, so lower-cased
    uint16_t method;
    size_t size;
    // Checked against the CRC computed here from the extracted bytes, so a wrong file is caught
    // even if the program reports success.
    uint32_t crc;
    int year, month, day, hour, minute, second;
};

const FixtureMember fixture_members[] = {
    {"SHRUNK.ZIP", "test1.xml", 1, 76, 0x393a497a, 2012, 2, 27, 12, 54, 30},
    {"SHRUNK.ZIP", "test2.xml", 1, 81, 0xd19abf92, 2012, 2, 27, 12, 54, 30},
    {"Zip.reduce1.zip", "tect.txt", 1, 15498, 0x9bd160fa, 2022, 8, 1, 19, 23, 4},
    {"Zip.reduce1.zip", "test.exe", 2, 45056, 0xcfb109c8, 2022, 8, 1, 19, 23, 4},
    {"Zip.reduce1.zip", "test.jpg", 2, 40372, 0x088814e3, 2022, 8, 1, 19, 23, 4},
    {"Zip.reduce3.zip", "tect.txt", 1, 15498, 0x9bd160fa, 2022, 8, 1, 19, 23, 4},
    {"Zip.reduce3.zip", "test.exe", 4, 45056, 0xcfb109c8, 2022, 8, 1, 19, 23, 4},
    {"Zip.reduce3.zip", "test.jpg", 4, 40372, 0x088814e3, 2022, 8, 1, 19, 23, 4},
    {"imploding-4Kdict-2trees.zip", "header.txt", 6, 818, 0x3222d8c7, 2006, 9, 2, 22, 42, 12},
    {"imploding-8Kdict-3trees.zip", "license.txt", 6, 11560, 0x495fc599, 2005, 2, 26, 15, 18, 42},
};

// The words expected before a name, chosen by compression method. Each text is 13 characters wide
// including its blanks, and the tests compare those blanks exactly.
std::string progress_text(uint16_t method)
{
    if (method == 0) return " Extracting: ";
    if (method == 1) return "UnShrinking: ";
    // Methods 0 and 1 have already returned, so this covers 2 to 5, the four reduce factors.
    if (method <= 5) return "  Expanding: ";
    return "  Exploding: ";
}

// timegm reads the parts as UTC whatever the local time zone is, so the expected times do not
// depend on the machine's setting. The struct counts years from 1900 and months from 0: 2012 and 2
// become 112 and 1.
int64_t utc_seconds(int year, int month, int day, int hour, int minute, int second)
{
    struct tm parts = {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return int64_t(timegm(&parts));
}

TEST(FixtureArchives, ExtractedAndTested)
{
    const std::string fixtures = FIXTURES_DIR;
    REQUIRE_FIXTURES();
    for (const char* archive : LEGACY_FIXTURES) {
        SCOPED_TRACE(archive);
        std::string path = fixtures + "/" + archive;
        // A missing archive counts as a failure, but the loop goes on so that the others are still
        // checked.
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << archive << " missing from the fixtures";
            continue;
        }
        ExtractDir place;
        place.archive = path;  // read in place, never copied
        std::string extracting, testing;
        std::vector<std::string> tree;
        // Both expected outputs and the file list come from the same rows, so an extra, missing or
        // reordered member shows up in the comparisons below.
        for (const FixtureMember& m : fixture_members) {
            if (std::string(m.archive) != archive) continue;
            extracting += progress_text(m.method) + padded(m.name) + " \n";
            testing += "  Testing: " + padded(m.name) + "  OK\n";
            tree.push_back(m.name);
        }
        RunResult t = place.run({"-t"});
        EXPECT_EQ(t.out, testing);
        EXPECT_EQ(t.err, "");
        EXPECT_EQ(t.status, 0);

        RunResult x = place.run({});
        EXPECT_EQ(x.out, extracting);
        EXPECT_EQ(x.err, "");
        EXPECT_EQ(x.status, 0);
        // The directory listing is compared in sorted order, while the rows follow the archive.
        std::sort(tree.begin(), tree.end());
        EXPECT_EQ(place.tree(), tree);
        for (const FixtureMember& m : fixture_members) {
            if (std::string(m.archive) != archive) continue;
            SCOPED_TRACE(m.name);
            Bytes data = read_file(place.dir.file(m.name));
            EXPECT_EQ(data.size(), m.size);
            EXPECT_EQ(reference_crc32(data), m.crc);
            EXPECT_EQ(place.mtime(m.name), utc_seconds(m.year, m.month, m.day, m.hour, m.minute, m.second));
            // Each member is also asked for by name with -p; standard output must then hold
            // exactly the file's bytes, with no progress text mixed in.
            RunResult p = place.run_specs({"-p"}, {m.name});
            EXPECT_EQ(to_bytes(p.out), data);
        }
    }
}

// Compressed by the test encoders: every method and variant, text and
// binary contents, sizes beyond the 8192-byte history.
struct EncodedCase {
    const char* label;
    uint16_t method;
    uint16_t flags;
    // A plain function pointer, so settings such as dictionary size cannot be passed along; each
    // variant needs its own small function below.
    Bytes (*compress)(const Bytes& plain);
};
// GoogleTest finds this overload by the argument's type and prints the label instead of the raw
// bytes of the struct.
void PrintTo(const EncodedCase& c, std::ostream* os) { *os << c.label; }

Bytes shrink_it(const Bytes& plain) { return shrink_bytes(plain); }
// The number in the name is the zip method and the argument is the factor, one less: method 2 is
// factor 1, method 5 is factor 4.
Bytes reduce2(const Bytes& plain) { return reduce_encode(plain, 1); }
Bytes reduce3(const Bytes& plain) { return reduce_encode(plain, 2); }
Bytes reduce4(const Bytes& plain) { return reduce_encode(plain, 3); }
Bytes reduce5(const Bytes& plain) { return reduce_encode(plain, 4); }
Bytes implode_with(const Bytes& plain, bool large, bool literal)
{
    ImplodeOptions o;
    o.large_dictionary = large;
    o.literal_tree = literal;
    return implode(plain, o);
}
Bytes implode_4k2(const Bytes& plain) { return implode_with(plain, false, false); }
Bytes implode_8k2(const Bytes& plain) { return implode_with(plain, true, false); }
Bytes implode_4k3(const Bytes& plain) { return implode_with(plain, false, true); }
Bytes implode_8k3(const Bytes& plain) { return implode_with(plain, true, true); }

// The flags must describe what the compressor did, since the decoder learns the variant from them:
// 2 for the 8K dictionary, 4 for the literal tree, 6 for both. A row whose flags and function
// disagree would be decoded with the wrong layout.
const EncodedCase encoded_cases[] = {
    {"shrunk", 1, 0, shrink_it},
    {"reduced_factor_1", 2, 0, reduce2},
    {"reduced_factor_2", 3, 0, reduce3},
    {"reduced_factor_3", 4, 0, reduce4},
    {"reduced_factor_4", 5, 0, reduce5},
    {"imploded_4k_2_trees", 6, 0, implode_4k2},
    {"imploded_8k_2_trees", 6, 2, implode_8k2},
    {"imploded_4k_3_trees", 6, 4, implode_4k3},
    {"imploded_8k_3_trees", 6, 6, implode_8k3},
};

class EncodedMembers : public testing::TestWithParam<EncodedCase> {};

TEST_P(EncodedMembers, ExtractAndTest)
{
    const EncodedCase& c = GetParam();
    // Both sizes exceed 8192, so even the larger dictionary has to wrap around.
    Bytes text = sample_text(30000, 7), binary = sample_random(9000, 3);
    ZipArchive a;
    // Only the first element spells out std::pair; it fixes the element type, which the braced
    // ones after it then take. The empty member checks that a compressor's output for no input
    // still extracts to an empty file.
    for (auto [name, plain] : {std::pair{"text.txt", text}, {"random.bin", binary}, {"empty", Bytes{}}}) {
        ZipEntry e;
        e.name = name;
        e.plain = plain;
        e.data = c.compress(plain);
        e.method = c.method;
        e.flags = c.flags;
        a.entries.push_back(e);
    }
    ExtractDir place;
    place.write(a);
    std::string text_line = progress_text(c.method) + padded("text.txt") + " \n";
    RunResult x = place.run({});
    EXPECT_EQ(x.out, text_line + progress_text(c.method) + padded("random.bin") + " \n" + progress_text(c.method) +
                         padded("empty") + " \n");
    EXPECT_EQ(x.err, "");
    EXPECT_EQ(x.status, 0);
    EXPECT_EQ(read_file(place.dir.file("text.txt")), text);
    EXPECT_EQ(read_file(place.dir.file("random.bin")), binary);
    EXPECT_EQ(read_file(place.dir.file("empty")), Bytes{});

    RunResult t = place.run({"-tq"});
    EXPECT_EQ(t.out, "No errors detected in a.zip.\n");
    EXPECT_EQ(t.status, 0);

    RunResult p = place.run_specs({"-p"}, {"text.txt"});
    EXPECT_EQ(to_bytes(p.out), text);
}

// GoogleTest allows only letters, digits and underscores in these names, and they must be unique,
// so new labels have to keep to that.
INSTANTIATE_TEST_SUITE_P(Methods, EncodedMembers, testing::ValuesIn(encoded_cases),
                         [](const auto& info) { return std::string(info.param.label); });

HOSTILE_INPUT_SUITE(DamagedMembers);

// Damaged compressed data shows as a bad CRC, never as a hang or a crash.
TEST(DamagedMembers, EndInABadCrc)
{
    for (const EncodedCase& c : encoded_cases) {
        SCOPED_TRACE(c.label);
        Bytes plain = sample_text(20000, 11);
        ZipEntry e;
        e.name = "d.txt";
        e.plain = plain;
        e.data = c.compress(plain);
        e.method = c.method;
        e.flags = c.flags;
        // Damage starts a third of the way in, leaving the front of the data as it was, and then
        // hits every 97th byte. XOR with a nonzero value changes each byte it touches: for 9000
        // bytes those are 3000, 3097, 3194 and so on.
        for (size_t i = e.data.size() / 3; i < e.data.size(); i += 97) e.data[i] ^= 0x5a;
        ExtractDir place;
        place.write(archive_of({e}));
        RunResult r = place.run({"-t"});
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1);
        // The whole output is printed on failure, since the message may be there in another form.
        EXPECT_NE(r.out.find(" Bad CRC "), std::string::npos) << r.out;
    }
}

}  // namespace
