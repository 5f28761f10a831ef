// The unreduce decoder: its plain version states the format; the streaming
// one must agree with it byte for byte and result for result, however its
// input and room are handed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness/stream_equality.h"
#include "support/bit_writer.h"
#include "support/hostile_suite.h"
#include "support/reduce_encoder.h"
#include "support/run_program.h"
#include "support/sample_bytes.h"
#include "support/zip_builder.h"

namespace {

// The plain version and the streaming one in every split (or the given
// ones) must agree; returns the plain version's outcome.
StreamOutcome decode_all_ways(int factor, const Bytes& data, uint32_t limit, const std::string& what,
                              const std::vector<StreamSplit>& splits = all_stream_splits())
{
    SCOPED_TRACE(what);
    return expect_streams_agree<UnreduceCalls>(factor, data, limit, splits, uint32_t(data.size() + 7));
}

// The splits of the loops over every cut and every flipped bit.
const std::vector<StreamSplit>& damage_splits()
{
    static const std::vector<StreamSplit> splits =
        stream_splits({"whole_input_64k_room", "single_bytes", "random_pieces_small_room"});
    return splits;
}

// Values of the given widths, least significant bit first.
Bytes pack_bits(const std::vector<std::pair<uint32_t, int>>& fields)
{
    BitWriter w;
    for (auto [value, width] : fields) w.put(value, width);
    return w.finish();
}

// 256 empty follower sets: every byte after them is 8 plain bits.
Bytes no_followers() { return Bytes(256 * 6 / 8, 0); }

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes repeated(const Bytes& block, int times)
{
    Bytes out;
    for (int i = 0; i < times; i++) out.insert(out.end(), block.begin(), block.end());
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Round trips through the test encoder.

struct RoundTripCase {
    const char* name;
    Bytes plain;
};

std::vector<RoundTripCase> round_trip_cases()
{
    Bytes escapes;
    for (int i = 0; i < 3000; i++) escapes.push_back(i % 7 == 0 ? 'q' : REDUCE_ESCAPE);
    return {
        {"empty", {}},
        {"one_byte", to_bytes("x")},
        {"one_escape_byte", {REDUCE_ESCAPE}},
        {"all_one_byte", Bytes(100000, 'a')},
        {"all_zero", Bytes(20000, 0)},
        {"escape_bytes", escapes},
        {"text", sample_text(30000, 1)},
        {"random", sample_random(20000, 2)},
        {"past_one_window", sample_text(3 * 16384 + 5, 3)},
        {"exactly_one_buffer", sample_text(8192, 4)},
        {"over_one_mib", concat(sample_text(700000, 5), sample_random(400000, 6))},
    };
}

TEST(UnreduceRoundTrip, EveryFactorGivesTheInputBack)
{
    for (const RoundTripCase& c : round_trip_cases()) {
        for (int factor = 1; factor <= 4; factor++) {
            std::string what = std::string(c.name) + " factor " + std::to_string(factor);
            Bytes compressed = reduce_encode(c.plain, factor);
            StreamOutcome r = decode_all_ways(factor, compressed, uint32_t(c.plain.size()), what);
            EXPECT_TRUE(r.output == c.plain) << what << ": " << r.output.size() << " bytes";
            EXPECT_EQ(r.result, DECODE_LIMIT) << what;
        }
    }
}

// Random blocks repeated at each factor's farthest distance, and long runs,
// so that the far and long corners of the copy coding are reached.
TEST(UnreduceRoundTrip, FarthestDistanceAndLongestCopy)
{
    for (int factor = 1; factor <= 4; factor++) {
        std::string what = "factor " + std::to_string(factor);
        int far = reduce_farthest_distance(factor);
        Bytes plain = concat(repeated(sample_random(size_t(far), uint32_t(factor)), 5), Bytes(5000, 'z'));
        ReduceStats stats;
        Bytes compressed = reduce_encode(plain, factor, &stats);
        EXPECT_EQ(stats.farthest, far) << what;
        EXPECT_EQ(stats.longest, reduce_longest_copy(factor)) << what;
        StreamOutcome r = decode_all_ways(factor, compressed, uint32_t(plain.size()), what);
        EXPECT_TRUE(r.output == plain) << what;
    }
}

// Bytes after the member's data are not used, and the caller learns how many.
TEST(UnreduceRoundTrip, InputAfterTheDataIsLeftUnused)
{
    Bytes plain = sample_text(5000, 8);
    for (int factor = 1; factor <= 4; factor++) {
        Bytes data = concat(reduce_encode(plain, factor), Bytes(37, 0xA5));
        StreamOutcome r = decode_all_ways(factor, data, uint32_t(plain.size()), "trailing bytes");
        EXPECT_EQ(r.result, DECODE_LIMIT);
        EXPECT_EQ(r.unused, 37u) << "factor " << factor;
    }
}

// ---------------------------------------------------------------------------
// Hand-made first stages, each with its expected output beside it.

struct StageCase {
    const char* name;
    int factor;
    Bytes stage;    // first-stage bytes, packed with chosen follower sets
    uint32_t size;  // the member's uncompressed size
    Bytes expected;
};

// Literal bytes with every 144 escaped.
Bytes stage_of(const Bytes& literals)
{
    Bytes stage;
    for (uint8_t b : literals) append_reduce_literal(stage, b);
    return stage;
}
Bytes stage_of(const std::string& literals) { return stage_of(to_bytes(literals)); }

Bytes with_copy(Bytes stage, int factor, int length, int distance)
{
    EXPECT_TRUE(append_reduce_copy(stage, factor, length, distance)) << length << "@" << distance;
    return stage;
}

TEST(UnreduceStages, CopiesAndEscapes)
{
    Bytes far_block = sample_random(512, 9);
    Bytes far_expected = concat(far_block, Bytes(far_block.begin(), far_block.begin() + 385));
    Bytes pattern = to_bytes("0123456789abcdefghij");
    const std::vector<StageCase> cases = {
        {"distance_1_repeats_last_byte", 1, with_copy(stage_of("A"), 1, 5, 1), 6, to_bytes("AAAAAA")},
        {"distance_2_repeats_two", 2, with_copy(stage_of("AB"), 2, 6, 2), 8, to_bytes("ABABABAB")},
        {"distance_3_repeats_three", 3, with_copy(stage_of("ABC"), 3, 7, 3), 10, to_bytes("ABCABCABCA")},
        {"distance_15_repeats_fifteen", 4, with_copy(stage_of(Bytes(pattern.begin(), pattern.begin() + 15)), 4,
                                                      40, 15),
         55, concat(repeated(Bytes(pattern.begin(), pattern.begin() + 15), 3), Bytes(pattern.begin(),
                                                                                    pattern.begin() + 10))},
        {"distance_17_overlaps_its_pieces", 4, with_copy(stage_of(Bytes(pattern.begin(), pattern.begin() + 17)),
                                                          4, 40, 17),
         57, concat(repeated(Bytes(pattern.begin(), pattern.begin() + 17), 3), Bytes(pattern.begin(),
                                                                                    pattern.begin() + 6))},
        {"reaching_before_first_byte", 4, with_copy(stage_of("AB"), 4, 5, 4), 7, {'A', 'B', 0, 0, 'A', 'B', 0}},
        {"wholly_before_first_byte", 1, with_copy({}, 1, 4, 10), 4, {0, 0, 0, 0}},
        {"escape_pair_is_literal_144", 2, {'a', REDUCE_ESCAPE, 0, 'b'}, 3, {'a', REDUCE_ESCAPE, 'b'}},
        {"factor_1_longest_and_farthest", 1, with_copy(stage_of(far_block), 1, 385, 512), 897, far_expected},
        {"copy_of_3_past_256", 4, with_copy(concat(stage_of("xyz"), Bytes(254, '.')), 4, 3, 257), 260,
         concat(concat(to_bytes("xyz"), Bytes(254, '.')), to_bytes("xyz"))},
        {"stops_at_size_between_steps", 3, stage_of("ABCDEF"), 3, to_bytes("ABC")},
        {"size_zero_decodes_nothing", 3, stage_of("ABC"), 0, {}},
        // A damaged size: the copy that passes it is given out whole.
        {"last_copy_runs_past_size", 2, with_copy(stage_of("A"), 2, 10, 1), 3, Bytes(11, 'A')},
    };
    for (const StageCase& c : cases) {
        Bytes compressed = reduce_pack(c.stage, choose_followers(c.stage));
        StreamOutcome r = decode_all_ways(c.factor, compressed, c.size, c.name);
        EXPECT_EQ(r.output, c.expected) << c.name;
        EXPECT_EQ(r.result, DECODE_LIMIT) << c.name;
    }
}

// Long copies from the farthest distance and from near, spread over the
// output so that some come just before the window moves its history to the
// front (they reach its end) and some just after (they read the moved
// history), wherever the moves fall.
TEST(UnreduceStages, CopiesAroundTheWindowsMoves)
{
    for (int factor = 1; factor <= 4; factor++) {
        Bytes plain = sample_random(5000, uint32_t(40 + factor));
        Bytes stage;
        for (uint8_t b : plain) append_reduce_literal(stage, b);
        int far = reduce_farthest_distance(factor);
        int longest = reduce_longest_copy(factor);
        for (int stretch = 0; plain.size() < 3 * 16384; stretch++) {
            for (int k = 0; k < 6; k++) {
                int distance = k % 2 ? far : 7 + k;
                ASSERT_TRUE(append_reduce_copy(stage, factor, longest, distance));
                for (int j = 0; j < longest; j++) plain.push_back(plain[plain.size() - size_t(distance)]);
            }
            for (int j = 0; j < 37 * (stretch % 5); j++) {  // shifts the next copies against the moves
                uint8_t b = uint8_t(plain[plain.size() - 1000] + 1);
                append_reduce_literal(stage, b);
                plain.push_back(b);
            }
        }
        std::string what = "factor " + std::to_string(factor);
        StreamOutcome r = decode_all_ways(factor, reduce_pack(stage, choose_followers(stage)), uint32_t(plain.size()),
                                          what);
        EXPECT_TRUE(r.output == plain) << what;
    }
}

// The follower set chosen is that of the previous first-stage byte: after the
// pair 144, 0 it is the set of 0, after a copy that of the distance byte.
TEST(UnreduceStages, ContextIsThePreviousFirstStageByte)
{
    ReduceFollowers f;
    f.sets[0] = {'x'};
    f.sets[REDUCE_ESCAPE] = {'y'};
    f.sets['a'] = {'y', 'x'};
    Bytes stage = {'a', REDUCE_ESCAPE, 0, 'x'};
    StreamOutcome r = decode_all_ways(1, reduce_pack(stage, f), 3, "after 144, 0");
    EXPECT_EQ(r.output, (Bytes{'a', REDUCE_ESCAPE, 'x'}));

    f = ReduceFollowers{};
    f.sets[2] = {'q', 'r', 's'};  // the distance byte of a copy from 3 back
    stage = with_copy(stage_of("abc"), 2, 4, 3);
    stage.push_back('s');
    r = decode_all_ways(2, reduce_pack(stage, f), 8, "after a copy");
    EXPECT_EQ(r.output, to_bytes("abcabcas"));
}

// Sets of every size from 1 to 63, so every index width, each entry named
// once after its context and also passed over as plain bits.
TEST(UnreduceStages, SetsOfEverySize)
{
    ReduceFollowers f;
    Bytes stage;
    for (int n = 1; n < 64; n++) {
        for (int k = 0; k < n; k++) f.sets[n].push_back(uint8_t(64 + k));
        for (int k = 0; k < n; k++) {
            stage.push_back(uint8_t(n));
            stage.push_back(uint8_t(64 + k));
        }
        stage.push_back(uint8_t(n));
        stage.push_back(uint8_t(200 + n % 50));  // not in the set: plain bits
    }
    StreamOutcome r = decode_all_ways(3, reduce_pack(stage, f), uint32_t(stage.size()), "sets of every size");
    EXPECT_EQ(r.output, stage);
}

// ---------------------------------------------------------------------------
// Bit-level vectors: the follower sets and codes spelled out.

TEST(UnreduceBits, EmptySetsMeanPlainBytes)
{
    StreamOutcome r = decode_all_ways(1, concat(no_followers(), to_bytes("AB")), 2, "plain bytes");
    EXPECT_EQ(r.output, to_bytes("AB"));
}

TEST(UnreduceBits, SetsAreReadFrom255Down)
{
    // Only the last set in the data, that of byte value 0, has a member: 'Q'.
    std::vector<std::pair<uint32_t, int>> f(255, {0, 6});
    f.push_back({1, 6});
    f.push_back({'Q', 8});
    f.push_back({0, 1});  // flag 0: index into the set of 0
    f.push_back({0, 1});  // one entry still takes a 1-bit index
    StreamOutcome r = decode_all_ways(1, pack_bits(f), 1, "set of value 0");
    EXPECT_EQ(r.output, to_bytes("Q"));
}

// The step in progress when the data runs out is completed with zero bits;
// the next stop test then ends the member.
TEST(UnreduceBits, DataEndingCompletesTheStepWithZeros)
{
    StreamOutcome r = decode_all_ways(1, concat(no_followers(), to_bytes("AB")), 10, "after AB");
    EXPECT_EQ(r.output, (Bytes{'A', 'B', 0}));
    EXPECT_EQ(r.result, DECODE_DATA_END);
    r = decode_all_ways(1, concat(no_followers(), Bytes{REDUCE_ESCAPE}), 10, "after an escape");
    EXPECT_EQ(r.output, (Bytes{REDUCE_ESCAPE}));
    r = decode_all_ways(1, {}, 10, "no data at all");
    EXPECT_TRUE(r.output.empty());
    EXPECT_EQ(r.result, DECODE_DATA_END);
    // The size is tested first: no data and no output wanted is a member done.
    r = decode_all_ways(1, {}, 0, "no data, size 0");
    EXPECT_EQ(r.result, DECODE_LIMIT);
}

// An index beyond its set names a slot holding no follower of this member:
// decoding ends there, keeping what came before.
TEST(UnreduceBits, FollowerIndexBeyondItsSetEndsTheMember)
{
    std::vector<std::pair<uint32_t, int>> f(255, {0, 6});
    f.push_back({3, 6});
    for (uint32_t b : {'a', 'b', 'c'}) f.push_back({b, 8});
    f.push_back({0, 1});
    f.push_back({2, 2});  // 'c'; its own set is empty
    f.push_back({'Z', 8});
    f.push_back({'\0', 8});  // back in the set of 0
    f.push_back({0, 1});
    f.push_back({3, 2});  // no fourth entry
    f.push_back({0, 1});
    f.push_back({0, 2});
    Bytes data = pack_bits(f);
    StreamOutcome r = decode_all_ways(1, data, 10, "index 3 of 3");
    EXPECT_EQ(r.output, (Bytes{'c', 'Z', 0}));
    EXPECT_EQ(r.result, DECODE_BAD_DATA);
    // The same far from the input's end, where the fast path decodes.
    r = decode_all_ways(1, concat(data, Bytes(64, 0)), 10, "index 3 of 3, more data");
    EXPECT_EQ(r.output, (Bytes{'c', 'Z', 0}));
    EXPECT_EQ(r.result, DECODE_BAD_DATA);
}

// ---------------------------------------------------------------------------
// Damaged data: every path ends, in bounds, and both versions agree.

HOSTILE_INPUT_SUITE(UnreduceDamage);

TEST(UnreduceDamage, CutAtEveryLength)
{
    Bytes plain = concat(sample_text(2500, 11), sample_random(500, 12));
    for (int factor = 1; factor <= 4; factor++) {
        Bytes compressed = reduce_encode(plain, factor);
        for (size_t cut = 0; cut < compressed.size(); cut++) {
            Bytes part(compressed.begin(), compressed.begin() + long(cut));
            std::string what = "factor " + std::to_string(factor) + " cut " + std::to_string(cut);
            StreamOutcome r = decode_all_ways(factor, part, uint32_t(plain.size()), what, damage_splits());
            // A step completed with zero bits adds at most one longest copy.
            EXPECT_LE(r.output.size(), plain.size() + 385) << what;
            if (HasFailure()) return;
        }
    }
}

TEST(UnreduceDamage, EverySingleBitFlipped)
{
    Bytes plain = sample_text(1500, 13);
    for (int factor = 1; factor <= 4; factor++) {
        Bytes compressed = reduce_encode(plain, factor);
        for (size_t bit = 0; bit < 8 * compressed.size(); bit++) {
            Bytes bad = compressed;
            bad[bit / 8] ^= uint8_t(1 << (bit % 8));
            std::string what = "factor " + std::to_string(factor) + " bit " + std::to_string(bit);
            decode_all_ways(factor, bad, uint32_t(plain.size()), what, damage_splits());
            if (HasFailure()) return;
        }
    }
}

TEST(UnreduceDamage, CorruptedStreamsEnd)
{
    Bytes plain = sample_text(30000, 13);
    for (int factor = 1; factor <= 4; factor++) {
        Bytes compressed = reduce_encode(plain, factor);
        for (uint32_t seed = 1; seed <= 12; seed++) {
            Bytes bad = compressed;
            Bytes noise = sample_random(8, seed * 31 + uint32_t(factor));
            for (int k = 0; k < 4; k++) {
                size_t at = (size_t(noise[size_t(k)]) << 8 | noise[size_t(k) + 4]) * 131 % bad.size();
                bad[at] ^= uint8_t(1 + noise[size_t(k)] % 255);
            }
            std::string what = "factor " + std::to_string(factor) + " seed " + std::to_string(seed);
            StreamOutcome r = decode_all_ways(factor, bad, uint32_t(plain.size()), what);
            EXPECT_LE(r.output.size(), plain.size() + 385) << what;
        }
        // Pure noise with a large size: ends when the data does.
        std::string what = "noise factor " + std::to_string(factor);
        StreamOutcome r = decode_all_ways(factor, sample_random(5000, uint32_t(factor)), 1u << 30, what);
        EXPECT_LE(r.output.size(), size_t(5000) * 8 * 385) << what;
    }
}

// ---------------------------------------------------------------------------
// The program decodes through the same decoder: what ovrel -p writes for a
// reduced member, whole, cut or damaged, is the plain version's output.

TEST(UnreduceProgram, WritesWhatThePlainVersionDecodes)
{
    Bytes plain = concat(sample_text(40000, 21), sample_random(9000, 22));
    TempDir dir;
    int runs = 0;
    for (int factor = 1; factor <= 4; factor++) {
        Bytes compressed = reduce_encode(plain, factor);
        std::vector<std::pair<std::string, Bytes>> variants = {{"whole", compressed}};
        for (size_t cut : {size_t(0), size_t(100), compressed.size() / 2, compressed.size() - 1})
            variants.push_back({"cut " + std::to_string(cut), Bytes(compressed.begin(), compressed.begin() + long(cut))});
        for (size_t at : {size_t(5), size_t(300), compressed.size() / 3, compressed.size() - 2}) {
            Bytes bad = compressed;
            bad[at] ^= 0x10;
            variants.push_back({"flip at " + std::to_string(at), bad});
        }
        for (const auto& [name, data] : variants) {
            ZipEntry e;
            e.name = "member";
            e.method = uint16_t(factor + 1);
            e.plain = plain;
            e.data = data;
            ZipArchive a;
            a.entries.push_back(e);
            std::string path = dir.file("r" + std::to_string(runs++) + ".zip");
            write_file(path, a.build());
            RunResult run = run_program(OVREL_BIN, {"-p", path});
            std::string what = "factor " + std::to_string(factor) + " " + name;
            StreamOutcome expected = plain_decode<UnreduceCalls>(factor, data, plain.size());
            // A damaged member is followed by its CRC verdict.
            std::string out = to_string(expected.output);
            uint32_t crc = reference_crc32(expected.output);
            if (crc != reference_crc32(plain)) {
                char verdict[80];
                snprintf(verdict, sizeof verdict, "member                :  Bad CRC %08x  (should be %08x)\n", crc,
                         reference_crc32(plain));
                out += verdict;
            }
            EXPECT_TRUE(run.out == out) << what << ": " << run.out.size() << " bytes against " << out.size();
        }
    }
}
