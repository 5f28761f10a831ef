// The four modes of read_counted_string, in this process: where the input
// stands afterwards, what is stored or shown, and the cut of long names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "common/access_profile.h"
#include "common/archive_input.h"
#include "common/counted_string.h"
#include "common/status.h"
#include "common/zip_records.h"
#include "support/run_program.h"
#include "support/zip_builder.h"

namespace {

// Test fixture that points the reader's global state at buffers it owns and gives each test a real
// file to read. SetUp prepares the profile and the current member, open_field writes and opens the
// archive, and TearDown undoes both.
class CountedString : public ::testing::Test {
protected:
    TempDir dir;
    uint8_t block[BLOCK_SIZE + CARRY_SIZE] = {};
    // One byte longer than the 8192 bytes that SetUp sets as the display chunk.
    uint8_t display_buffer[8192 + 1] = {};
    MemberInfo member{};

    void SetUp() override
    {
        access_profile = AccessProfile{};
        access_profile.display_buffer = display_buffer;
        access_profile.display_chunk = 8192;
        current_member = &member;
    }

    // The globals outlive the fixture object, so they are reset here. Otherwise access_profile and
    // current_member would keep pointing at members of a destroyed test.
    void TearDown() override
    {
        close_archive();
        access_profile = AccessProfile{};
        current_member = nullptr;
    }

    // The field's bytes, then a marker that must be the next thing read.
    void open_field(const Bytes& field)
    {
        Bytes f = field;
        for (char c : std::string("NEXT")) f.push_back(uint8_t(c));
        write_file(dir.file("a.zip"), f);
        snprintf(archive_name, sizeof archive_name, "%s", dir.file("a.zip").c_str());
        archive_size = int64_t(f.size());
        // Resetting the whole input state also drops its buffer pointer, so block has to be
        // assigned after this line.
        input = InputBuffer{};
        input.block = block;
        offset_bias = 0;
        ASSERT_EQ(open_archive(), 0);
        // A block starting at -BLOCK_SIZE ends just before offset 0, so no position in the file
        // falls inside it and the seek cannot take stale bytes from the buffer for file data.
        input.block_offset = -BLOCK_SIZE;  // nothing loaded yet
        ASSERT_EQ(seek_archive(0), STATUS_OK);
    }

    void expect_next_marker()
    {
        // The fifth byte stays zero and terminates the four bytes read, as EXPECT_STREQ needs.
        char got[5] = {};
        ASSERT_EQ(read_archive_bytes(reinterpret_cast<uint8_t*>(got), 4), 4u);
        EXPECT_STREQ(got, "NEXT");
    }
};

// The file holds only the marker here. Reading it after all five calls, one with the unknown mode
// 7, shows that none of them moved the input, and extra_data starts as null so that a stored empty
// block would be noticed.
TEST_F(CountedString, LengthZeroDoesNothingInEveryMode)
{
    open_field({});
    extra_data = nullptr;
    for (int mode : {int(skip), int(display), int(name), int(extra), 7}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(read_counted_string(0, mode), STATUS_OK);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    EXPECT_EQ(extra_data, nullptr);
    expect_next_marker();
}

// An unknown mode reports success yet leaves the input at the start of the field, unlike skip,
// which moves past it. The three bytes are therefore still there to read.
TEST_F(CountedString, UnknownModeReadsNothing)
{
    open_field(to_bytes("abc"));
    EXPECT_EQ(read_counted_string(3, 4), STATUS_OK);
    char got[4] = {};
    ASSERT_EQ(read_archive_bytes(reinterpret_cast<uint8_t*>(got), 3), 3u);
    EXPECT_STREQ(got, "abc");
}

TEST_F(CountedString, SkipStandsBehindTheField)
{
    open_field(to_bytes(filler_text(6000)));
    EXPECT_EQ(read_counted_string(6000, skip), STATUS_OK);
    expect_next_marker();
}

// One row for the name mode. lowercase goes into the member, derive into the access profile, and
// with_member decides whether current_member is set at all. The rows show that folding needs all
// three: turning any one off keeps "README.TXT" as stored.
struct NameCase {
    const char* name;
    std::string stored;
    bool lowercase;
    bool derive;
    bool with_member;
    std::string expected;
};

// googletest finds this by argument-dependent lookup and prints the row's short name in place of a
// dump of the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class NameMode : public CountedString, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameMode, StoresTheName)
{
    const NameCase& c = GetParam();
    open_field(to_bytes(c.stored));
    member.lowercase_name = c.lowercase;
    access_profile.derive_member_values = c.derive;
    // Overrides the pointer from SetUp, so the row without a member runs with null.
    current_member = c.with_member ? &member : nullptr;
    EXPECT_EQ(read_counted_string(uint32_t(c.stored.size()), name), STATUS_OK);
    EXPECT_EQ(std::string(entry_name), c.expected);
    expect_next_marker();
}

// The only_letters_fold row uses '@' and '[', the direct neighbours of 'A' and 'Z' in ASCII, so a
// range check that is off by one would change them. Its bytes above 0x7F must also pass through
// unchanged. The last row is the longest name stored whole, 1024 bytes, and still gives STATUS_OK.
INSTANTIATE_TEST_SUITE_P(
    Names, NameMode,
    ::testing::Values(NameCase{"kept", "README.TXT", false, true, true, "README.TXT"},
                      NameCase{"folded", "README.TXT", true, true, true, "readme.txt"},
                      NameCase{"only_letters_fold", "A1_[Z]@\xC4\xE9.TXT", true, true, true, "a1_[z]@\xC4\xE9.txt"},
                      NameCase{"lister_never_folds", "README.TXT", true, false, true, "README.TXT"},
                      NameCase{"no_member_no_fold", "README.TXT", true, true, false, "README.TXT"},
                      NameCase{"exactly_1024", std::string(1024, 'n'), false, true, true, std::string(1024, 'n')}),
    [](const auto& info) { return std::string(info.param.name); });

// One byte over the limit: the 1024 letters are kept and the final "Z" is dropped. The warning
// shows the name already folded to lower case, and the marker check proves that the dropped byte
// was still consumed.
TEST_F(CountedString, NameOf1025BytesIsCut)
{
    std::string stored = std::string(1024, 'A') + "Z";
    open_field(to_bytes(stored));
    member.lowercase_name = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_counted_string(1025, name), STATUS_WARNING);
    std::string kept(1024, 'a');
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning:  filename too long--truncating.\n[ " + kept + " ]\n");
    EXPECT_EQ(std::string(entry_name), kept);
    expect_next_marker();
}

// The file holds 3 + 4 = 7 bytes while 100 are asked for, so the marker itself ends up in the
// name.
TEST_F(CountedString, NameCutShortGives51)
{
    open_field(to_bytes("abc"));
    EXPECT_EQ(read_counted_string(100, name), STATUS_ARCHIVE_ENDED);
    EXPECT_EQ(std::string(entry_name), "abcNEXT");  // what arrived, terminated
}

// The two calls split one run of 11 bytes, 5 and then 6, so the second also depends on the first
// stopping exactly behind "first".
TEST_F(CountedString, ExtraFieldIsHeldUntilTheNext)
{
    open_field(to_bytes("firstSECOND"));
    ASSERT_EQ(read_counted_string(5, extra), STATUS_OK);
    ASSERT_NE(extra_data, nullptr);
    EXPECT_EQ(memcmp(extra_data, "first", 5), 0);
    ASSERT_EQ(read_counted_string(6, extra), STATUS_OK);
    EXPECT_EQ(memcmp(extra_data, "SECOND", 6), 0);
    // An empty field keeps the last block.
    ASSERT_EQ(read_counted_string(0, extra), STATUS_OK);
    EXPECT_EQ(memcmp(extra_data, "SECOND", 6), 0);
    expect_next_marker();
}

// Only 6 of the 50 bytes exist. The test checks the status alone and says nothing of what
// extra_data then holds.
TEST_F(CountedString, ExtraFieldCutShortGives51)
{
    open_field(to_bytes("ab"));
    EXPECT_EQ(read_counted_string(50, extra), STATUS_ARCHIVE_ENDED);
}

TEST_F(CountedString, DisplayWorksInChunksOfTheProfile)
{
    // The lister shows text in 4096-byte chunks; a zero byte in one chunk
    // hides only the rest of that chunk.
    access_profile.display_chunk = 4096;
    // 4000 + 1 + 95 = 4096 bytes fill the first chunk exactly, so "after" opens the second one.
    // The zero byte hides the 95 'b's but not "after", and a newline follows the finished text.
    Bytes text = to_bytes(std::string(4000, 'a') + std::string(1, '\0') + std::string(95, 'b') + "after");
    open_field(text);
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_counted_string(uint32_t(text.size()), display), STATUS_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(4000, 'a') + "after\n");
    expect_next_marker();
}

// All 7 + 4 = 11 bytes present are shown, without the newline that ends a complete display.
TEST_F(CountedString, DisplayCutShortShowsWhatArrived)
{
    open_field(to_bytes("partial"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_counted_string(500, display), STATUS_ARCHIVE_ENDED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "partialNEXT");
}

}  // namespace
