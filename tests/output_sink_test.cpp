/*
 * Feeds bytes, runs and stretches into an output buffer, flushes it, and compares the target file,
 * the CRC and the counters with what the same bytes should give. The sink's state lives in
 * globals, so the fixture points output_buffer at its own array and resets options, error state
 * and counters before a test, then closes a handle left open. A test that wants a file opens it
 * first, puts bytes, and lets finish() drain, close and read back. Failing writes are provoked
 * with /dev/full, and the standard handles are redirected to files so that prompts and answers can
 * be checked.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/counted_string.h"
#include "extractor/running_crc.h"
#include "common/standard_output.h"
#include "extractor/options.h"
#include "extractor/output_sink.h"
#include "support/run_program.h"
#include "support/sample_bytes.h"
#include "support/zip_builder.h"

namespace {

// Points a standard handle somewhere else for the life of the object.
struct Redirect {
    // The handle number being replaced; saved is a duplicate that keeps its old target open until
    // the destructor puts it back.
    int fd;
    int saved;
    Redirect(int which, const std::string& path, int flags) : fd(which)
    {
        // Text still held by stdio belongs to the old target. Without this flush it would come out
        // later, in the redirected file.
        fflush(nullptr);
        saved = dup(which);
        // The mode counts only when flags contain O_CREAT; for reading, the file must exist
        // beforehand.
        int to = open(path.c_str(), flags, 0600);
        dup2(to, which);
        // After dup2 the standard handle refers to the open file itself, so this extra number is
        // no longer needed.
        close(to);
    }
    ~Redirect()
    {
        // Sends what was printed during the object's life to the file before the old target
        // returns. Tests therefore end the object's scope before they read the file.
        fflush(nullptr);
        dup2(saved, fd);
        close(saved);
    }
};

class OutputSink : public ::testing::Test {
protected:
    TempDir dir;
    uint8_t buffer[OUTPUT_SIZE + 1];

    void SetUp() override
    {
        // The sink writes through this pointer, so it has to be set before the first byte is put.
        output_buffer = buffer;
        options = Options{};
        write_error_state = 0;
        answer_buffer[0] = 0;
        reset_output_sink();
        set_name("out");
    }
    void TearDown() override
    {
        // finish() sets the handle to -1 after closing it, so this closes just what a test left
        // open, for example after a failed ASSERT.
        if (output_handle >= 0) close(output_handle);
        output_handle = -1;
        options = Options{};
    }
    void set_name(const std::string& file) { snprintf(entry_name, sizeof entry_name, "%s", dir.file(file).c_str()); }
    void put_all(const Bytes& bytes)
    {
        for (uint8_t b : bytes) put_output_byte(b);
    }
    // The final flush of a member, then what reached the file.
    Bytes finish()
    {
        // The status is dropped here. Tests that care about it call drain_output() themselves
        // first; the drain here then finds an empty buffer.
        drain_output();
        close(output_handle);
        output_handle = -1;
        return read_file(entry_name);
    }
};

}  // namespace

// With 8191 bytes stored nothing is flushed and the CRC still has its start value, which shows
// that the CRC is taken over blocks at the flush and not byte by byte. Byte 8192 sets off the
// flush and brings output_count back to 0.
TEST_F(OutputSink, ExactlyOneBufferFlushesOnceWhenItFills)
{
    ASSERT_EQ(open_output_file(), 0);
    Bytes data = sample_text(OUTPUT_SIZE, 1);
    for (int32_t i = 0; i < OUTPUT_SIZE - 1; i++) put_output_byte(data[size_t(i)]);
    EXPECT_EQ(flushed_total, 0);
    EXPECT_EQ(running_crc, 0xFFFFFFFFu);
    put_output_byte(data.back());
    EXPECT_EQ(flushed_total, OUTPUT_SIZE);
    EXPECT_EQ(output_count, 0);
    uint32_t after_flush = running_crc;
    EXPECT_EQ(drain_output(), 0);  // the final flush finds nothing
    EXPECT_EQ(running_crc, after_flush);
    // running_crc is kept uninverted; its complement is the finished CRC-32.
    EXPECT_EQ(~running_crc, reference_crc32(data));
    EXPECT_EQ(finish(), data);
}

// With no bytes the CRC stays at 0xFFFFFFFF, whose complement 0 is the CRC-32 of empty data.
TEST_F(OutputSink, EmptyMemberWritesNothing)
{
    ASSERT_EQ(open_output_file(), 0);
    EXPECT_EQ(drain_output(), 0);
    EXPECT_EQ(~running_crc, 0u);
    EXPECT_EQ(flushed_total, 0);
    EXPECT_TRUE(finish().empty());
}

// Of 8202 bytes the first 8192 are flushed and the last ten land at indexes 0 to 9. Indexes 10 to
// 8191 must still hold the flushed block, so a flush may neither clear nor move the buffer.
TEST_F(OutputSink, FlushLeavesTheBufferAsHistory)
{
    ASSERT_EQ(open_output_file(), 0);
    Bytes data = sample_random(OUTPUT_SIZE + 10, 2);
    put_all(data);
    EXPECT_EQ(output_count, 10);
    // The flushed block is still there behind the ten new bytes.
    for (int32_t i = 10; i < OUTPUT_SIZE; i++) ASSERT_EQ(buffer[i], data[size_t(i)]) << i;
}

// Worked case "crosses": 8000 bytes are stored, 192 of the run's 500 fill the block, 8192 are
// flushed and 308 remain.
struct RunCase {
    const char* name;
    int32_t already;  // bytes stored before the run
    int32_t run;
    int64_t flushed;  // flushed_total after the run
    int32_t left;     // output_count after the run
};
// GoogleTest finds this function by the argument's type and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class OutputRuns : public OutputSink, public ::testing::WithParamInterface<RunCase> {};

TEST_P(OutputRuns, FlushExactlyWhenTheCountReaches8192)
{
    const RunCase& c = GetParam();
    // In this mode the counters and the CRC work without an open file, so the test never calls
    // open_output_file().
    options.test = 1;
    Bytes before = sample_random(size_t(c.already), 3), run = sample_random(size_t(c.run), 4);
    put_all(before);
    put_output_run(run.data(), c.run);
    EXPECT_EQ(flushed_total, c.flushed);
    EXPECT_EQ(output_count, c.left);
    // Brings the unflushed rest into the CRC; before this, running_crc covers whole blocks alone.
    drain_output();
    Bytes all = before;
    all.insert(all.end(), run.begin(), run.end());
    EXPECT_EQ(~running_crc, reference_crc32(all));
}

INSTANTIATE_TEST_SUITE_P(Runs, OutputRuns,
                         ::testing::Values(RunCase{"fits", 100, 50, 0, 150},
                                           RunCase{"one_short_of_full", 8000, 191, 0, 8191},
                                           RunCase{"fills_exactly", 8000, 192, 8192, 0},
                                           RunCase{"crosses", 8000, 500, 8192, 308},
                                           RunCase{"empty_run", 10, 0, 0, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// The decoders hand their output over in stretches: whole blocks from a mark
// go on at once, and the file, the CRC and the counters come out as when the
// same bytes are stored one at a time.
struct StretchCase {
    const char* name;
    size_t already;  // bytes stored one at a time before the stretch
    size_t stretch;
};
void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.name; }

class OutputStretches : public OutputSink, public ::testing::WithParamInterface<StretchCase> {};

TEST_P(OutputStretches, AgreeWithBytesStoredOneAtATime)
{
    const StretchCase& c = GetParam();
    Bytes before = sample_random(c.already, 5), stretch = sample_random(c.stretch, 6);
    Bytes all = before;
    all.insert(all.end(), stretch.begin(), stretch.end());

    ASSERT_EQ(open_output_file(), 0);
    put_all(before);
    put_output_stretch(stretch.data(), stretch.size());
    // The counters are taken before finish(), whose drain would change them. The CRC is taken
    // after it, so that the last partial block is included.
    int64_t flushed = flushed_total;
    int32_t left = output_count;
    EXPECT_EQ(finish(), all);
    uint32_t crc = running_crc;

    // The second pass needs its own file and fresh counters and CRC, otherwise its totals would
    // add to those of the first.
    set_name("bytes");
    reset_output_sink();
    ASSERT_EQ(open_output_file(), 0);
    put_all(all);
    EXPECT_EQ(flushed_total, flushed);
    EXPECT_EQ(output_count, left);
    finish();
    EXPECT_EQ(running_crc, crc);
}

// "from_a_mark" starts with an empty buffer: five whole blocks, then 17 bytes left. "across_marks"
// starts in mid-block: 3000 + 7 * 8192 + 4000 bytes give seven flushed blocks and 7000 bytes left.
INSTANTIATE_TEST_SUITE_P(Stretches, OutputStretches,
                         ::testing::Values(StretchCase{"within_a_block", 100, 50},
                                           StretchCase{"up_to_the_mark", 8000, 192},
                                           StretchCase{"from_a_mark", 0, 5 * 8192 + 17},
                                           StretchCase{"across_marks", 3000, 7 * 8192 + 4000},
                                           StretchCase{"empty", 10, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputSink, TestingWritesNothingButCountsAndChecks)
{
    options.test = 1;
    // No file stands behind the sink. Two full blocks make 16384 bytes, and the final drain adds
    // the other 3616.
    output_handle = -1;
    Bytes data = sample_text(20000, 5);
    put_all(data);
    EXPECT_EQ(drain_output(), 0);
    EXPECT_EQ(flushed_total, 20000);
    EXPECT_EQ(~running_crc, reference_crc32(data));
}

struct TextCase {
    const char* name;
    std::string plain;
    std::string written;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextConversion : public OutputSink, public ::testing::WithParamInterface<TextCase> {};

// The conversion touches the written bytes alone: "a\nb" counts as three bytes and has the CRC of
// those three, while four bytes reach the file.
TEST_P(TextConversion, LineFeedsBecomeCarriageReturnLineFeed)
{
    const TextCase& c = GetParam();
    options.convert_text = 1;
    ASSERT_EQ(open_output_file(), 0);
    put_all(to_bytes(c.plain));
    EXPECT_EQ(drain_output(), 0);
    EXPECT_EQ(flushed_total, int64_t(c.plain.size()));  // bytes before conversion
    EXPECT_EQ(~running_crc, reference_crc32(to_bytes(c.plain)));
    EXPECT_EQ(to_string(finish()), c.written);
}

// A carriage return already in front of a line feed is not taken into account, so "\r\n" gains a
// second one.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextConversion,
    ::testing::Values(TextCase{"line_feed", "a\nb", "a\r\nb"},
                      TextCase{"carriage_return_stays", "\r\n", "\r\r\n"},
                      TextCase{"end_of_file_byte_unchanged", "x\x1a", "x\x1a"},
                      TextCase{"only_line_feeds", "\n\n\n", "\r\n\r\n\r\n"},
                      TextCase{"no_line_feed", "plain", "plain"},
                      // A line feed as the 8192nd byte, then more after the flush.
                      TextCase{"line_feed_at_the_flush", std::string(8191, 'x') + "\n\nz",
                               std::string(8191, 'x') + "\r\n\r\nz"},
                      TextCase{"all_line_feeds_in_a_full_buffer", std::string(8192, '\n'),
                               [] {
                                   // The worst case for the conversion: a full block of 8192 line
                                   // feeds doubles to 16384 written bytes.
                                   std::string s;
                                   for (int i = 0; i < 8192; i++) s += "\r\n";
                                   return s;
                               }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputSink, FileIsCreatedTruncatedWithTheUmask)
{
    // Longer than the new contents, so a file opened without truncation would show the old tail.
    write_file(entry_name, to_bytes("old contents that are longer"));
    // The umask belongs to the whole process, so it is changed just around the open and then put
    // back.
    mode_t old_mask = umask(022);
    ASSERT_EQ(open_output_file(), 0);
    umask(old_mask);
    put_all(to_bytes("new"));
    EXPECT_EQ(to_string(finish()), "new");
    struct stat st;
    ASSERT_EQ(stat(entry_name, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(OutputSink, FileThatCannotBeCreated)
{
    set_name("no/such/folder/out");
    std::string expected = std::string("\n") + entry_name + ":  cannot create\n";
    {
        // The inner scope ends the redirect before the file is read, and lets GoogleTest's own
        // messages reach the real standard error.
        Redirect err(2, dir.file("stderr"), O_WRONLY | O_CREAT | O_TRUNC);
        EXPECT_EQ(open_output_file(), 1);
    }
    EXPECT_EQ(to_string(read_file(dir.file("stderr"))), expected);
}

struct AnswerCase {
    const char* name;
    std::string input;  // what standard input holds
    // 1 when the answer is to go on, 2 when it is to stop.
    int state;          // write_error_state after the prompt
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class WriteError : public OutputSink, public ::testing::WithParamInterface<AnswerCase> {};

// /dev/full takes no byte: every write fails as on a full disk.
TEST_P(WriteError, AsksAndRemembersTheAnswer)
{
    const AnswerCase& c = GetParam();
    // The prompt quotes entry_name, so the expected text further down is built from it.
    set_name("member.txt");
    output_handle = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(output_handle, 0);
    write_file(dir.file("stdin"), to_bytes(c.input));
    Bytes first = sample_text(OUTPUT_SIZE, 6), second = sample_text(OUTPUT_SIZE, 7);
    {
        Redirect in(0, dir.file("stdin"), O_RDONLY);
        Redirect err(2, dir.file("stderr"), O_WRONLY | O_CREAT | O_TRUNC);
        put_all(first);  // the flush at 8192 fails and asks
        EXPECT_EQ(write_error_state, c.state);
        // The buffer is empty after the flush at 8192, yet the drain reports 50: the status comes
        // from the remembered error, not from a new write.
        EXPECT_EQ(drain_output(), 50);
        // Fills another block while the error stands. The comparison of the whole stderr text
        // below shows that no second question is asked.
        put_all(second);
        EXPECT_EQ(drain_output(), 50);
    }
    EXPECT_EQ(to_string(read_file(dir.file("stderr"))),
              std::string("\n") + entry_name + ":  write error (disk full?).  Continue? (y/n/^C) ");
    // The failed block is in the CRC, the later one is not, and both are counted.
    EXPECT_EQ(~running_crc, reference_crc32(first));
    EXPECT_EQ(flushed_total, 2 * OUTPUT_SIZE);
    EXPECT_EQ(output_count, 0);
}

// A lower-case y at the start is what counts as yes, whatever follows it. A capital Y, an empty
// line and the end of input all come out as 2.
INSTANTIATE_TEST_SUITE_P(Answers, WriteError,
                         ::testing::Values(AnswerCase{"yes", "y\n", 1},
                                           AnswerCase{"yes_word", "yes please\n", 1},
                                           AnswerCase{"no", "n\n", 2},
                                           AnswerCase{"capital_yes", "Y\n", 2},
                                           AnswerCase{"empty_line", "\n", 2},
                                           AnswerCase{"end_of_input", "", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputSink, NextMemberAfterYesIsWrittenNormally)
{
    output_handle = open("/dev/full", O_WRONLY | O_CLOEXEC);
    write_file(dir.file("stdin"), to_bytes("y\n"));
    {
        Redirect in(0, dir.file("stdin"), O_RDONLY);
        Redirect err(2, dir.file("stderr"), O_WRONLY | O_CREAT | O_TRUNC);
        // Four bytes do not fill a block, so the write, and with it the question, comes with the
        // drain.
        put_all(to_bytes("lost"));
        EXPECT_EQ(drain_output(), 50);
    }
    // Closed by hand because open_output_file() below puts a new handle in its place.
    close(output_handle);
    EXPECT_EQ(write_error_state, 1);

    write_error_state = 0;  // as the pass does before each member
    reset_output_sink();
    ASSERT_EQ(open_output_file(), 0);
    put_all(to_bytes("kept"));
    EXPECT_EQ(to_string(finish()), "kept");
}

// Nobody can answer for standard output: the error line, and the pass is to end.
TEST_F(OutputSink, WriteFailureOnStandardOutputEndsThePass)
{
    options.to_stdout = 1;
    // SetUp does not reset this state, so it is cleared before the test and again at its end.
    // Otherwise a message already given elsewhere could keep this one silent.
    reset_standard_output_state();
    output_handle = open("/dev/full", O_WRONLY | O_CLOEXEC);
    {
        Redirect err(2, dir.file("stderr"), O_WRONLY | O_CREAT | O_TRUNC);
        put_all(to_bytes("abc"));
        EXPECT_EQ(drain_output(), 50);
        put_all(to_bytes("def"));
        EXPECT_EQ(drain_output(), 50);  // said once
    }
    // The state goes straight to 2 without a question, and the six bytes count as flushed although
    // none could be written.
    EXPECT_EQ(write_error_state, 2);
    EXPECT_EQ(flushed_total, 6);
    EXPECT_EQ(to_string(read_file(dir.file("stderr"))),
              "error:  cannot write to standard output: No space left on device\n");
    reset_standard_output_state();
}

TEST_F(OutputSink, StandardOutputAsTarget)
{
    // Both settings run in one test, so the options and the sink are reset for each round.
    for (int convert : {0, 1}) {
        options = Options{};
        options.to_stdout = 1;
        options.convert_text = convert;
        reset_output_sink();
        {
            Redirect out(1, dir.file("stdout"), O_WRONLY | O_CREAT | O_TRUNC);
            // Has to follow the redirect, so that the sink's target is the file and not the real
            // standard output.
            open_standard_output();
            put_all(to_bytes("one\ntwo\n"));
            EXPECT_EQ(drain_output(), 0);
            // Closed while the redirect still stands; the destructor's dup2 then gives handle 1
            // its old target, even if that was the number closed here.
            close(output_handle);
            output_handle = -1;
        }
        EXPECT_EQ(to_string(read_file(dir.file("stdout"))), convert ? "one\r\ntwo\r\n" : "one\ntwo\n");
    }
}

// Each question reads its own line; only eight characters are kept.
TEST_F(OutputSink, AnswersAreReadALineAtATime)
{
    // The second line is cut to "no thank", and its rest must be dropped, or the next read would
    // return it instead of the empty line. An empty line still gives true, which tells it apart
    // from the end of input.
    write_file(dir.file("stdin"), to_bytes("yes\nno thank you very much\n\nlast"));
    Redirect in(0, dir.file("stdin"), O_RDONLY);
    EXPECT_TRUE(read_answer());
    EXPECT_STREQ(answer_buffer, "yes");
    EXPECT_TRUE(read_answer());
    EXPECT_STREQ(answer_buffer, "no thank");
    EXPECT_TRUE(read_answer());
    EXPECT_STREQ(answer_buffer, "");
    EXPECT_TRUE(read_answer());  // a last line without its line end
    EXPECT_STREQ(answer_buffer, "last");
}

// At the end of input the previous answer must not count again.
TEST_F(OutputSink, end_of_input_does_not_repeat_the_previous_answer)
{
    write_file(dir.file("stdin"), to_bytes("y\n"));
    Redirect in(0, dir.file("stdin"), O_RDONLY);
    EXPECT_TRUE(read_answer());
    EXPECT_STREQ(answer_buffer, "y");
    // Both signs are checked: the false result, and the emptied buffer for a caller that looks at
    // the text alone.
    EXPECT_FALSE(read_answer());
    EXPECT_STREQ(answer_buffer, "");
}
