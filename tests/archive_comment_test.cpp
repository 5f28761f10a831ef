// The archive comment as ovrel shows it: -z alone, the heading otherwise,
// chunks of 8192 bytes, carriage returns removed, and a truncated comment.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/zip_builder.h"

namespace {

struct CommentCase {
    const char* name;
    std::string comment;                     // bytes stored behind the end record
    std::optional<uint16_t> comment_length;  // when the field claims another length
    std::vector<std::string> options;
    std::string out;  // standard output exactly
    std::string err;
    int status;
};

void PrintTo(const CommentCase& c, std::ostream* os) { *os << c.name; }

std::string text(size_t n, unsigned seed = 1) { return filler_text(n, seed); }

std::string heading(const std::string& archive)
{
    std::string h = "[";
    h += archive;
    h += "] comment:\n";
    return h;
}

std::vector<CommentCase> comment_cases()
{
    const std::string hundred = text(100);
    std::vector<CommentCase> c;
    c.push_back({"z_alone", hundred, {}, {"-z"}, hundred + "\n", "", 0});
    c.push_back({"z_with_q", hundred, {}, {"-zq"}, hundred + "\n", "", 0});
    c.push_back({"z_with_l", hundred, {}, {"-z", "-l"}, hundred + "\n", "", 0});
    c.push_back({"p_then_z_resets_quiet", hundred, {}, {"-pz"}, hundred + "\n", "", 0});
    c.push_back({"no_comment", "", {}, {"-z"}, "", "", 0});
    c.push_back({"crlf_to_lf", "one\r\ntwo\r\n", {}, {"-z"}, "one\ntwo\n\n", "", 0});
    c.push_back({"second_of_two_crs_survives", "A\r\rB", {}, {"-z"}, "A\rB\n", "", 0});
    c.push_back({"cr_at_the_end_dropped", "end\r", {}, {"-z"}, "end\n", "", 0});
    {
        // A zero byte hides the rest of its own chunk only: chunk two is
        // bytes 8192 to 16383, so the text resumes at 16384.
        std::string s = text(20000, 2);
        s[9000] = '\0';
        c.push_back({"chunks_of_8192", s, {}, {"-z"}, s.substr(0, 9000) + s.substr(16384) + "\n", "", 0});
    }
    {
        // A CR as the last byte of the first chunk is dropped; the LF that
        // opens the next chunk is printed.
        std::string s = text(8191, 3) + "\r\n" + text(100, 4);
        c.push_back({"cr_ending_a_chunk", s, {}, {"-z"}, text(8191, 3) + "\n" + text(100, 4) + "\n", "", 0});
    }
    c.push_back({"truncated_with_z_ends_0", text(30), uint16_t(1000), {"-z"}, text(30),
                 "\ncaution:  zipfile comment truncated\n", 0});
    c.push_back({"full_size_comment", text(65535, 5), {}, {"-z"}, text(65535, 5) + "\n", "", 0});
    return c;
}

class ArchiveComment : public ::testing::TestWithParam<CommentCase> {
protected:
    TempDir dir;
};

TEST_P(ArchiveComment, ShownExactly)
{
    const CommentCase& c = GetParam();
    ZipArchive a;
    a.entries.push_back(stored_entry("member.txt", "contents\n"));
    a.comment = to_bytes(c.comment);
    a.comment_length = c.comment_length;
    write_file(dir.file("c.zip"), a.build());
    std::vector<std::string> args = c.options;
    args.push_back(dir.file("c.zip"));
    RunResult r = run_program(OVREL_BIN, args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveComment, ::testing::ValuesIn(comment_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Without -z the comment stands first on standard output under its heading,
// before whatever the listing or the test pass print.
TEST_F(ArchiveComment, HeadingNamesTheArchive)
{
    ZipArchive a;
    a.entries.push_back(stored_entry("member.txt", "contents\n"));
    a.comment = to_bytes("line one\r\nline two");
    write_file(dir.file("c.zip"), a.build());
    for (const char* option : {"-l", "-t"}) {
        RunResult r = run_program(OVREL_BIN, {option, dir.file("c.zip")});
        const std::string head = heading(dir.file("c.zip")) + "line one\nline two\n";
        EXPECT_EQ(r.out.substr(0, head.size()), head) << option;
        EXPECT_EQ(r.err, "") << option;
        EXPECT_EQ(r.status, 0) << option;
    }
}

TEST_F(ArchiveComment, QuietHidesCommentAndHeading)
{
    ZipArchive a;
    a.entries.push_back(stored_entry("member.txt", "contents\n"));
    a.comment = to_bytes("SECRET COMMENT");
    write_file(dir.file("c.zip"), a.build());
    RunResult r = run_program(OVREL_BIN, {"-qt", dir.file("c.zip")});
    EXPECT_EQ(r.out.find("SECRET"), std::string::npos);
    EXPECT_EQ(r.out.find("comment:"), std::string::npos);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Outside -z a truncated comment is a warning that the run carries on with.
TEST_F(ArchiveComment, TruncatedCommentWarnsAndGoesOn)
{
    ZipArchive a;
    a.entries.push_back(stored_entry("member.txt", "contents\n"));
    a.comment = to_bytes("cut here");
    a.comment_length = 500;
    write_file(dir.file("c.zip"), a.build());
    RunResult r = run_program(OVREL_BIN, {"-t", dir.file("c.zip")});
    const std::string head = heading(dir.file("c.zip")) + "cut here";
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    EXPECT_EQ(r.err, "\ncaution:  zipfile comment truncated\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
