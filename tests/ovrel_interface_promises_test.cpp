// Two promises of ovrel_decode over members of every method, whole and
// damaged, in every split of input and room: after OVREL_END the input not
// used is exactly what follows the member's data, and once in_done is set a
// call with room always moves on (the feed harness fails any OVREL_OK that
// leaves both room and input, or room after in_done).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/interface_feed.h"
#include "ovrel.h"
#include "support/hostile_suite.h"
#include "support/local_members.h"

namespace {

// A member followed in the caller's buffer by what comes next in an archive:
// here the first 30 bytes of a local header.
Bytes with_next_record(const Bytes& data)
{
    Bytes in = data;
    const uint8_t next[30] = {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0, 0x21, 0x60, 0x79, 0x1A, 0xDE, 0xAD, 0xBE, 0xEF, 9, 0,
                              0, 0, 9, 0, 0, 0, 4, 0, 0, 0};
    in.insert(in.end(), next, next + sizeof next);
    return in;
}

struct Member {
    std::string name;
    unsigned method, flags;
    Bytes data;
    Bytes plain;  // empty for the real archives' members, which give their CRC
    uint64_t size;
    uint32_t crc;
};

std::vector<Member> members_to_check()
{
    std::vector<Member> all;
    for (const GeneratedMember& m : generated_members())
        all.push_back({m.name, m.method, m.flags, m.data, m.plain, m.plain.size(), reference_crc32(m.plain)});
    std::vector<std::string> archives = {std::string(SOURCE_DIR) + "/examples/demo.zip"};
    if (is_folder(FIXTURES_DIR))
        for (const char* name : LEGACY_FIXTURES)
            archives.push_back(std::string(FIXTURES_DIR) + "/" + name);
    for (const std::string& path : archives)
        for (const LocalMember& m : local_members(read_file(path)))
            if (m.method >= 1 && m.method <= 6)
                all.push_back({path.substr(path.rfind('/') + 1) + "/" + m.name, m.method, m.flags, m.data, {}, m.size,
                               m.crc});
    return all;
}

const Split ALL_SPLITS[] = {Split::whole, Split::single_bytes, Split::single_byte_room, Split::single_byte_input,
                            Split::random};

const char* split_name(Split s)
{
    switch (s) {
    case Split::whole: return "whole";
    case Split::single_bytes: return "single bytes";
    case Split::single_byte_room: return "single bytes of room";
    case Split::single_byte_input: return "single bytes of input";
    case Split::random: return "random";
    }
    return "?";
}

}  // namespace

// Bytes a decoder read ahead are given back, in the call that ends the
// member or in the earlier ones: the next record starts where *in is left.
// With the size as a hint reduced and imploded members stop at the same
// place; a shrunk one goes on to the end of its input, so it is left out.
TEST(InterfaceUnusedInput, ExactlyTheBytesAfterTheMemberInEverySplit)
{
    for (const Member& m : members_to_check()) {
        Bytes in = with_next_record(m.data);
        for (unsigned options : {0u, unsigned(OVREL_OPT_SIZE_HINT)}) {
            if (options && m.method == 1) continue;
            for (Split split : ALL_SPLITS) {
                for (uint32_t seed = 1; seed <= (split == Split::random ? 4u : 1u); seed++) {
                    SCOPED_TRACE(m.name + ", " + split_name(split) + (options ? ", size as a hint" : "") + ", seed " +
                                 std::to_string(seed));
                    FeedResult r = feed_decoder(m.method, m.flags, in, m.size, split, seed, options);
                    EXPECT_EQ(r.fault, "");
                    EXPECT_EQ(r.status, OVREL_END);
                    EXPECT_EQ(r.unused, in.size() - m.data.size());
                    EXPECT_EQ(r.output.size(), m.size);
                    EXPECT_EQ(reference_crc32(r.output), m.crc);
                }
            }
        }
    }
}

// Damaged data, with in_done, one byte of room per call: each call gives a
// byte or answers the end or an error (the harness fails an OVREL_OK that
// leaves room after in_done), so a plain loop over the calls ends.
HOSTILE_INPUT_SUITE(InterfaceProgress);

TEST(InterfaceProgress, EveryCallAfterInDoneMovesOn)
{
    uint32_t state = 99;
    for (const GeneratedMember& m : generated_members()) {
        for (int round = 0; round < 12; round++) {
            Bytes bad = damaged_copy(m.data, round, state);
            for (unsigned options : {0u, unsigned(OVREL_OPT_SIZE_HINT)}) {
                SCOPED_TRACE(m.name + " round " + std::to_string(round) + (options ? ", size as a hint" : ""));
                FeedResult r = feed_decoder(m.method, m.flags, bad, m.plain.size(), Split::single_byte_room, 1, options);
                EXPECT_EQ(r.fault, "");
                EXPECT_NE(r.status, OVREL_OK);
                // All the input and in_done from the first call on: each call
                // but the last fills its byte of room.
                EXPECT_LE(r.calls, r.output.size() + 1);
            }
        }
    }
}
