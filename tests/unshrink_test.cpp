#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/decode_harness.h"
#include "support/sample_bytes.h"
#include "support/shrink_encoder.h"

namespace {

DecodeResult unshrink(const Bytes& compressed, size_t expected)
{
    return decode_member(1, 0, compressed, uint32_t(expected));
}

Bytes repeat_byte(size_t n, uint8_t b) { return Bytes(n, b); }

// The decoder written out step by step as plainly as possible, with marks in
// bit 15 for the partial clear, a byte-at-a-time bit reader and a stack: the
// reference the fast decoder must agree with on every input, damaged or not.
// Where damage goes past the table's limits it ends as the decoder does.
Bytes reference_unshrink(const Bytes& in)
{
    size_t next = 0;
    uint32_t buffer = 0;
    int count = 0;
    bool end = false;
    auto take = [&](int n) {
        if (count < n) {
            end = true;
            while (count < 25 && next < in.size()) {
                buffer |= uint32_t(in[next++]) << count;
                count += 8;
                end = false;
            }
        }
        uint32_t v = buffer & ((1u << n) - 1);
        buffer >>= n;
        count -= n;
        return v;
    };
    std::vector<int> prefix(8193, -1);
    std::vector<uint8_t> suffix(8192, 0);
    for (int c = 0; c < 256; c++) {
        prefix[c] = 0;
        suffix[c] = uint8_t(c);
    }
    int width = 9, next_free = 257;
    Bytes out;
    uint32_t code = take(width);
    if (end) return out;
    out.push_back(uint8_t(code));
    int previous = int(code);
    uint8_t first = uint8_t(code);
    for (;;) {
        code = take(width);
        if (end) return out;
        while (code == 256) {
            uint32_t sub = take(width);
            if (sub == 1) {
                if (width == 13) return out;
                width++;
            } else if (sub == 2) {
                for (int c = 257; c < next_free; c++) prefix[c] |= 0x8000;
                for (int c = 257; c < next_free; c++) {
                    int p = prefix[c] & 0x7FFF;
                    if (p >= 257 && prefix[p] != -1) prefix[p] &= 0x7FFF;
                }
                for (int c = 257; c < next_free; c++)
                    if (prefix[c] & 0x8000) prefix[c] = -1;
                next_free = 257;
                while (next_free < 8192 && prefix[next_free] != -1) next_free++;
            }
            code = take(width);
            if (end) return out;
        }
        Bytes stack;
        int c = int(code);
        while (c >= 257) {
            if (stack.size() == 8192) return out;
            if (prefix[c] == -1) {
                stack.push_back(first);
                c = previous;
            } else {
                stack.push_back(suffix[c]);
                c = prefix[c];
            }
        }
        if (stack.size() == 8192) return out;
        first = suffix[c];
        stack.push_back(first);
        out.insert(out.end(), stack.rbegin(), stack.rend());
        if (next_free < 8192) {
            prefix[next_free] = previous;
            suffix[next_free] = first;
            next_free++;
            while (next_free < 8192 && prefix[next_free] != -1) next_free++;
        }
        previous = int(code);
    }
}

Bytes nine_bits(const std::vector<uint32_t>& values)
{
    std::vector<Code> codes;
    for (uint32_t v : values) codes.push_back({v, 9});
    return pack_codes(codes);
}

}  // namespace

struct RoundTripCase {
    const char* name;
    Bytes plain;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class UnshrinkRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Every input through the encoder with its table handling varied: natural
// clears only, an early forced clear (small inputs reach the clear path), frequent
// clears, and a table that stays full.
TEST_P(UnshrinkRoundTrip, GivesBackTheBytesAndTheirCrc)
{
    const Bytes& plain = GetParam().plain;
    const ShrinkOptions variants[] = {
        {0, true},
        {8, true},
        {300, true},
        {0, false},
    };
    for (const ShrinkOptions& o : variants) {
        Bytes packed = shrink_bytes(plain, o);
        DecodeResult r = unshrink(packed, plain.size());
        ASSERT_EQ(r.produced, int64_t(plain.size())) << "clear after " << o.clear_after_codes;
        ASSERT_TRUE(r.output == plain) << "clear after " << o.clear_after_codes;
        ASSERT_EQ(r.crc, reference_crc32(plain)) << "clear after " << o.clear_after_codes;
        if (plain.size() < 100000) {
            ASSERT_TRUE(reference_unshrink(packed) == plain) << "the reference disagrees";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, UnshrinkRoundTrip,
    ::testing::Values(RoundTripCase{"empty", {}},
                      RoundTripCase{"one_byte", {0x5A}},
                      RoundTripCase{"all_one_byte", repeat_byte(100000, 'a')},
                      RoundTripCase{"text", sample_text(20000, 1)},
                      RoundTripCase{"random", sample_random(30000, 2)},
                      RoundTripCase{"exactly_one_buffer", sample_text(8192, 3)},
                      RoundTripCase{"more_than_one_buffer", sample_text(8193 * 3, 4)},
                      RoundTripCase{"more_than_one_mib_text", sample_text((1 << 20) + 12345, 5)},
                      RoundTripCase{"more_than_one_mib_random", sample_random((1 << 20) + 777, 6)}),
    [](const auto& info) { return std::string(info.param.name); });

struct CodeCase {
    const char* name;
    std::vector<Code> codes;
    std::string expected;
};
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class UnshrinkCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(UnshrinkCodes, DecodeToTheirBytes)
{
    const CodeCase& c = GetParam();
    DecodeResult r = unshrink(pack_codes(c.codes), c.expected.size());
    EXPECT_EQ(to_string(r.output), c.expected);
    EXPECT_EQ(to_string(reference_unshrink(pack_codes(c.codes))), c.expected);
}

// 9-bit codes unless said otherwise; 256 is the control code.
INSTANTIATE_TEST_SUITE_P(
    Sequences, UnshrinkCodes,
    ::testing::Values(
        // 257 arrives while it is being defined: the previous string plus its first byte.
        CodeCase{"undefined_code_repeats_first_byte", {{65, 9}, {257, 9}}, "AAA"},
        CodeCase{"code_defined_one_step_late", {{65, 9}, {66, 9}, {257, 9}}, "ABAB"},
        // The sub-code is read 9 bits wide, the code after it 10 bits wide.
        CodeCase{"widen_applies_to_next_code", {{65, 9}, {256, 9}, {1, 9}, {66, 10}, {257, 10}}, "ABAB"},
        CodeCase{"two_widenings_in_a_row",
                 {{65, 9}, {256, 9}, {1, 9}, {256, 10}, {1, 10}, {66, 11}, {257, 11}},
                 "ABAB"},
        // An unknown sub-code changes nothing: 257 is still "AB".
        CodeCase{"unknown_sub_code_is_skipped", {{65, 9}, {66, 9}, {256, 9}, {3, 9}, {257, 9}}, "ABAB"},
        // 257 = AA, 258 = AAA and 259 = AAB; the clear frees the leaves 258
        // and 259 but keeps 257. The next strings take 258 (BC), 259 (CD) and
        // then 260 (DE).
        CodeCase{"partial_clear_frees_leaves",
                 {{65, 9}, {257, 9}, {257, 9}, {66, 9}, {256, 9}, {2, 9}, {67, 9}, {68, 9}, {69, 9},
                  {258, 9}, {259, 9}, {260, 9}, {257, 9}},
                 "AAAAABCDEBCCDDEAA"},
        // Without the clear the same codes decode to the old strings.
        CodeCase{"no_clear_keeps_old_strings",
                 {{65, 9}, {257, 9}, {257, 9}, {66, 9}, {67, 9}, {68, 9}, {69, 9}, {258, 9}, {259, 9}},
                 "AAAAABCDEAAAAAB"},
        // Padding bits after the last code do not make another code.
        CodeCase{"padding_is_not_a_code", {{72, 9}, {105, 9}}, "Hi"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Unshrink, EarlyClearOnASmallInput)
{
    Bytes plain = to_bytes("a rose is a rose is a rose, and a nose is a nose is a nose.\n");
    ShrinkStats stats;
    DecodeResult r = unshrink(shrink_bytes(plain, {4, true}, &stats), plain.size());
    EXPECT_GT(stats.clears, 1);
    EXPECT_EQ(to_string(r.output), to_string(plain));
}

TEST(Unshrink, NoCompressedBytesWriteNothing)
{
    DecodeResult r = unshrink({}, 0);
    EXPECT_TRUE(r.output.empty());
    EXPECT_EQ(r.produced, 0);
    EXPECT_EQ(r.crc, 0u);
}

// One byte is fewer bits than a code: the top-up got a byte, so the code is
// decoded from the bits there are (zeros above them).
TEST(Unshrink, CodeCutShortAtTheEndIsStillDecoded)
{
    DecodeResult r = unshrink({0x41}, 1);
    EXPECT_EQ(to_string(r.output), "A");
}

TEST(Unshrink, FullTableGoesOnWithoutNewStrings)
{
    Bytes plain = sample_random(60000, 9);  // random data fills the 7935 strings quickly
    ShrinkStats stats;
    DecodeResult r = unshrink(shrink_bytes(plain, {0, false}, &stats), plain.size());
    EXPECT_GT(stats.codes, 8192u * 2);
    EXPECT_EQ(stats.widenings, 4);
    EXPECT_EQ(stats.clears, 0);
    EXPECT_TRUE(r.output == plain);
}

// Clears at a full table, with codes above the lowest free one still in use
// and codes reused in the gaps, across many buffer flushes.
TEST(Unshrink, RepeatedClearsOfAFullTable)
{
    Bytes plain = sample_text(600000, 10);
    Bytes noise = sample_random(200000, 10);
    plain.insert(plain.begin() + 300000, noise.begin(), noise.end());
    ShrinkStats stats;
    DecodeResult r = unshrink(shrink_bytes(plain, {0, true}, &stats), plain.size());
    EXPECT_GT(stats.clears, 3);
    EXPECT_TRUE(r.output == plain);
    EXPECT_EQ(r.crc, reference_crc32(plain));
}

// Damaged data: each must end, inside the tables, with what was decoded so far.
TEST(UnshrinkDamage, widening_past_thirteen_bits_ends_the_member)
{
    std::vector<Code> codes = {{65, 9}};
    for (int w = 9; w <= 13; w++) {
        codes.push_back({256, w});
        codes.push_back({1, w});
    }
    codes.push_back({66, 13});
    DecodeResult r = unshrink(pack_codes(codes), 2);
    EXPECT_EQ(to_string(r.output), "A");
}

// 300 is undefined and becomes the previous code; the next undefined code then
// walks from 300 to 300 again and again: the stack's size ends the walk.
TEST(UnshrinkDamage, chain_that_never_reaches_a_literal_ends_the_member)
{
    DecodeResult r = unshrink(nine_bits({65, 300, 301, 66}), 3);
    EXPECT_EQ(to_string(r.output), "AAA");
}

// The first code is taken as a literal whatever its value; as the previous
// code it then names no string.
TEST(UnshrinkDamage, first_code_above_the_literals)
{
    Bytes packed = nine_bits({300, 66, 257});
    DecodeResult r = unshrink(packed, 3);
    EXPECT_EQ(r.output[0], uint8_t(300 & 0xFF));
    EXPECT_TRUE(r.output == reference_unshrink(packed));
}

// A clear whose scan range names a free prefix (257 built on the undefined
// first code) must not turn that prefix into a code beyond the table.
TEST(UnshrinkDamage, clear_with_a_free_prefix_stays_in_the_table)
{
    Bytes packed = nine_bits({400, 66, 257, 256, 2, 400, 67});
    DecodeResult r = unshrink(packed, 8);
    EXPECT_TRUE(r.output == reference_unshrink(packed));
}

TEST(UnshrinkDamage, truncated_streams_end_with_a_prefix_of_the_output)
{
    Bytes plain = sample_text(30000, 11);
    Bytes packed = shrink_bytes(plain, {100, true});
    for (size_t cut = 0; cut < packed.size(); cut += 1 + cut / 3) {
        Bytes part(packed.begin(), packed.begin() + long(cut));
        DecodeResult r = unshrink(part, plain.size());
        ASSERT_LE(r.output.size(), plain.size()) << "cut at " << cut;
        ASSERT_TRUE(std::equal(r.output.begin(), r.output.end(), plain.begin())) << "cut at " << cut;
    }
}

// Bit flips in text with frequent clears and in a long run (strings of
// thousands of bytes across flushes): the decoder ends without fault and
// gives exactly what the plain reference gives.
TEST(UnshrinkDamage, corrupted_streams_agree_with_the_reference)
{
    const Bytes sources[] = {shrink_bytes(sample_text(20000, 12), {50, true}),
                             shrink_bytes(repeat_byte(3000000, 'z'), {}),
                             shrink_bytes(sample_random(30000, 13), {0, true})};
    uint32_t state = 12345;
    for (const Bytes& packed : sources)
        for (int round = 0; round < 150; round++) {
            Bytes bad = packed;
            for (int flips = 0; flips < 1 + round % 8; flips++) {
                state = state * 1103515245u + 12345u;
                bad[(state >> 8) % bad.size()] ^= uint8_t(1u << ((state >> 4) % 8));
            }
            DecodeResult r = unshrink(bad, 1000);
            ASSERT_EQ(r.produced, int64_t(r.output.size())) << "round " << round;
            ASSERT_TRUE(r.output == reference_unshrink(bad)) << "round " << round;
        }
}

TEST(UnshrinkDamage, random_bytes_end_without_fault)
{
    for (uint32_t seed = 0; seed < 50; seed++) {
        Bytes junk = sample_random(3000 + seed * 40, 100 + seed);
        DecodeResult r = unshrink(junk, 1000);
        ASSERT_EQ(r.produced, int64_t(r.output.size())) << "seed " << seed;
        ASSERT_TRUE(r.output == reference_unshrink(junk)) << "seed " << seed;
    }
}
