// The archive read buffer: block loads, seeks, skips, snapshots and the
// compressed-data countdown, checked in this process on files of known bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "common/archive_input.h"
#include "common/status.h"
#include "common/zip_records.h"
#include "support/run_program.h"
#include "support/zip_builder.h"

namespace {

// Byte i of every test file is pattern_byte(i), so a read shows where it came from.
uint8_t pattern_byte(int64_t i) { return uint8_t((i * 7 + i / 251) & 0xFF); }

Bytes pattern_file(size_t size)
{
    Bytes b(size);
    for (size_t i = 0; i < size; i++) b[i] = pattern_byte(int64_t(i));
    return b;
}

class ArchiveInput : public ::testing::Test {
protected:
    TempDir dir;
    uint8_t block[BLOCK_SIZE + CARRY_SIZE] = {};

    void open_file(const Bytes& contents)
    {
        write_file(dir.file("a.zip"), contents);
        snprintf(archive_name, sizeof archive_name, "%s", dir.file("a.zip").c_str());
        archive_size = int64_t(contents.size());
        input.block = block;
        offset_bias = 0;
        ASSERT_EQ(open_archive(), 0);
        // Nothing loaded yet and the file at its start: the first refill loads block 0.
        input.block_offset = -BLOCK_SIZE;
        input.next_byte = 0;
        input.avail = 0;
    }

    void TearDown() override
    {
        close_archive();
        offset_bias = 0;
    }

    // The next n bytes must be the file's bytes from position from on.
    void expect_bytes_from(int64_t from, uint32_t n)
    {
        Bytes got(n);
        ASSERT_EQ(read_archive_bytes(got.data(), n), n);
        for (uint32_t i = 0; i < n; i++) ASSERT_EQ(got[i], pattern_byte(from + i)) << "byte " << i;
    }

    int64_t position() const { return input.block_offset + input.next_byte; }
};

TEST_F(ArchiveInput, ReadAcrossBlockBoundaryKeepsFileOrder)
{
    open_file(pattern_file(10000));
    expect_bytes_from(0, 4000);
    expect_bytes_from(4000, 200);  // 96 from block 0, 104 from block 1
    EXPECT_EQ(input.block_offset, BLOCK_SIZE);
    EXPECT_EQ(input.next_byte, 104);
    EXPECT_EQ(input.avail, BLOCK_SIZE - 104);
}

TEST_F(ArchiveInput, ShortReadAtEndOfFileReturnsWhatArrived)
{
    open_file(pattern_file(5000));
    ASSERT_EQ(seek_archive(4990), STATUS_OK);
    Bytes got(20);
    EXPECT_EQ(read_archive_bytes(got.data(), 20), 10u);
    EXPECT_EQ(read_archive_bytes(got.data(), 1), 0u);
    EXPECT_EQ(read_archive_bytes(got.data(), 0), 0u);
    EXPECT_EQ(input.avail, 0);
}

TEST_F(ArchiveInput, SeekInsideTheLoadedBlockDoesNotReadTheFile)
{
    open_file(pattern_file(10000));
    ASSERT_EQ(seek_archive(4100), STATUS_OK);  // loads block 1
    // Move the file away: a seek that touched it would now read elsewhere.
    lseek(input.handle, 0, SEEK_SET);
    ASSERT_EQ(seek_archive(5000), STATUS_OK);
    EXPECT_EQ(input.block_offset, BLOCK_SIZE);
    EXPECT_EQ(input.next_byte, 5000 - BLOCK_SIZE);
    EXPECT_EQ(input.avail, BLOCK_SIZE - (5000 - BLOCK_SIZE));
    expect_bytes_from(5000, 100);
    EXPECT_EQ(lseek(input.handle, 0, SEEK_CUR), 0);
}

TEST_F(ArchiveInput, SeekOnePastTheLoadedBlockLoadsTheNext)
{
    open_file(pattern_file(10000));
    ASSERT_EQ(seek_archive(0), STATUS_OK);
    expect_bytes_from(0, 10);
    ASSERT_EQ(seek_archive(BLOCK_SIZE), STATUS_OK);
    EXPECT_EQ(input.block_offset, BLOCK_SIZE);
    EXPECT_EQ(input.next_byte, 0);
    expect_bytes_from(BLOCK_SIZE, 10);
    // The file stands behind the loaded block, so a refill reads on.
    EXPECT_EQ(lseek(input.handle, 0, SEEK_CUR), 2 * BLOCK_SIZE);
}

TEST_F(ArchiveInput, OffsetBiasMovesEverySeek)
{
    open_file(pattern_file(10000));
    offset_bias = 100;
    ASSERT_EQ(seek_archive(0), STATUS_OK);
    expect_bytes_from(100, 8);
    offset_bias = -100;
    ASSERT_EQ(seek_archive(5000), STATUS_OK);
    expect_bytes_from(4900, 8);
}

TEST_F(ArchiveInput, SeekBeforeTheStartIsRefused)
{
    open_file(pattern_file(1000));
    offset_bias = -100;
    testing::internal::CaptureStderr();
    EXPECT_EQ(seek_archive(50), STATUS_SEVERE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error:  attempt to seek before beginning of zipfile\n"
              "  (please check that you have transferred or created the zipfile in the\n"
              "  appropriate BINARY mode and that you have compiled ovrel properly)\n");
}

TEST_F(ArchiveInput, SeekToAnUnreadableBlockGives51Silently)
{
    open_file(pattern_file(1000));
    testing::internal::CaptureStderr();
    EXPECT_EQ(seek_archive(3 * BLOCK_SIZE), STATUS_ARCHIVE_ENDED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(input.avail, 0);
}

TEST_F(ArchiveInput, SkipMovesByExactlyTheCount)
{
    open_file(pattern_file(20000));
    offset_bias = 100;
    ASSERT_EQ(seek_archive(10), STATUS_OK);
    ASSERT_EQ(skip_archive_bytes(30), STATUS_OK);  // inside the block
    EXPECT_EQ(position(), 140);
    expect_bytes_from(140, 4);
    ASSERT_EQ(skip_archive_bytes(9000), STATUS_OK);  // two blocks on
    EXPECT_EQ(position(), 9144);
    EXPECT_EQ(input.block_offset, 2 * BLOCK_SIZE);
    expect_bytes_from(9144, 4);
    ASSERT_EQ(skip_archive_bytes(0), STATUS_OK);
    expect_bytes_from(9148, 4);
}

TEST_F(ArchiveInput, SkipPastTheEndFailsOnTheNextRead)
{
    open_file(pattern_file(5000));
    ASSERT_EQ(seek_archive(4000), STATUS_OK);
    EXPECT_EQ(skip_archive_bytes(5000), STATUS_ARCHIVE_ENDED);
    uint8_t b;
    EXPECT_EQ(read_archive_bytes(&b, 1), 0u);
}

// A seek behind the loaded bytes of the last block must not make the bytes
// behind them count as loaded for the next seek into that block.
TEST_F(ArchiveInput, stale_bytes_after_seek_past_end)
{
    open_file(pattern_file(BLOCK_SIZE + 904));
    ASSERT_EQ(seek_archive(BLOCK_SIZE + 2000), STATUS_OK);  // behind the end, same block
    uint8_t b;
    EXPECT_EQ(read_archive_bytes(&b, 1), 0u);
    ASSERT_EQ(seek_archive(BLOCK_SIZE + 900), STATUS_OK);
    EXPECT_EQ(input.avail, 4);
    Bytes got(10);
    EXPECT_EQ(read_archive_bytes(got.data(), 10), 4u);
}

TEST_F(ArchiveInput, RestoreReturnsToTheSnapshot)
{
    open_file(pattern_file(30000));
    ASSERT_EQ(seek_archive(20000), STATUS_OK);
    expect_bytes_from(20000, 10);
    InputPosition where = save_position();
    ASSERT_EQ(seek_archive(100), STATUS_OK);  // elsewhere, as a local header read does
    expect_bytes_from(100, 5000);
    ASSERT_EQ(restore_position(where), STATUS_OK);
    EXPECT_EQ(position(), 20010);
    expect_bytes_from(20010, 8000);  // and on across the following blocks
}

TEST_F(ArchiveInput, RestoreOfABlockThatShrankGives51)
{
    open_file(pattern_file(10000));
    ASSERT_EQ(seek_archive(9000), STATUS_OK);
    InputPosition where = save_position();
    ASSERT_EQ(truncate(archive_name, 8500), 0);
    EXPECT_EQ(restore_position(where), STATUS_ARCHIVE_ENDED);
    EXPECT_EQ(input.avail, 0);
}

TEST_F(ArchiveInput, CompressedBytesStopAtTheCountdown)
{
    open_file(pattern_file(10000));
    ASSERT_EQ(seek_archive(4090), STATUS_OK);
    compressed_left = 10;  // crosses into block 1
    uint16_t cell = 0xABCD;
    for (int i = 0; i < 10; i++) {
        ASSERT_EQ(next_compressed_byte(&cell), 8) << "byte " << i;
        EXPECT_EQ(cell, pattern_byte(4090 + i));
    }
    cell = 0xABCD;
    EXPECT_EQ(next_compressed_byte(&cell), 0);
    EXPECT_EQ(cell, 0xABCD);
    EXPECT_EQ(position(), 4100);  // the bytes behind the member stay unread
}

TEST_F(ArchiveInput, CompressedBytesEndEarlyWithTheFile)
{
    open_file(pattern_file(100));
    ASSERT_EQ(seek_archive(95), STATUS_OK);
    compressed_left = 50;
    uint16_t cell;
    int delivered = 0;
    while (next_compressed_byte(&cell) == 8) delivered++;
    EXPECT_EQ(delivered, 5);
}

TEST_F(ArchiveInput, LocalHeaderPrimesTheCountdown)
{
    ZipArchive a;
    a.entries.push_back(stored_entry("five", "12345"));
    a.entries.push_back(stored_entry("more", std::string(100, 'x')));
    open_file(a.build());
    ASSERT_EQ(seek_archive(0), STATUS_OK);
    assemble_signatures();
    ASSERT_TRUE(read_signature(local_signature));
    ASSERT_EQ(read_local_header(), STATUS_OK);
    ASSERT_EQ(skip_archive_bytes(local_header.name_length), STATUS_OK);
    std::string got;
    uint16_t cell;
    while (next_compressed_byte(&cell) == 8) got += char(cell);
    EXPECT_EQ(got, "12345");
}

}  // namespace
