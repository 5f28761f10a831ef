// Members of every method through the C interface in every kind of split:
// one byte of input and room at a time, random pieces into random room, and
// whole; each gives the member's bytes, the same as ovrel_decode_all.
#include <gtest/gtest.h>

#include "harness/interface_feed.h"

TEST(InterfaceStreaming, EverySplitGivesTheMembersBytes)
{
    for (const GeneratedMember& m : generated_members()) {
        SCOPED_TRACE(m.name);
        FeedResult all = decode_all(m.method, m.flags, m.data, m.plain.size());
        EXPECT_EQ(all.status, OVREL_END);
        EXPECT_TRUE(all.output == m.plain);
        FeedResult whole = feed_decoder(m.method, m.flags, m.data, m.plain.size(), Split::whole);
        EXPECT_EQ(whole.fault, "");
        EXPECT_EQ(whole.status, OVREL_END);
        EXPECT_TRUE(whole.output == m.plain);
        FeedResult bytes = feed_decoder(m.method, m.flags, m.data, m.plain.size(), Split::single_bytes);
        EXPECT_EQ(bytes.fault, "");
        EXPECT_EQ(bytes.status, OVREL_END);
        EXPECT_TRUE(bytes.output == m.plain);
        for (uint32_t seed = 1; seed <= 6; seed++) {
            FeedResult r = feed_decoder(m.method, m.flags, m.data, m.plain.size(), Split::random, seed);
            EXPECT_EQ(r.fault, "") << "seed " << seed;
            EXPECT_EQ(r.status, OVREL_END) << "seed " << seed;
            EXPECT_TRUE(r.output == m.plain) << "seed " << seed;
        }
    }
}

// Output is not held back for in_done: the whole data without it gives the
// whole member.
TEST(InterfaceStreaming, WholeDataEndsWithoutInDone)
{
    for (const GeneratedMember& m : generated_members()) {
        ovrel_decoder* d = ovrel_decoder_new(m.method, m.flags, m.plain.size());
        const uint8_t* in = m.data.data();
        size_t in_left = m.data.size();
        Bytes out(m.plain.size());
        uint8_t* at = out.data();
        size_t out_left = out.size();
        EXPECT_EQ(ovrel_decode(d, &in, &in_left, 0, &at, &out_left), OVREL_END) << m.name;
        EXPECT_EQ(out_left, 0u) << m.name;
        EXPECT_TRUE(out == m.plain) << m.name;
        ovrel_decoder_free(d);
    }
}

// Damaged members agree in every split too: cut and flipped copies of each.
TEST(InterfaceStreaming, DamagedDataAgreesInEverySplit)
{
    uint32_t state = 12345;
    for (const GeneratedMember& m : generated_members()) {
        for (int round = 0; round < 12; round++) {
            Bytes bad = damaged_copy(m.data, round, state);
            SCOPED_TRACE(m.name + " round " + std::to_string(round));
            FeedResult all = decode_all(m.method, m.flags, bad, m.plain.size());
            EXPECT_EQ(all.fault, "");
            for (Split split : {Split::whole, Split::single_bytes, Split::random}) {
                FeedResult r = feed_decoder(m.method, m.flags, bad, m.plain.size(), split, uint32_t(round));
                EXPECT_EQ(r.fault, "");
                EXPECT_EQ(r.status, all.status);
                EXPECT_TRUE(r.output == all.output);
            }
        }
    }
}
