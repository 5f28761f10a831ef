// Shrunk members through the program's glue: the decoder fed from the archive
// input into the output sink, with its flushes at 8192 bytes and the CRC.
#include <gtest/gtest.h>

#include <string>

#include "harness/decode_harness.h"
#include "support/hostile_suite.h"
#include "support/sample_bytes.h"
#include "support/shrink_encoder.h"

namespace {

DecodedMember unshrink(const Bytes& compressed, size_t expected)
{
    return decode_member(1, 0, compressed, uint32_t(expected));
}

struct RoundTripCase {
    const char* name;
    Bytes plain;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class UnshrinkMember : public ::testing::TestWithParam<RoundTripCase> {};

}  // namespace

// Every input through the encoder with its table handling varied: natural
// clears only, an early forced clear (small inputs reach the clear path),
// frequent clears, and a table that stays full.
TEST_P(UnshrinkMember, GivesBackTheBytesAndTheirCrc)
{
    const Bytes& plain = GetParam().plain;
    const ShrinkOptions variants[] = {
        {0, true},
        {8, true},
        {300, true},
        {0, false},
    };
    for (const ShrinkOptions& o : variants) {
        DecodedMember r = unshrink(shrink_bytes(plain, o), plain.size());
        ASSERT_EQ(r.produced, int64_t(plain.size())) << "clear after " << o.clear_after_codes;
        ASSERT_TRUE(r.output == plain) << "clear after " << o.clear_after_codes;
        ASSERT_EQ(r.crc, reference_crc32(plain)) << "clear after " << o.clear_after_codes;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, UnshrinkMember,
    ::testing::Values(RoundTripCase{"empty", {}},
                      RoundTripCase{"one_byte", {0x5A}},
                      RoundTripCase{"all_one_byte", Bytes(100000, 'a')},
                      RoundTripCase{"text", sample_text(20000, 1)},
                      RoundTripCase{"random", sample_random(30000, 2)},
                      RoundTripCase{"exactly_one_buffer", sample_text(8192, 3)},
                      RoundTripCase{"more_than_one_buffer", sample_text(8193 * 3, 4)},
                      RoundTripCase{"more_than_one_mib_text", sample_text((1 << 20) + 12345, 5)},
                      RoundTripCase{"more_than_one_mib_random", sample_random((1 << 20) + 777, 6)}),
    [](const auto& info) { return std::string(info.param.name); });

HOSTILE_INPUT_SUITE(UnshrinkMemberDamage);

// Damage ends the member with what was decoded before it, through the sink.
TEST(UnshrinkMemberDamage, widening_past_thirteen_bits_keeps_the_output_before_it)
{
    std::vector<Code> codes = {{65, 9}};
    for (int w = 9; w <= 13; w++) {
        codes.push_back({256, w});
        codes.push_back({1, w});
    }
    codes.push_back({66, 13});
    DecodedMember r = unshrink(pack_codes(codes), 2);
    EXPECT_EQ(to_string(r.output), "A");
    EXPECT_EQ(r.produced, 1);
}

TEST(UnshrinkMemberDamage, truncated_streams_end_with_a_prefix_of_the_output)
{
    Bytes plain = sample_text(30000, 11);
    Bytes packed = shrink_bytes(plain, {100, true});
    for (size_t cut = 0; cut < packed.size(); cut += 1 + cut / 3) {
        Bytes part(packed.begin(), packed.begin() + long(cut));
        DecodedMember r = unshrink(part, plain.size());
        ASSERT_LE(r.output.size(), plain.size()) << "cut at " << cut;
        ASSERT_TRUE(std::equal(r.output.begin(), r.output.end(), plain.begin())) << "cut at " << cut;
    }
}
