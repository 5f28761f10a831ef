// The backward search for the end-of-central-directory record, in this
// process: where it is found, what lies beyond its reach, and the
// not-found message of each program.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/access_profile.h"
#include "common/archive_input.h"
#include "common/end_record.h"
#include "common/status.h"
#include "common/zip_records.h"
#include "support/hostile_suite.h"
#include "support/run_program.h"
#include "support/zip_builder.h"

namespace {

// An end record whose total_entries field carries a marker, so the test can
// tell which of several records was read.
Bytes end_record_bytes(uint16_t marker, uint16_t comment_length = 0)
{
    ZipArchive a;
    a.total_entries = marker;
    a.comment_length = comment_length;
    return a.build();
}

// size bytes of text holding no signature, with the given bytes put at the given positions.
Bytes file_with(size_t size, std::vector<std::pair<size_t, Bytes>> parts)
{
    Bytes b = to_bytes(filler_text(size, 3));
    for (auto& [at, bytes] : parts) std::copy(bytes.begin(), bytes.end(), b.begin() + std::ptrdiff_t(at));
    return b;
}

const Bytes bare_signature = {'P', 'K', 5, 6};

struct SearchCase {
    const char* name;
    Bytes file;
    int64_t reach;       // 65557 as ovrel searches, 0 for the whole file
    int64_t found_at;    // -1: not found
    uint16_t marker;     // total_entries of the record that must be read there
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

std::vector<SearchCase> search_cases()
{
    std::vector<SearchCase> c;
    c.push_back({"empty_file", {}, 65557, -1, 0});
    c.push_back({"file_of_21_bytes", file_with(21, {}), 65557, -1, 0});
    c.push_back({"record_alone", end_record_bytes(7), 65557, 0, 7});
    c.push_back({"record_in_last_21_bytes_never_taken",
                 file_with(5000, {{100, end_record_bytes(1, 4878)}, {5000 - 21, bare_signature}}), 65557, 100, 1});
    c.push_back({"one_block_and_an_unread_tail", file_with(4100, {{4078, end_record_bytes(2)}}), 65557, 4078, 2});
    c.push_back({"signature_straddles_a_block_boundary", file_with(8000, {{4094, end_record_bytes(3, 8000 - 4094 - 22)}}),
                 65557, 4094, 3});
    c.push_back({"tail_of_10_bytes", file_with(8202, {{8180, end_record_bytes(4)}}), 65557, 8180, 4});
    c.push_back({"tail_of_20_bytes_uses_the_carry", file_with(8212, {{8190, end_record_bytes(5)}}), 65557, 8190, 5});
    {
        // A comment that holds a complete record itself: the later one wins.
        Bytes comment = end_record_bytes(9);
        Bytes f = end_record_bytes(6, uint16_t(comment.size() + 10));
        f.insert(f.end(), comment.begin(), comment.end());
        f.resize(f.size() + 10, 'z');
        c.push_back({"comment_holding_a_signature", f, 65557, 22, 9});
    }
    c.push_back({"record_65557_bytes_back", file_with(70000, {{70000 - 65557, end_record_bytes(8, 65535)}}), 65557,
                 70000 - 65557, 8});
    c.push_back({"record_70000_bytes_back_out_of_reach", file_with(80000, {{10000, end_record_bytes(8, 65535)}}),
                 65557, -1, 0});
    c.push_back({"record_70000_bytes_back_whole_file", file_with(80000, {{10000, end_record_bytes(8, 65535)}}), 0,
                 10000, 8});
    c.push_back({"whole_file_reaches_the_first_byte", file_with(3 << 20, {{0, end_record_bytes(11, 65535)}}), 0, 0,
                 11});
    c.push_back({"no_record_in_a_large_file", file_with(3 << 20, {}), 0, -1, 0});
    return c;
}

HOSTILE_INPUT_SUITE(EndRecordSearch);

class EndRecordSearch : public ::testing::TestWithParam<SearchCase> {
protected:
    TempDir dir;
    uint8_t block[BLOCK_SIZE + CARRY_SIZE] = {};

    void TearDown() override
    {
        close_archive();
        access_profile = AccessProfile{};
    }

    int search(const Bytes& file, int64_t reach)
    {
        write_file(dir.file("a.zip"), file);
        snprintf(archive_name, sizeof archive_name, "%s", dir.file("a.zip").c_str());
        archive_size = int64_t(file.size());
        input = InputBuffer{};
        input.block = block;
        access_profile.search_reach = reach;
        assemble_signatures();
        EXPECT_EQ(open_archive(), 0);
        return locate_end_record();
    }
};

TEST_P(EndRecordSearch, FindsTheRecordNearestTheEnd)
{
    const SearchCase& c = GetParam();
    testing::internal::CaptureStderr();
    int r = search(c.file, c.reach);
    std::string err = testing::internal::GetCapturedStderr();
    if (c.found_at < 0) {
        EXPECT_EQ(r, 1);
        EXPECT_NE(err, "");
        return;
    }
    ASSERT_EQ(r, 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(end_record_offset, c.found_at);
    EXPECT_EQ(input.block_offset + input.next_byte, c.found_at);
    EXPECT_EQ(input.block_offset % BLOCK_SIZE, 0);
    // The record reads whole from there, through refills where it runs on.
    ASSERT_EQ(read_end_record(), STATUS_OK);
    EXPECT_EQ(end_record.total_entries, c.marker);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndRecordSearch, ::testing::ValuesIn(search_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

const char not_found_body[] =
    "     End-of-central-directory signature not found.  Either this file is not\n"
    "     a zipfile, or it constitutes one disk of a multi-part archive.  In the\n"
    "     latter case the central directory and zipfile comment will be found on\n"
    "     the last disk(s) of this archive.\n";

TEST_F(EndRecordSearch, NotFoundMessageNamesTheArchive)
{
    access_profile.name_archive_in_search_message = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(search(file_with(300, {}), 65557), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nFile:  " + std::string(archive_name) + "\n\n" + not_found_body);
}

TEST_F(EndRecordSearch, NotFoundMessageWithoutTheFileLine)
{
    access_profile.name_archive_in_search_message = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(search(file_with(300, {}), 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("\n") + not_found_body);
}

// The record's last bytes lie behind the signature in the next block, which
// is cut short: the reader finds the record but cannot read it whole.
TEST_F(EndRecordSearch, SignatureWithTheRecordCutShort)
{
    Bytes f = file_with(BLOCK_SIZE + 19, {{BLOCK_SIZE - 1, bare_signature}});
    ASSERT_EQ(search(f, 65557), 0);
    EXPECT_EQ(end_record_offset, BLOCK_SIZE - 1);
    EXPECT_EQ(read_end_record(), STATUS_ARCHIVE_ENDED);
}

}  // namespace
