// The unshrink decoder through its own interface: the plain path against the
// format's cases, and the streaming path (fed in pieces of any size into room
// of any size) against the plain path on every input, damaged or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/stream_equality.h"
#include "support/hostile_suite.h"
#include "support/sample_bytes.h"
#include "support/shrink_encoder.h"

namespace {

// Every split gives the plain path's bytes and result; returns the plain
// path's outcome.
StreamOutcome streams_agree(const Bytes& in, uint64_t limit = NO_OUTPUT_LIMIT,
                                   const std::vector<StreamSplit>& splits = all_stream_splits(), uint32_t seed = 1)
{
    return expect_streams_agree<UnshrinkCalls>({}, in, limit, splits, seed);
}

Bytes nine_bits(const std::vector<uint32_t>& values)
{
    std::vector<Code> codes;
    for (uint32_t v : values) codes.push_back({v, 9});
    return pack_codes(codes);
}

// Widens the codes just before they need another bit, as an encoder does.
void widen_as_needed(std::vector<Code>& codes, int& width, int32_t next_code)
{
    if (next_code >= (1 << width) && width < 13) {
        codes.push_back({256, width});
        codes.push_back({1, width});
        width++;
    }
}

}  // namespace

struct CodeCase {
    const char* name;
    std::vector<Code> codes;
    std::string expected;
    DecodeResult result;
};
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class UnshrinkCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(UnshrinkCodes, DecodeToTheirBytes)
{
    const CodeCase& c = GetParam();
    StreamOutcome o = streams_agree(pack_codes(c.codes));
    EXPECT_EQ(to_string(o.output), c.expected);
    EXPECT_EQ(o.result, c.result);
}

// 9-bit codes unless said otherwise; 256 is the control code.
INSTANTIATE_TEST_SUITE_P(
    Sequences, UnshrinkCodes,
    ::testing::Values(
        CodeCase{"no_compressed_bytes", {}, "", DECODE_DATA_END},
        // 257 arrives while it is being defined: the previous string plus its first byte.
        CodeCase{"undefined_code_repeats_first_byte", {{65, 9}, {257, 9}}, "AAA", DECODE_DATA_END},
        CodeCase{"code_defined_one_step_late", {{65, 9}, {66, 9}, {257, 9}}, "ABAB", DECODE_DATA_END},
        // The sub-code is read 9 bits wide, the code after it 10 bits wide.
        CodeCase{"widen_applies_to_next_code",
                 {{65, 9}, {256, 9}, {1, 9}, {66, 10}, {257, 10}},
                 "ABAB",
                 DECODE_DATA_END},
        CodeCase{"two_widenings_in_a_row",
                 {{65, 9}, {256, 9}, {1, 9}, {256, 10}, {1, 10}, {66, 11}, {257, 11}},
                 "ABAB",
                 DECODE_DATA_END},
        // An unknown sub-code changes nothing: 257 is still "AB".
        CodeCase{"unknown_sub_code_is_skipped",
                 {{65, 9}, {66, 9}, {256, 9}, {3, 9}, {257, 9}},
                 "ABAB",
                 DECODE_DATA_END},
        // 257 = AA, 258 = AAA and 259 = AAB; the clear frees the leaves 258
        // and 259 but keeps 257. The next strings take 258 (BC), 259 (CD) and
        // then 260 (DE).
        CodeCase{"partial_clear_frees_leaves",
                 {{65, 9}, {257, 9}, {257, 9}, {66, 9}, {256, 9}, {2, 9}, {67, 9}, {68, 9}, {69, 9},
                  {258, 9}, {259, 9}, {260, 9}, {257, 9}},
                 "AAAAABCDEBCCDDEAA",
                 DECODE_DATA_END},
        // Without the clear the same codes decode to the old strings.
        CodeCase{"no_clear_keeps_old_strings",
                 {{65, 9}, {257, 9}, {257, 9}, {66, 9}, {67, 9}, {68, 9}, {69, 9}, {258, 9}, {259, 9}},
                 "AAAAABCDEAAAAAB",
                 DECODE_DATA_END},
        // 257 = AB, 259 = ABC. The first clear keeps 257 and 259 (both have
        // children) and leaves the lowest free code at 258; the second scans
        // only 257, frees it, and 259 above the range loses its prefix: when
        // 257 becomes DE, 259 reads DEC, not the ABC it was.
        CodeCase{"clear_below_a_code_in_use_changes_its_string",
                 {{65, 9}, {66, 9}, {257, 9}, {67, 9}, {259, 9}, {68, 9}, {256, 9}, {2, 9}, {256, 9}, {2, 9},
                  {69, 9}, {259, 9}},
                 "ABABCABCDEDEC",
                 DECODE_DATA_END},
        // Padding bits after the last code do not make another code.
        CodeCase{"padding_is_not_a_code", {{72, 9}, {105, 9}}, "Hi", DECODE_DATA_END},
        // One byte is fewer bits than a code: the top-up got a byte, so the
        // code is decoded from the bits there are (zeros above them).
        CodeCase{"code_cut_short_at_the_end_is_still_decoded", {{65, 8}}, "A", DECODE_DATA_END},
        // The first code is taken as a literal whatever its value; as the
        // previous code it then names no string.
        CodeCase{"first_code_above_the_literals", {{300, 9}, {66, 9}, {257, 9}}, ",BBBB", DECODE_DATA_END},
        // 300 is undefined and becomes the previous code; the next undefined
        // code then walks from 300 to 300 again and again: the stack's size
        // ends the walk.
        CodeCase{"chain_that_never_reaches_a_literal",
                 {{65, 9}, {300, 9}, {301, 9}, {66, 9}},
                 "AAA",
                 DECODE_BAD_DATA}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Unshrink, WideningPastThirteenBitsIsDamage)
{
    std::vector<Code> codes = {{65, 9}};
    for (int w = 9; w <= 13; w++) {
        codes.push_back({256, w});
        codes.push_back({1, w});
    }
    codes.push_back({66, 13});
    StreamOutcome o = streams_agree(pack_codes(codes));
    EXPECT_EQ(to_string(o.output), "A");
    EXPECT_EQ(o.result, DECODE_BAD_DATA);
}

// The longest strings there are: one byte repeated, each code the one being
// defined, until the table is full; then the longest code again and again,
// with the output far past the fast path's reach.
TEST(Unshrink, LongestStringsInAnyRoom)
{
    std::vector<Code> codes = {{'z', 9}};
    int width = 9;
    for (int32_t code = 257; code < 8192; code++) {
        widen_as_needed(codes, width, code);
        codes.push_back({uint32_t(code), width});
    }
    for (int i = 0; i < 40; i++) codes.push_back({8191, 13});
    StreamOutcome o = streams_agree(pack_codes(codes));
    EXPECT_EQ(o.result, DECODE_DATA_END);
    EXPECT_EQ(o.output.size(), size_t(7936) * 7937 / 2 + 40 * 7936);
    EXPECT_EQ(o.output, Bytes(o.output.size(), 'z'));
}

// The limit is tested before each code: the code that reaches it is given
// out whole, and the input after the last code used is left to the caller.
TEST(Unshrink, LimitStopsAtTheCodeThatReachesIt)
{
    Bytes packed = nine_bits({65, 66, 257, 258});  // A B AB BA
    Bytes with_more = packed;
    with_more.insert(with_more.end(), 100, 0x55);
    struct Case {
        uint64_t limit;
        const char* expected;
    };
    for (Case c : {Case{0, ""}, Case{1, "A"}, Case{3, "ABAB"}, Case{4, "ABAB"}, Case{5, "ABABBA"}}) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        StreamOutcome o = streams_agree(with_more, c.limit);
        EXPECT_EQ(to_string(o.output), c.expected);
        EXPECT_EQ(o.result, DECODE_LIMIT);
    }
    StreamOutcome o = stream_decode<UnshrinkCalls>({}, with_more, 6, stream_splits({"whole"})[0]);
    EXPECT_EQ(to_string(o.output), "ABABBA");
    EXPECT_EQ(o.unused, 100u);
}

struct SourceCase {
    const char* name;
    Bytes plain;
    ShrinkOptions options;
};
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class UnshrinkStreams : public ::testing::TestWithParam<SourceCase> {};

// Round trips in every split, and the plain path gives back the input.
TEST_P(UnshrinkStreams, AgreeWithThePlainPath)
{
    const SourceCase& s = GetParam();
    Bytes packed = shrink_bytes(s.plain, s.options);
    StreamOutcome o = streams_agree(packed);
    ASSERT_TRUE(o.output == s.plain);
    ASSERT_EQ(o.result, DECODE_DATA_END);
    // The library's limit: the member's size.
    SCOPED_TRACE("with its size as limit");
    streams_agree(packed, s.plain.size());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, UnshrinkStreams,
    ::testing::Values(SourceCase{"text", sample_text(20000, 1), {0, true}},
                      SourceCase{"text_early_clears", sample_text(20000, 2), {8, true}},
                      SourceCase{"text_frequent_clears", sample_text(100000, 3), {300, true}},
                      SourceCase{"random_full_table", sample_random(60000, 4), {0, false}},
                      SourceCase{"random_clears", sample_random(60000, 5), {0, true}},
                      SourceCase{"long_run", Bytes(3000000, 'z'), {0, true}},
                      SourceCase{"text_mib", sample_text((1 << 20) + 12345, 6), {0, true}},
                      SourceCase{"text_mib_clears", sample_text((1 << 20) + 999, 7), {1000, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// Clears at a full table, with codes above the lowest free one still in use
// and codes reused in the gaps.
TEST(Unshrink, RepeatedClearsOfAFullTable)
{
    Bytes plain_bytes = sample_text(600000, 10);
    Bytes noise = sample_random(200000, 10);
    plain_bytes.insert(plain_bytes.begin() + 300000, noise.begin(), noise.end());
    ShrinkStats stats;
    Bytes packed = shrink_bytes(plain_bytes, {0, true}, &stats);
    EXPECT_GT(stats.clears, 3);
    EXPECT_TRUE(streams_agree(packed).output == plain_bytes);
}

// A clear over codes of two words of 64 marks, the codes kept in no pattern
// that a change of byte order or bit order within the marks would leave as
// it is: the freed codes are taken again lowest first and the kept ones keep
// their strings, as in the plain path.
TEST(Unshrink, ClearOverSeveralWordsOfMarks)
{
    std::vector<Code> codes = {{'a', 9}};
    // 257 to 356: two letters each, all leaves.
    for (int i = 1; i <= 100; i++) codes.push_back({uint32_t('a' + i % 26), 9});
    // Each of these, sent in a row and then a literal, becomes a prefix.
    const std::vector<uint32_t> kept = {257, 258, 263, 270, 283, 300, 318, 319, 320, 321, 329, 341, 356};
    for (uint32_t c : kept) codes.push_back({c, 9});
    codes.push_back({'z', 9});
    codes.push_back({256, 9});
    codes.push_back({2, 9});
    // New strings into the lowest freed codes, then every code of the range.
    for (int i = 0; i < 40; i++) codes.push_back({uint32_t('A' + i % 26), 9});
    for (uint32_t c = 257; c <= 370; c++) codes.push_back({c, 9});
    Bytes packed = pack_codes(codes);

    StreamOutcome o = streams_agree(packed);
    ASSERT_EQ(o.result, DECODE_DATA_END);
    // After 168 bytes, the codes from 257 on: 257 and 258 kept, 259 to 262
    // freed and taken by "zA", "AB", "BC" and "CD", 263 kept.
    ASSERT_GE(o.output.size(), 182u);
    EXPECT_EQ(to_string(o.output).substr(168, 14), "abbczAABBCCDgh");
}

HOSTILE_INPUT_SUITE(UnshrinkDamage);

// Cut at every length: the same stop, the same bytes.
TEST(UnshrinkDamage, every_truncation_agrees_with_the_plain_path)
{
    const Bytes sources[] = {shrink_bytes(sample_text(4000, 11), {40, true}),
                             shrink_bytes(sample_random(1500, 12), {0, true})};
    const std::vector<StreamSplit> splits = stream_splits({"whole_input_64k_room", "random_with_empty_calls"});
    for (const Bytes& packed : sources)
        for (size_t cut = 0; cut <= packed.size(); cut++) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            streams_agree(Bytes(packed.begin(), packed.begin() + long(cut)), NO_OUTPUT_LIMIT, splits,
                                 uint32_t(cut));
            if (HasFailure()) return;
        }
}

// Every single bit flipped in turn, then many flips at once in text with
// frequent clears and in a long run (strings of thousands of bytes).
TEST(UnshrinkDamage, flipped_bits_agree_with_the_plain_path)
{
    Bytes small = shrink_bytes(sample_text(1200, 13), {30, true});
    const std::vector<StreamSplit> random = stream_splits({"random_with_empty_calls"});
    for (size_t bit = 0; bit < small.size() * 8; bit++) {
        SCOPED_TRACE("bit " + std::to_string(bit));
        Bytes bad = small;
        bad[bit / 8] ^= uint8_t(1u << (bit % 8));
        streams_agree(bad, NO_OUTPUT_LIMIT, random, uint32_t(bit));
        if (HasFailure()) return;
    }
    const Bytes sources[] = {shrink_bytes(sample_text(20000, 12), {50, true}),
                             shrink_bytes(Bytes(3000000, 'z'), {}),
                             shrink_bytes(sample_random(30000, 13), {0, true})};
    const std::vector<StreamSplit> splits =
        stream_splits({"whole_input_64k_room", "single_bytes", "random_with_empty_calls"});
    uint32_t state = 12345;
    for (const Bytes& packed : sources)
        for (int round = 0; round < 60; round++) {
            SCOPED_TRACE("round " + std::to_string(round));
            Bytes bad = packed;
            for (int flips = 0; flips < 1 + round % 8; flips++) {
                state = state * 1103515245u + 12345u;
                bad[(state >> 8) % bad.size()] ^= uint8_t(1u << ((state >> 4) % 8));
            }
            streams_agree(bad, NO_OUTPUT_LIMIT, splits, uint32_t(round));
            if (HasFailure()) return;
        }
}

TEST(UnshrinkDamage, random_bytes_agree_with_the_plain_path)
{
    for (uint32_t seed = 0; seed < 50; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        streams_agree(sample_random(3000 + seed * 40, 100 + seed), NO_OUTPUT_LIMIT, all_stream_splits(), seed);
        if (HasFailure()) return;
    }
}
