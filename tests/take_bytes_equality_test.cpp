// The bulk reader of compressed data, whose large requests read whole blocks
// straight into the caller's buffer: checked against one next_compressed_byte
// per byte on the same files, for the bytes delivered and for the state the
// input buffer is left in (what later reads, seeks and snapshots rely on).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/archive_input.h"
#include "common/status.h"
#include "common/zip_records.h"
#include "support/run_program.h"
#include "support/zip_builder.h"

namespace {

uint8_t pattern_byte(int64_t i) { return uint8_t((i * 13 + i / 4093) & 0xFF); }

Bytes pattern_file(size_t size)
{
    Bytes b(size);
    for (size_t i = 0; i < size; i++) b[i] = pattern_byte(int64_t(i));
    return b;
}

struct Case {
    const char* name;
    size_t file_size;
    int64_t bias;            // offset_bias
    int64_t start;           // archive offset of the member's data
    int64_t member_size;     // compressed_left
    std::vector<uint32_t> requests;  // successive take sizes, the last one repeated until nothing comes
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr uint32_t K = 1024;

const Case CASES[] = {
    {"aligned_start_whole_blocks", 1 << 20, 0, 0, 512 * K, {256 * K}},
    {"unaligned_start", 1 << 20, 0, 100, 300000, {256 * K}},
    {"start_on_last_byte_of_block", 1 << 20, 0, 4095, 300000, {256 * K}},
    {"member_ends_on_block_mark", 1 << 20, 0, 4000, 4096 * 40 - 4000, {256 * K}},
    {"member_one_below_direct_minimum", 1 << 20, 0, 4096, 32 * K - 1, {256 * K}},
    {"member_at_direct_minimum", 1 << 20, 0, 4096, 32 * K + 4096, {256 * K}},
    {"member_one_past_direct_minimum", 1 << 20, 0, 4096, 36 * K + 1, {256 * K}},
    {"request_below_minimum", 1 << 20, 0, 10, 200000, {32 * K - 1}},
    {"request_at_minimum", 1 << 20, 0, 10, 200000, {32 * K}},
    {"mixed_requests", 1 << 20, 0, 777, 700000, {8192, 100000, 1, 40000, 4096, 256 * K}},
    {"output_block_requests", 1 << 20, 0, 30, 600000, {8192}},
    {"member_ends_early_at_file_end", 300000, 0, 1000, 500000, {256 * K}},
    {"file_ends_on_block_mark", 40 * 4096, 0, 5000, 500000, {256 * K}},
    {"file_ends_one_past_block_mark", 40 * 4096 + 1, 0, 5000, 500000, {256 * K}},
    {"positive_offset_bias", 1 << 20, 100, 4000, 400000, {256 * K}},
    {"negative_offset_bias", 1 << 20, -100, 8000, 400000, {100000, 256 * K}},
    {"empty_member", 1 << 20, 0, 5000, 0, {256 * K}},
};

struct After {
    Bytes delivered;
    std::vector<uint32_t> counts;
    InputBuffer state;
    int64_t file_position;
    int64_t left;
    Bytes block;      // the loaded bytes of the block
    Bytes read_next;  // what read_archive_bytes gives next
    Bytes after_seek_back;  // a seek to the start of the last loaded block, then a read
};

class TakeBytesEquality : public testing::TestWithParam<Case> {
protected:
    TempDir dir;
    uint8_t block[BLOCK_SIZE + CARRY_SIZE] = {};

    After run(bool fast)
    {
        const Case& c = GetParam();
        std::string path = dir.file("a.zip");
        write_file(path, pattern_file(c.file_size));
        snprintf(archive_name, sizeof archive_name, "%s", path.c_str());
        archive_size = int64_t(c.file_size);
        input.block = block;
        offset_bias = c.bias;
        EXPECT_EQ(open_archive(), 0);
        input.block_offset = -BLOCK_SIZE;  // nothing loaded: the first seek reads
        EXPECT_EQ(seek_archive(c.start), STATUS_OK);
        compressed_left = c.member_size;

        After a;
        Bytes chunk(256 * K + 5);
        for (size_t i = 0;; i++) {
            uint32_t want = c.requests[i < c.requests.size() ? i : c.requests.size() - 1];
            uint32_t got = fast ? take_compressed_bytes(chunk.data(), want) : take_compressed_bytes_plain(chunk.data(), want);
            a.counts.push_back(got);
            a.delivered.insert(a.delivered.end(), chunk.begin(), chunk.begin() + got);
            if (got == 0 || i > 10000) break;
        }
        a.state = input;
        a.file_position = lseek(input.handle, 0, SEEK_CUR);
        a.left = compressed_left;
        a.block.assign(block, block + input.next_byte + input.avail);
        a.read_next.resize(5000);
        a.read_next.resize(read_archive_bytes(a.read_next.data(), 5000));
        EXPECT_EQ(seek_archive(a.state.block_offset - offset_bias), STATUS_OK);
        a.after_seek_back.resize(6000);
        a.after_seek_back.resize(read_archive_bytes(a.after_seek_back.data(), 6000));
        close_archive();
        offset_bias = 0;
        return a;
    }
};

TEST_P(TakeBytesEquality, FastPathMatchesByteAtATime)
{
    const Case& c = GetParam();
    After plain = run(false);
    After fast = run(true);
    EXPECT_EQ(fast.delivered, plain.delivered);
    EXPECT_EQ(fast.counts, plain.counts);
    EXPECT_EQ(fast.state.block_offset, plain.state.block_offset);
    EXPECT_EQ(fast.state.next_byte, plain.state.next_byte);
    EXPECT_EQ(fast.state.avail, plain.state.avail);
    EXPECT_EQ(fast.file_position, plain.file_position);
    // At the archive's end next_compressed_byte has also counted down each
    // byte it failed to deliver; nothing looks at the countdown after that.
    if (int64_t(plain.delivered.size()) == c.member_size) {
        EXPECT_EQ(fast.left, plain.left);
    }
    EXPECT_EQ(fast.left, c.member_size - int64_t(fast.delivered.size()));
    EXPECT_EQ(fast.block, plain.block);
    EXPECT_EQ(fast.read_next, plain.read_next);
    EXPECT_EQ(fast.after_seek_back, plain.after_seek_back);

    // And both are the file's bytes from the member's start on.
    int64_t from = c.start + c.bias;
    int64_t expected = c.member_size;
    if (from + expected > int64_t(c.file_size)) expected = int64_t(c.file_size) - from;
    ASSERT_EQ(int64_t(fast.delivered.size()), expected);
    for (int64_t i = 0; i < expected; i++) ASSERT_EQ(fast.delivered[size_t(i)], pattern_byte(from + i)) << "byte " << i;
    EXPECT_EQ(fast.state.block_offset % BLOCK_SIZE, 0);
    for (size_t i = 0; i < fast.block.size(); i++)
        ASSERT_EQ(fast.block[i], pattern_byte(fast.state.block_offset + int64_t(i))) << "block byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, TakeBytesEquality, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A snapshot taken before a direct read comes back exactly.
TEST(TakeBytesSnapshot, RestoreAfterDirectRead)
{
    TempDir dir;
    uint8_t block[BLOCK_SIZE + CARRY_SIZE] = {};
    std::string path = dir.file("a.zip");
    write_file(path, pattern_file(1 << 20));
    snprintf(archive_name, sizeof archive_name, "%s", path.c_str());
    archive_size = 1 << 20;
    input.block = block;
    offset_bias = 0;
    ASSERT_EQ(open_archive(), 0);
    input.block_offset = -BLOCK_SIZE;
    ASSERT_EQ(seek_archive(900000), STATUS_OK);
    InputPosition where = save_position();
    ASSERT_EQ(seek_archive(10), STATUS_OK);
    compressed_left = 400000;
    Bytes chunk(256 * K);
    ASSERT_EQ(take_compressed_bytes(chunk.data(), 256 * K), 256 * K);
    ASSERT_EQ(restore_position(where), STATUS_OK);
    Bytes got(100);
    ASSERT_EQ(read_archive_bytes(got.data(), 100), 100u);
    for (int i = 0; i < 100; i++) ASSERT_EQ(got[size_t(i)], pattern_byte(900000 + i));
    close_archive();
}

}  // namespace
