// The stored copy's fast path (large reads past the input block, one write
// per stretch of output blocks) against the plain copy of one byte at a time
// through put_output_byte, on the same members: the CRC, the counters, the
// bytes that reach the output, the write-error question and its answer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/archive_input.h"
#include "common/counted_string.h"
#include "extractor/running_crc.h"
#include "common/standard_output.h"
#include "common/status.h"
#include "common/zip_records.h"
#include "extractor/options.h"
#include "extractor/output_sink.h"
#include "support/run_program.h"
#include "support/zip_builder.h"

namespace {

// Line feeds among the bytes, so that -a has something to convert.
uint8_t pattern_byte(int64_t i) { return uint8_t((i * 29 + i / 4099) & 0xFF); }

enum Mode { TEST, FILE_OUT, CONVERT, STDOUT_OUT };
const char* mode_name(Mode m)
{
    static const char* names[] = {"test", "file", "convert", "stdout"};
    return names[m];
}

struct Member {
    std::string name;
    size_t file_size;    // bytes of the archive file
    int64_t bias;        // offset_bias
    int64_t start;       // archive offset of the data
    int64_t size;        // compressed_left
    Mode mode;
    int64_t write_limit = -1;  // file size at which writes fail; -1 none, -2 /dev/full
    std::string answer = "y\n";
};
void PrintTo(const Member& c, std::ostream* os) { *os << c.name; }

struct Outcome {
    uint32_t crc;
    int64_t flushed;
    int32_t count_before_final;
    int state;
    int final_status;
    Bytes written;
    int64_t blocks = 0;  // disk blocks of the output file: room reserved and not used must be given back
    std::string err;
};

class StoredCopyEquality : public testing::TestWithParam<Member> {
protected:
    TempDir dir;
    uint8_t block[BLOCK_SIZE + CARRY_SIZE] = {};
    uint8_t out[OUTPUT_SIZE + 1] = {};

    Outcome run(bool fast)
    {
        const Member& m = GetParam();
        std::string path = dir.file("a.zip");
        Bytes file(m.file_size);
        for (size_t i = 0; i < file.size(); i++) file[i] = pattern_byte(int64_t(i));
        write_file(path, file);
        write_file(dir.file("answer"), to_bytes(m.answer));
        snprintf(archive_name, sizeof archive_name, "%s", path.c_str());
        archive_size = int64_t(m.file_size);
        input.block = block;
        offset_bias = m.bias;
        EXPECT_EQ(open_archive(), 0);
        input.block_offset = -BLOCK_SIZE;  // nothing loaded: the first seek reads
        EXPECT_EQ(seek_archive(m.start), STATUS_OK);
        compressed_left = m.size;

        options = Options{};
        options.test = m.mode == TEST;
        options.convert_text = m.mode == CONVERT;
        options.to_stdout = m.mode == STDOUT_OUT;
        snprintf(entry_name, sizeof entry_name, "out.bin");
        std::string out_path = dir.file("out.bin");
        output_buffer = out;
        write_error_state = 0;
        reset_output_sink();
        reset_standard_output_state();  // the error line is printed once per run
        output_handle = -1;
        if (m.mode != TEST) {
            output_handle = m.write_limit == -2 ? open("/dev/full", O_WRONLY)
                                                : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            EXPECT_GE(output_handle, 0);
        }

        int saved_stdin = dup(STDIN_FILENO);
        int answer = open(dir.file("answer").c_str(), O_RDONLY);
        dup2(answer, STDIN_FILENO);
        close(answer);
        struct rlimit saved_limit;
        getrlimit(RLIMIT_FSIZE, &saved_limit);
        void (*saved_signal)(int) = signal(SIGXFSZ, SIG_IGN);
        if (m.write_limit >= 0) {
            struct rlimit limit = saved_limit;
            limit.rlim_cur = rlim_t(m.write_limit);
            setrlimit(RLIMIT_FSIZE, &limit);
        }

        // Standard error into a pipe, which the file-size limit does not reach.
        int err_pipe[2];
        EXPECT_EQ(pipe(err_pipe), 0);
        fflush(stderr);
        int saved_stderr = dup(STDERR_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        close(err_pipe[1]);
        if (fast) copy_stored_member();
        else copy_stored_member_plain();
        Outcome o;
        o.count_before_final = output_count;
        o.final_status = write_error_state == 0 ? drain_output() : -1;
        fflush(stderr);
        dup2(saved_stderr, STDERR_FILENO);
        close(saved_stderr);
        char text[4096];
        ssize_t got;
        while ((got = read(err_pipe[0], text, sizeof text)) > 0) o.err.append(text, size_t(got));
        close(err_pipe[0]);

        setrlimit(RLIMIT_FSIZE, &saved_limit);
        signal(SIGXFSZ, saved_signal);
        dup2(saved_stdin, STDIN_FILENO);
        close(saved_stdin);

        o.crc = running_crc;
        o.flushed = flushed_total;
        o.state = write_error_state;
        struct stat st;
        if (output_handle >= 0 && fstat(output_handle, &st) == 0 && S_ISREG(st.st_mode)) o.blocks = int64_t(st.st_blocks);
        if (output_handle >= 0) close(output_handle);
        if (m.mode != TEST && m.write_limit != -2) o.written = read_file(out_path);
        close_archive();
        offset_bias = 0;
        write_error_state = 0;
        options = Options{};
        return o;
    }
};

TEST_P(StoredCopyEquality, FastPathMatchesByteAtATime)
{
    const Member& m = GetParam();
    Outcome plain = run(false);
    Outcome fast = run(true);
    EXPECT_EQ(fast.crc, plain.crc);
    EXPECT_EQ(fast.flushed, plain.flushed);
    EXPECT_EQ(fast.count_before_final, plain.count_before_final);
    EXPECT_EQ(fast.state, plain.state);
    EXPECT_EQ(fast.final_status, plain.final_status);
    EXPECT_EQ(fast.err, plain.err);
    EXPECT_EQ(fast.blocks, plain.blocks);
    ASSERT_EQ(fast.written.size(), plain.written.size());
    EXPECT_TRUE(fast.written == plain.written);

    // Without a write error both give the member's own bytes and CRC.
    if (m.write_limit == -1) {
        int64_t from = m.start + m.bias;
        int64_t n = m.size;
        if (from + n > int64_t(m.file_size)) n = int64_t(m.file_size) - from;
        Bytes data;
        for (int64_t i = 0; i < n; i++) data.push_back(pattern_byte(from + i));
        EXPECT_EQ(~fast.crc, reference_crc32(data));
        EXPECT_EQ(fast.flushed, n);
        if (m.mode == FILE_OUT || m.mode == STDOUT_OUT) {
            EXPECT_TRUE(fast.written == data);
        }
    }
    // Every row with a limit below its member meets the question; on standard
    // output the error line instead, and the pass is to end.
    if (m.write_limit != -1 && m.mode != STDOUT_OUT) {
        EXPECT_NE(fast.state, 0);
        EXPECT_EQ(fast.err, "\nout.bin:  write error (disk full?).  Continue? (y/n/^C) ");
    }
    if (m.write_limit != -1 && m.mode == STDOUT_OUT) {
        EXPECT_EQ(fast.state, 2);
        EXPECT_EQ(fast.err, std::string("error:  cannot write to standard output: ") +
                                (m.write_limit == -2 ? "No space left on device" : "File too large") + "\n");
    }
}

std::vector<Member> members()
{
    std::vector<Member> rows;
    const int64_t sizes[] = {0,     1,     100,   4095,  4096,   4097,   8191,   8192,   8193,   16384,
                             32767, 32768, 32769, 65543, 262143, 262144, 262145, 270336, 600000, 1048579};
    const int64_t starts[] = {0, 100, 4095};
    for (Mode mode : {TEST, FILE_OUT, CONVERT, STDOUT_OUT})
        for (int64_t start : starts)
            for (int64_t size : sizes) {
                Member m;
                m.name = std::string(mode_name(mode)) + "_start" + std::to_string(start) + "_size" + std::to_string(size);
                m.file_size = size_t(start + size + 5000);
                m.bias = 0;
                m.start = start;
                m.size = size;
                m.mode = mode;
                rows.push_back(m);
            }
    // Stored offsets corrected by the bias, in both directions.
    rows.push_back({"bias_forward", 700000, 37, 4000, 500000, FILE_OUT});
    rows.push_back({"bias_back", 700000, -37, 4000, 500000, TEST});
    // The archive ends inside the member: the copy stops at the file's end.
    rows.push_back({"ends_early_short", 10000, 0, 3000, 20000, FILE_OUT});
    rows.push_back({"ends_early_long", 400000, 0, 3000, 600000, FILE_OUT});
    rows.push_back({"ends_early_on_block_mark", 40 * 4096, 0, 100, 600000, TEST});
    rows.push_back({"ends_early_on_output_mark", 300 + 40 * 8192, 0, 300, 600000, FILE_OUT});
    // Members large enough to have their file's room reserved first.
    rows.push_back({"reserved_whole", 3000000, 0, 777, 2500000, FILE_OUT});
    rows.push_back({"reserved_ends_early", 2000000, 0, 777, 2500000, FILE_OUT});
    rows.push_back({"reserved_ends_early_by_one", 2000000, 0, 777, 2000000 - 777 + 1, FILE_OUT});
    rows.push_back({"reserved_with_bias", 3000000, 4000, 777, 2500000, FILE_OUT});
    rows.push_back({"reserved_size_limit_y", 3000000, 0, 777, 2500000, FILE_OUT, 1500000, "y\n"});
    rows.push_back({"reserved_size_limit_n", 3000000, 0, 777, 2500000, FILE_OUT, 1500001, "n\n"});
    rows.push_back({"reserved_full_device", 3000000, 0, 777, 2500000, FILE_OUT, -2, "y\n"});
    rows.push_back({"not_reserved_convert", 3000000, 0, 777, 2500000, CONVERT});
    rows.push_back({"not_reserved_stdout", 3000000, 0, 777, 2500000, STDOUT_OUT});
    // Write errors: the failed block is the one of the first byte not written.
    const int64_t limits[] = {-2, 0, 1, 8191, 8192, 8193, 100000, 262143, 262144, 262145, 300000, 599999};
    for (Mode mode : {FILE_OUT, CONVERT, STDOUT_OUT})
        for (int64_t limit : limits)
            for (const char* answer : {"y\n", "n\n"}) {
                if (mode == STDOUT_OUT && answer[0] == 'n') continue;  // never asked: the first failure ends the pass
                Member m;
                m.name = std::string("write_error_") + mode_name(mode) + "_limit" +
                         (limit == -2 ? std::string("devfull") : std::to_string(limit)) + "_" + answer[0];
                m.file_size = 700000;
                m.bias = 0;
                m.start = 1234;
                m.size = 600000;
                m.mode = mode;
                m.write_limit = limit;
                m.answer = answer;
                rows.push_back(m);
            }
    rows.push_back({"write_error_in_final_block", 700000, 0, 10, 270000, FILE_OUT, 268000, "y\n"});
    rows.push_back({"write_error_no_answer", 700000, 0, 10, 300000, FILE_OUT, 100, ""});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Members, StoredCopyEquality, testing::ValuesIn(members()),
                         [](const testing::TestParamInfo<Member>& info) { return info.param.name; });

}  // namespace
