// Standard output that cannot take what the programs print: a full device
// ends the run with status 50 and one error line, a reader that goes away
// ends it by the broken-pipe signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/shrink_encoder.h"
#include "support/zip_builder.h"

namespace {

const std::string CANNOT_WRITE = "error:  cannot write to standard output: No space left on device\n";
// The last member's local header is not where its central header says; a
// pass that goes on after the failure reaches it and says so.
const std::string LOST_MEMBER = "file #3:  bad zipfile offset (can't find local header sig)\n";

const std::string BIG = filler_text(600 * 1024, 7);  // beyond one stretch of the stored copy

ZipArchive four_members()
{
    ZipArchive a;
    a.comment = to_bytes("the comment\n");
    a.entries.push_back(stored_entry("small.txt", "small member\n"));
    a.entries.push_back(stored_entry("big.txt", BIG));
    ZipEntry shrunk;
    shrunk.name = "shrunk.txt";
    shrunk.plain = to_bytes(filler_text(20000, 3));
    shrunk.data = shrink_bytes(shrunk.plain);
    shrunk.method = 1;
    a.entries.push_back(shrunk);
    ZipEntry lost = stored_entry("lost.txt", "never reached\n");
    lost.local_signature = {'P', 'K', 9, 9};
    a.entries.push_back(lost);
    return a;
}

RunResult run_in(const TempDir& dir, const char* program, const std::vector<std::string>& args,
                 const RunOptions& base)
{
    RunOptions o = base;
    o.cwd = dir.path;
    return run_program(program, args, o);
}

struct FullCase {
    const char* label;
    const char* program;
    std::vector<std::string> args;
    std::string err;
    int status;
};

const std::vector<FullCase> full_cases = {
    // -c and -p: the first failed write ends the pass, the lost member is never visited.
    {"p_final_flush", OVREL_BIN, {"-p", "a.zip"}, CANNOT_WRITE, 50},
    {"p_stored_stretches", OVREL_BIN, {"-p", "a.zip", "big.txt", "lost.txt"}, CANNOT_WRITE, 50},
    {"p_decompressor", OVREL_BIN, {"-p", "a.zip", "shrunk.txt", "lost.txt"}, CANNOT_WRITE, 50},
    {"p_text_conversion", OVREL_BIN, {"-pa", "a.zip", "big.txt", "lost.txt"}, CANNOT_WRITE, 50},
    {"c_progress_lines", OVREL_BIN, {"-c", "a.zip"}, CANNOT_WRITE, 50},
    {"cq_member_bytes", OVREL_BIN, {"-cqq", "a.zip", "big.txt", "lost.txt"}, CANNOT_WRITE, 50},
    // Everything else is checked when the run ends: the pass goes on.
    {"x_progress_lines", OVREL_BIN, {"-x", "a.zip"}, LOST_MEMBER + CANNOT_WRITE, 50},
    {"t_verdicts", OVREL_BIN, {"-t", "a.zip"}, LOST_MEMBER + CANNOT_WRITE, 50},
    {"l_listing", OVREL_BIN, {"-l", "a.zip"}, CANNOT_WRITE, 50},
    {"v_listing", OVREL_BIN, {"-v", "a.zip"}, CANNOT_WRITE, 50},
    {"z_comment", OVREL_BIN, {"-z", "a.zip"}, CANNOT_WRITE, 50},
    {"ovrel_usage", OVREL_BIN, {}, CANNOT_WRITE, 50},
    {"class_error", OVREL_BIN, {"-l", "a.zip", "[a"}, CANNOT_WRITE, 50},
    {"quovane_names", QUOVANE_BIN, {"-1", "a.zip"}, CANNOT_WRITE, 50},
    {"quovane_long", QUOVANE_BIN, {"-l", "a.zip"}, CANNOT_WRITE, 50},
    {"quovane_verbose", QUOVANE_BIN, {"-v", "a.zip"}, CANNOT_WRITE, 50},
    {"quovane_usage", QUOVANE_BIN, {}, CANNOT_WRITE, 50},
};

TEST(StandardOutputFull, OneLineAndStatus50)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    for (const FullCase& c : full_cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        write_file(dir.file("a.zip"), four_members().build());
        RunOptions o;
        o.stdout_file = "/dev/full";
        RunResult r = run_in(dir, c.program, c.args, o);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

// The files are still extracted when only the progress lines are lost.
TEST(StandardOutputFull, ExtractionGoesOn)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    TempDir dir;
    write_file(dir.file("a.zip"), four_members().build());
    RunOptions o;
    o.stdout_file = "/dev/full";
    RunResult r = run_in(dir, OVREL_BIN, {"-x", "a.zip"}, o);
    EXPECT_EQ(r.status, 50);
    EXPECT_EQ(to_string(read_file(dir.file("big.txt"))), BIG);
    EXPECT_TRUE(std::filesystem::exists(dir.file("shrunk.txt")));
}

ZipArchive many_members()
{
    ZipArchive a;
    for (int i = 0; i < 3000; i++) a.entries.push_back(stored_entry("member-" + std::to_string(i) + ".txt", ""));
    return a;
}

struct PipeCase {
    const char* label;
    const char* program;
    std::vector<std::string> args;
    bool many;  // the archive of 3000 members, whose listing outgrows the pipe
    std::string out;
};

const std::vector<PipeCase> pipe_cases = {
    {"p_member_bytes", OVREL_BIN, {"-p", "a.zip", "big.txt"}, false, BIG.substr(0, 10)},
    {"c_member_bytes", OVREL_BIN, {"-c", "a.zip", "big.txt"}, false, "[a.zip] co"},
    {"l_listing", OVREL_BIN, {"-l", "a.zip"}, true, " Length   "},
    {"quovane_long", QUOVANE_BIN, {"-l", "a.zip"}, true, "Archive:  "},
};

TEST(StandardOutputPipeClosed, EndsByTheSignalWithoutAMessage)
{
    for (const PipeCase& c : pipe_cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        write_file(dir.file("a.zip"), (c.many ? many_members() : four_members()).build());
        RunOptions o;
        o.stdout_read_limit = 10;
        RunResult r = run_in(dir, c.program, c.args, o);
        EXPECT_EQ(r.status, 128 + SIGPIPE);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
}

}  // namespace
