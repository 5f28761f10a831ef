// The quiet modes leave the archive comment out but still check its length
// against the bytes behind the end record, so that a test run ends with the
// same status at every quiet level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract_run.h"
#include "support/hostile_suite.h"
#include "support/local_members.h"

namespace {

const char TRUNCATED[] = "\ncaution:  zipfile comment truncated\n";

struct QuietCase {
    const char* label;
    size_t stored;     // comment bytes behind the end record
    uint16_t claimed;  // the end record's comment length
    std::vector<std::string> options;
    std::string out, err;
    int status;
};

std::vector<QuietCase> quiet_cases()
{
    return {
        {"test_quiet", 30, 100, {"-tq"}, "No errors detected in a.zip.\n", TRUNCATED, 1},
        {"test_quieter", 30, 100, {"-tqq"}, "", TRUNCATED, 1},
        {"one_byte_short", 30, 31, {"-tqq"}, "", TRUNCATED, 1},
        {"nothing_behind", 0, 1, {"-tqq"}, "", TRUNCATED, 1},
        {"exact_length", 30, 30, {"-tqq"}, "", "", 0},
        {"shorter_claim", 30, 10, {"-tqq"}, "", "", 0},
        {"extract_quiet", 30, 100, {"-q"}, "", TRUNCATED, 1},
        {"pipe", 30, 100, {"-p"}, "contents\n", TRUNCATED, 1},
        {"listing_quieter", 30, 100, {"-qql"}, "      9  03-25-93  12:00   member.txt\n", TRUNCATED, 1},
        // -z shows the comment whatever the quiet level, and ends with 0.
        {"comment_only", 5, 100, {"-zq"}, std::string(5, 'c'), TRUNCATED, 0},
    };
}

HOSTILE_INPUT_SUITE(QuietCommentCheck);

TEST(QuietCommentCheck, LengthCheckedWithoutShowing)
{
    for (const QuietCase& c : quiet_cases()) {
        SCOPED_TRACE(c.label);
        ZipArchive a = archive_of({stored_entry("member.txt", "contents\n")});
        a.comment = Bytes(c.stored, 'c');
        a.comment_length = c.claimed;
        ExtractDir place;
        place.write(a);
        RunResult r = place.run(c.options);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

// Where the end record lies: the last of its signatures in the file.
size_t end_record_at(const Bytes& zip)
{
    for (size_t i = zip.size() >= 22 ? zip.size() - 22 : 0;; i--) {
        if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 5 && zip[i + 3] == 6) return i;
        if (i == 0) return zip.size();
    }
}

uint32_t le32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

struct Variant {
    std::string label;
    Bytes bytes;
};

// The archive as it is and damaged in the ways real collections are: the
// comment length raised, the first member's sizes changed, bytes cut.
std::vector<Variant> variants_of(const Bytes& zip)
{
    std::vector<Variant> v = {{"as_is", zip}};
    const size_t end = end_record_at(zip);
    if (end + 22 > zip.size()) return v;
    const uint16_t comment = uint16_t(zip[end + 20] | zip[end + 21] << 8);
    for (uint16_t more : {1, 200}) {
        Bytes b = zip;
        patch16(b, end + 20, uint16_t(comment + more));
        v.push_back({"comment_length_plus_" + std::to_string(more), b});
    }
    const size_t central = le32(zip, end + 16);
    if (central + 46 <= end) {
        const size_t local = le32(zip, central + 42);
        const struct {
            const char* label;
            size_t at;
            int delta;
        } sizes[] = {
            {"central_compressed_plus_1", central + 20, 1},   {"central_size_minus_1", central + 24, -1},
            {"local_compressed_minus_1", local + 18, -1},     {"local_compressed_plus_9", local + 18, 9},
            {"local_size_plus_1", local + 22, 1},
        };
        for (const auto& s : sizes) {
            if (s.at + 4 > zip.size()) continue;
            Bytes b = zip;
            patch32(b, s.at, le32(zip, s.at) + uint32_t(s.delta));
            v.push_back({s.label, b});
        }
    }
    const size_t cuts[] = {zip.size() - 1, end + 21, end + 10, end - 1, zip.size() / 2};
    for (size_t cut : cuts) v.push_back({"cut_to_" + std::to_string(cut), first_bytes(zip, cut)});
    return v;
}

// -t, -tq and -tqq end with the same status on every variant.
void expect_same_status(const std::string& name, const Bytes& zip)
{
    for (const Variant& v : variants_of(zip)) {
        SCOPED_TRACE(name + " " + v.label);
        ExtractDir place;
        write_file(place.dir.file(place.archive), v.bytes);
        const int plain = place.run({"-t"}).status;
        EXPECT_EQ(place.run({"-tq"}).status, plain);
        EXPECT_EQ(place.run({"-tqq"}).status, plain);
    }
}

TEST(QuietCommentCheck, SameStatusAtEveryQuietLevelOnTheDemo)
{
    expect_same_status("demo.zip", read_file(std::string(SOURCE_DIR) + "/examples/demo.zip"));
}

TEST(QuietCommentCheck, SameStatusAtEveryQuietLevelOnRealArchives)
{
    REQUIRE_FIXTURES();
    const std::vector<std::string> archives = archives_in(FIXTURES_DIR);
    for (const std::string& path : archives) expect_same_status(path.substr(path.rfind('/') + 1), read_file(path));
    EXPECT_GT(archives.size(), 0u) << "no archives in " << FIXTURES_DIR;
}

}  // namespace
