#include "extractor/output_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/archive_input.h"
#include "common/counted_string.h"
#include "extractor/running_crc.h"
#include "common/standard_output.h"
#include "common/status.h"
#include "common/zip_records.h"
#include "extractor/options.h"
#include "platform/console_input.h"
#include "platform/file_space.h"
#include "platform/output_file.h"

uint8_t* output_buffer = nullptr;
int32_t output_count = 0;
int64_t flushed_total = 0;
int output_handle = -1;
int write_error_state = 0;
char answer_buffer[9];

constexpr int ANSWER_LENGTH = 8;  // characters of an answer kept; the rest of the line is read and dropped

void reset_output_sink()
{
    flushed_total = 0;
    output_count = 0;
    running_crc = 0xFFFFFFFFu;
}

// errno of the last write that failed; a write that took nothing without
// an error is taken for a full device, as the write-error question assumes.
static int last_write_error = 0;

// Writes count bytes, going on after short writes and interruptions, and
// answers how many were taken before a write failed.
static size_t write_as_far_as_possible(int handle, const uint8_t* bytes, size_t count)
{
    size_t taken = 0;
    while (taken < count) {
        ssize_t done = write(handle, bytes + taken, count - taken);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            last_write_error = done < 0 ? errno : ENOSPC;
            break;
        }
        taken += size_t(done);
    }
    return taken;
}

// True when every byte was taken.
static bool write_fully(int handle, const uint8_t* bytes, size_t count)
{
    return write_as_far_as_possible(handle, bytes, count) == count;
}

// Format notes (-a):
// - Each line feed is written as carriage return, line feed; nothing else is
//   changed, and a carriage return already before it stays (CR CR LF).
// - Every line feed is converted on its own, so nothing carries over from one
//   block to the next.
// - The block counts as written when all its converted bytes were written;
//   the count that matters is that of the bytes before conversion.
static bool write_converted(int handle, const uint8_t* bytes, size_t count)
{
    static uint8_t wide[2 * OUTPUT_SIZE];  // every byte a line feed at worst
    size_t n = 0;
    for (size_t i = 0; i < count; i++) {
        if (bytes[i] == 0x0A) wide[n++] = 0x0D;
        wide[n++] = bytes[i];
    }
    return write_fully(handle, wide, n);
}

static bool write_block(const uint8_t* bytes, size_t count)
{
    if (options.convert_text) return write_converted(output_handle, bytes, count);
    return write_fully(output_handle, bytes, count);
}

static void ask_after_write_error()
{
    fprintf(stderr, "\n%s:  write error (disk full?).  Continue? (y/n/^C) ", entry_name);
    fflush(stderr);
    read_answer();
    write_error_state = answer_buffer[0] == 'y' ? 1 : 2;
}

// Nobody is there to answer for standard output: its first failed write
// ends the pass, as the answer "n" would.
static void stop_after_standard_output_error()
{
    report_standard_output_error(last_write_error);
    write_error_state = 2;
}

static void write_failed()
{
    if (options.to_stdout) stop_after_standard_output_error();
    else ask_after_write_error();
}

// One block to the CRC and the output. The CRC is taken before the write is
// tried, so a block whose write failed is part of it and the blocks after it
// are not.
static int hand_on_block(const uint8_t* bytes, size_t count)
{
    update_crc32(bytes, count);
    if (!options.test && !write_block(bytes, count)) {
        write_failed();
        return STATUS_WRITE_FAILED;
    }
    return STATUS_OK;
}

int drain_output()
{
    if (write_error_state != 0) {
        flushed_total += output_count;
        output_count = 0;
        return STATUS_WRITE_FAILED;
    }
    if (output_count == 0) return STATUS_OK;
    int status = hand_on_block(output_buffer, size_t(output_count));
    flushed_total += output_count;
    output_count = 0;
    return status;
}

void put_output_run(const uint8_t* bytes, int32_t n)
{
    if (n <= 0) return;
    if (output_count + n < OUTPUT_SIZE) {
        memcpy(output_buffer + output_count, bytes, size_t(n));
        output_count += n;
        return;
    }
    for (int32_t i = 0; i < n; i++) put_output_byte(bytes[i]);
}

// Files have no text mode here: -a is carried out by the writes above, so
// there is no binary mode to set and no failure to report for it. A link in
// the destination is replaced, never written through, so that nothing
// outside the current directory changes.
int open_output_file()
{
    output_handle = create_output_file(entry_name);
    if (output_handle < 0) {
        fprintf(stderr, "\n%s:  cannot create\n", entry_name);
        return 1;
    }
    return 0;
}

void open_standard_output()
{
    flush_standard_output();
    output_handle = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
}

// End of input before any character is an empty answer, so that an earlier
// answer is never taken again.
bool read_answer()
{
    if (read_console_line(answer_buffer, ANSWER_LENGTH)) return true;
    answer_buffer[0] = 0;
    return false;
}

// Fast path of the stored copy: the member's bytes come from the archive in
// stretches of whole output blocks, read straight past the input block, and
// go to the CRC and the output from there in one write per stretch. The
// output buffer takes only the last part block, for the final flush.
//
// Format notes (the output blocks of a stretch):
// - The member's output counts in blocks of 8192 from its first byte, as if
//   every byte went through put_output_byte; a stretch starts on such a mark.
// - When the write of a stretch stops after `written` bytes, the failed block
//   is the one holding the first byte not written: the CRC covers the blocks
//   before it and it, the blocks after it are neither written nor counted.
//   Writing block by block would have put the same bytes in the file.
// - With -a each block is converted and written on its own, through the
//   plain flush.
constexpr size_t STAGE_SIZE = 32 * OUTPUT_SIZE;  // 256 KiB per read and write

static void drain_stretch(const uint8_t* bytes, size_t count)
{
    if (options.test) {
        update_crc32(bytes, count);
        flushed_total += int64_t(count);
        return;
    }
    if (!options.convert_text) {
        size_t written = write_as_far_as_possible(output_handle, bytes, count);
        if (written == count) {
            update_crc32(bytes, count);
            flushed_total += int64_t(count);
            return;
        }
        size_t failed_end = (written / OUTPUT_SIZE + 1) * OUTPUT_SIZE;
        update_crc32(bytes, failed_end);
        flushed_total += int64_t(failed_end);
        write_failed();
        return;
    }
    for (size_t at = 0; at < count && write_error_state == 0; at += OUTPUT_SIZE) {
        int status = hand_on_block(bytes + at, OUTPUT_SIZE);
        flushed_total += OUTPUT_SIZE;
        if (status != STATUS_OK) return;
    }
}

void put_output_stretch(const uint8_t* bytes, size_t count)
{
    if (output_count > 0) {
        // Up to the next mark through the buffer, so that the blocks start on one.
        size_t n = size_t(OUTPUT_SIZE - output_count);
        if (n > count) n = count;
        memcpy(output_buffer + output_count, bytes, n);
        output_count += int32_t(n);
        bytes += n;
        count -= n;
        if (output_count < OUTPUT_SIZE) return;
        drain_output();
    }
    size_t whole = count - count % OUTPUT_SIZE;
    if (whole > 0) {
        if (write_error_state != 0) {
            flushed_total += int64_t(whole);  // as drain_output counts blocks after a write error
        } else {
            int64_t before = flushed_total;
            drain_stretch(bytes, whole);
            flushed_total = before + int64_t(whole);
        }
    }
    memcpy(output_buffer, bytes + whole, count - whole);
    output_count = int32_t(count - whole);
}

static void copy_stored_stretches()
{
    alignas(4096) static uint8_t stage[STAGE_SIZE];
    if (output_count > 0) {
        // Up to the next mark through the buffer, so that stretches start on one.
        uint32_t got = take_compressed_bytes(output_buffer + output_count, uint32_t(OUTPUT_SIZE - output_count));
        output_count += int32_t(got);
        if (output_count < OUTPUT_SIZE) return;
        drain_output();
    }
    while (write_error_state == 0) {
        uint32_t got = take_compressed_bytes(stage, uint32_t(STAGE_SIZE));
        uint32_t whole = got - got % uint32_t(OUTPUT_SIZE);
        if (whole > 0) drain_stretch(stage, whole);
        if (got < STAGE_SIZE) {
            // The member's (or the archive's) end: the final flush takes the rest.
            if (write_error_state == 0 && got > whole) {
                memcpy(output_buffer, stage + whole, got - whole);
                output_count = int32_t(got - whole);
            }
            return;
        }
    }
}

// A member this large has its file's room reserved before the copy: the
// file system then allocates it in one step instead of one page at a time.
// Only whole bytes the archive can still deliver are reserved, and what the
// file did not use is given back, so that the file ends as the writes left it.
constexpr int64_t RESERVE_MIN = 1 << 20;

static int64_t reserve_for_member()
{
    if (options.test || options.to_stdout || options.convert_text || compressed_left < RESERVE_MIN) return 0;
    int64_t here = input.block_offset + input.next_byte;  // file position of the next member byte
    int64_t can_come = archive_size - here;
    int64_t bytes = compressed_left < can_come ? compressed_left : can_come;
    if (bytes < RESERVE_MIN || !reserve_file_space(output_handle, bytes)) return 0;
    return bytes;
}

void copy_stored_member()
{
    int64_t reserved = reserve_for_member();
    copy_stored_stretches();
    // The last part block is still in the buffer, for the final flush.
    if (reserved > 0) release_unused_space(output_handle, reserved - output_count);
}

void copy_stored_member_plain()
{
    uint16_t byte;
    while (write_error_state == 0 && next_compressed_byte(&byte) == 8) put_output_byte(uint8_t(byte));
}
