#include "extractor/output_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/counted_string.h"
#include "common/crc32.h"
#include "common/status.h"
#include "extractor/options.h"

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
    memset(output_buffer, 0, OUTPUT_SIZE);
}

// Writes all count bytes, going on after short writes and interruptions.
// True when every byte was taken.
static bool write_fully(int handle, const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        ssize_t done = write(handle, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        count -= size_t(done);
    }
    return true;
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

// The CRC is taken before the write is tried, so a block whose write failed
// is part of it and the blocks after it are not.
int drain_output()
{
    if (write_error_state != 0) {
        flushed_total += output_count;
        output_count = 0;
        return STATUS_WRITE_FAILED;
    }
    if (output_count == 0) return STATUS_OK;
    update_crc32(output_buffer, output_count);
    if (!options.test && !write_block(output_buffer, size_t(output_count)) && !options.to_stdout) {
        ask_after_write_error();
        flushed_total += output_count;
        output_count = 0;
        return STATUS_WRITE_FAILED;
    }
    flushed_total += output_count;
    output_count = 0;
    return STATUS_OK;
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
// there is no binary mode to set and no failure to report for it.
int open_output_file()
{
    output_handle = open(entry_name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (output_handle < 0) {
        fprintf(stderr, "\n%s:  cannot create\n", entry_name);
        return 1;
    }
    return 0;
}

void open_standard_output()
{
    fflush(stdout);
    output_handle = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
}

// Byte by byte from the handle itself, so that nothing after the line is
// taken from standard input and the next question reads the next line.
// End of input before any character is an empty answer.
bool read_answer()
{
    int kept = 0;
    bool got_any = false;
    for (;;) {
        char c;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got_any = true;
        if (c == '\n') break;
        if (kept < ANSWER_LENGTH) answer_buffer[kept++] = c;
    }
    answer_buffer[kept] = 0;
    return got_any;
}
