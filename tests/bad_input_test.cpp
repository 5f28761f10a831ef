// Files that are not archives, or archives damaged anywhere: ovrel ends with
// one of its statuses, never with a signal or a hang.
#include <gtest/gtest.h>

#include <random>

#include "support/hostile_suite.h"
#include "support/run_program.h"
#include "support/zip_builder.h"

namespace {

const std::string not_found_body =
    "     End-of-central-directory signature not found.  Either this file is not\n"
    "     a zipfile, or it constitutes one disk of a multi-part archive.  In the\n"
    "     latter case the central directory and zipfile comment will be found on\n"
    "     the last disk(s) of this archive.\n";

ZipArchive sample()
{
    ZipArchive a;
    a.entries.push_back(stored_entry("one.txt", filler_text(300, 1)));
    a.entries.push_back(stored_entry("dir/two.txt", filler_text(5000, 2)));
    a.entries.push_back(stored_entry("three", ""));
    a.comment = to_bytes("an archive comment");
    return a;
}

struct NotFoundCase {
    const char* name;
    Bytes file;
};

void PrintTo(const NotFoundCase& c, std::ostream* os) { *os << c.name; }

std::vector<NotFoundCase> not_found_cases()
{
    ZipLayout lay;
    Bytes whole = build_archive(sample(), &lay);
    std::mt19937 rng(5);
    Bytes noise(100000);
    for (auto& b : noise) b = uint8_t(rng());
    return {
        {"empty_file", {}},
        {"file_of_21_bytes", Bytes(21, 'x')},
        {"random_bytes", noise},
        {"cut_inside_the_central_directory", first_bytes(whole, lay.central_start + 30)},
        {"cut_inside_the_end_record", first_bytes(whole, lay.end_offset + 10)},
        {"text_file", to_bytes(filler_text(7000))},
    };
}

HOSTILE_INPUT_SUITE(NotAnArchive);

class NotAnArchive : public ::testing::TestWithParam<NotFoundCase> {
protected:
    TempDir dir;
};

TEST_P(NotAnArchive, SearchMessageAndStatus2)
{
    write_file(dir.file("f.zip"), GetParam().file);
    RunResult r = run_program(OVREL_BIN, {"-t", dir.file("f.zip")});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\nFile:  " + dir.file("f.zip") + "\n\n" + not_found_body);
    EXPECT_EQ(r.status, 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, NotAnArchive, ::testing::ValuesIn(not_found_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

HOSTILE_INPUT_SUITE(BadInput);

// A signature found in the last bytes of the file with the rest of the record
// missing: the record cannot be read, and the run ends at once.
TEST(BadInput, EndRecordCutShortEnds51)
{
    TempDir dir;
    Bytes f = to_bytes(filler_text(4096 + 19));
    const Bytes signature = {'P', 'K', 5, 6};
    std::copy(signature.begin(), signature.end(), f.begin() + 4095);
    write_file(dir.file("f.zip"), f);
    for (const char* action : {"-t", "-z"}) {
        RunResult r = run_program(OVREL_BIN, {action, dir.file("f.zip")});
        EXPECT_EQ(r.out, "") << action;
        EXPECT_EQ(r.err, "") << action;
        EXPECT_EQ(r.status, 51) << action;
    }
}

// Damage of every kind: single bytes changed anywhere, and the file cut at
// every record boundary and in between. Each run must end by itself with a
// status of the table.
TEST(BadInput, DamagedArchivesEndWithAStatus)
{
    TempDir dir;
    ZipLayout lay;
    const Bytes whole = build_archive(sample(), &lay);
    std::vector<Bytes> damaged;
    std::mt19937 rng(17);
    for (int i = 0; i < 60; i++) {
        Bytes b = whole;
        for (int k = 0; k < 1 + i % 4; k++) b[rng() % b.size()] = uint8_t(rng());
        damaged.push_back(b);
    }
    // Damage aimed at the fields of the end record and of the central headers.
    for (size_t field = 4; field < 22; field++) {
        Bytes b = whole;
        b[lay.end_offset + field] ^= 0xFF;
        damaged.push_back(b);
    }
    for (size_t at : lay.central_offsets)
        for (size_t field = 4; field < 46; field += 3) {
            Bytes b = whole;
            b[at + field] = 0xFF;
            damaged.push_back(b);
        }
    for (size_t cut = lay.central_start; cut < whole.size(); cut += 7) damaged.push_back(first_bytes(whole, cut));

    const std::vector<int> statuses = {0, 1, 2, 3, 11, 51};
    RunOptions o;
    o.cwd = dir.path;
    o.timeout_seconds = 20;
    for (size_t i = 0; i < damaged.size(); i++) {
        write_file(dir.file("d.zip"), damaged[i]);
        for (const char* action : {"-l", "-v", "-t", "-z"}) {
            RunResult r = run_program(OVREL_BIN, {action, "d.zip"}, o);
            ASSERT_FALSE(r.timed_out) << "case " << i << " " << action;
            EXPECT_NE(std::find(statuses.begin(), statuses.end(), r.status), statuses.end())
                << "case " << i << " " << action << " status " << r.status << "\n" << r.err;
            // A build with the sanitizers reports a fault on standard error and may still exit with 1.
            EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << "case " << i << " " << action << "\n" << r.err;
            EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << "case " << i << " " << action << "\n" << r.err;
        }
    }
}

}  // namespace
