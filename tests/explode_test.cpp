#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/stream_equality.h"
#include "support/hostile_suite.h"
#include "support/implode_encoder.h"

namespace {

struct Variant {
    const char* name;
    bool large_dictionary;
    bool literal_tree;
};

const Variant VARIANTS[] = {
    {"4k_two_trees", false, false},
    {"8k_two_trees", true, false},
    {"4k_three_trees", false, true},
    {"8k_three_trees", true, true},
};

ImplodeOptions options_of(const Variant& v)
{
    ImplodeOptions o;
    o.large_dictionary = v.large_dictionary;
    o.literal_tree = v.literal_tree;
    return o;
}

// The plain path, and the streaming decoder in every split: the same bytes
// and the same result.
StreamOutcome explode_all_ways(uint16_t flags, const Bytes& compressed, uint32_t size)
{
    return expect_streams_agree<ExplodeCalls>(flags, compressed, size);
}

Bytes repeated_block(size_t block, size_t copies, uint32_t seed)
{
    Bytes one = implode_sample_random(block, seed), all;
    for (size_t i = 0; i < copies; i++) all.insert(all.end(), one.begin(), one.end());
    return all;
}

struct Input {
    const char* name;
    Bytes data;
};

const std::vector<Input>& round_trip_inputs()
{
    static const std::vector<Input> inputs = {
        {"empty", {}},
        {"one_byte", {0x41}},
        {"all_one_byte", Bytes(20000, 0x7A)},
        {"text", implode_sample_text(30000, 1)},
        {"random", implode_sample_random(12000, 2)},
        {"text_just_over_8192", implode_sample_text(8193 + 700, 3)},
        // A period of 4096 and 8192 bytes: copies from the farthest distance.
        {"random_period_4096", repeated_block(4096, 4, 4)},
        {"random_period_8192", repeated_block(8192, 3, 5)},
        {"text_over_one_mib", implode_sample_text((1 << 20) + 4321, 6)},
    };
    return inputs;
}

}  // namespace

TEST(ExplodeRoundTrip, EveryVariantGivesBackEveryInput)
{
    for (const Variant& v : VARIANTS) {
        for (const Input& in : round_trip_inputs()) {
            SCOPED_TRACE(std::string(v.name) + " / " + in.name);
            ImplodeOptions o = options_of(v);
            Bytes compressed = implode(in.data, o);
            StreamOutcome r = explode_all_ways(implode_flags(o), compressed, uint32_t(in.data.size()));
            EXPECT_TRUE(r.output == in.data);
            EXPECT_EQ(r.result, DECODE_LIMIT);
        }
    }
}

TEST(ExplodeRoundTrip, LiteralsOnlyAndLongestMatches)
{
    for (const Variant& v : VARIANTS) {
        SCOPED_TRACE(v.name);
        ImplodeOptions o = options_of(v);
        Bytes text = implode_sample_text(20000, 7);
        o.matches = false;
        StreamOutcome r = explode_all_ways(implode_flags(o), implode(text, o), uint32_t(text.size()));
        EXPECT_TRUE(r.output == text);

        // The longest copy, then the longest plus the length byte's 0 (symbol 63 with 0 after).
        o.matches = true;
        uint32_t longest = uint32_t(implode_max_match(o)), with_zero = uint32_t(implode_min_match(o)) + 63;
        std::vector<ImplodeItem> items = {{false, 'q', 0, 0}, {true, 0, 1, longest}, {false, 'r', 0, 0},
                                          {true, 0, 2, with_zero}};
        Bytes want = expand_items(items);
        r = explode_all_ways(implode_flags(o), implode_items(items, o), uint32_t(want.size()));
        EXPECT_TRUE(r.output == want);
        EXPECT_EQ(r.output.size(), 1 + longest + 1 + with_zero);
    }
}

struct VectorCase {
    const char* name;
    std::vector<ImplodeItem> items;
    std::string want;
};

// Copies at distance 1 and copies reaching before the member's first byte.
TEST(ExplodeVectors, CopiesRepeatAndReachBeforeTheStartAsZeros)
{
    const std::vector<VectorCase> cases = {
        {"distance_1_repeats_last_byte", {{false, 'x', 0, 0}, {true, 0, 1, 10}}, std::string(11, 'x')},
        {"distance_2_repeats_pair", {{false, 'a', 0, 0}, {false, 'b', 0, 0}, {true, 0, 2, 5}}, "abababa"},
        {"copy_before_start_is_zeros", {{true, 0, 4, 3}}, std::string(3, '\0')},
        {"copy_straddling_the_start", {{false, 'a', 0, 0}, {true, 0, 3, 5}}, std::string("a\0\0a\0\0", 6)},
        {"far_copy_before_start", {{false, 'z', 0, 0}, {true, 0, 4000, 4}}, std::string("z\0\0\0\0", 5)},
    };
    for (const Variant& v : VARIANTS) {
        for (const VectorCase& c : cases) {
            SCOPED_TRACE(std::string(v.name) + " / " + c.name);
            ImplodeOptions o = options_of(v);
            std::vector<ImplodeItem> items = c.items;
            // Stretch copies shorter than the variant allows to its shortest.
            uint32_t extra = 0;
            for (ImplodeItem& item : items)
                if (item.is_copy && item.length < uint32_t(implode_min_match(o))) extra = 1, item.length = 3;
            Bytes want = extra ? expand_items(items) : to_bytes(c.want);
            ASSERT_TRUE(want == expand_items(items));
            StreamOutcome r = explode_all_ways(implode_flags(o), implode_items(items, o), uint32_t(want.size()));
            EXPECT_TRUE(r.output == want);
        }
    }
}

TEST(ExplodeVectors, FarthestCopyOfTheLargeDictionaryReadsWhereItStores)
{
    ImplodeOptions o;
    o.large_dictionary = true;
    Bytes start = implode_sample_random(9000, 11);
    std::vector<ImplodeItem> items;
    for (uint8_t b : start) items.push_back({false, b, 0, 0});
    items.push_back({true, 0, 8192, 300});  // high part 63, low part 127
    Bytes want = expand_items(items);
    StreamOutcome r = explode_all_ways(implode_flags(o), implode_items(items, o), uint32_t(want.size()));
    EXPECT_TRUE(r.output == want);
    EXPECT_TRUE(Bytes(want.end() - 300, want.end()) == Bytes(start.end() - 8192, start.end() - 8192 + 300));
}

// Codes of 13 to 16 bits back to back (runs of long literals, copies whose
// distance and length both take a walk and a length byte), each followed by
// a copy whose distance code is of middling length: items that take more
// bits between refills than a lookup covers, and then one that reads that far.
TEST(ExplodeVectors, LongCodesBackToBackDecodeAsThePlainPath)
{
    // Counts halving from symbol to symbol give codes of 1 to 16 bits.
    auto skewed = [](size_t symbols) {
        std::vector<uint32_t> counts(symbols);
        for (size_t i = 0; i < symbols && i < 28; i++) counts[i] = 1u << (27 - i);
        return limited_code_lengths(counts, 16);
    };
    auto coded_in = [](const std::vector<uint8_t>& lengths, int shortest, int longest) {
        std::vector<uint32_t> symbols;
        for (size_t i = 0; i < lengths.size(); i++)
            if (lengths[i] >= shortest && lengths[i] <= longest) symbols.push_back(uint32_t(i));
        return symbols;
    };
    ImplodeTrees trees{skewed(256), skewed(64), skewed(64)};
    std::vector<uint32_t> long_literals = coded_in(trees.literal, 15, 16), long_highs = coded_in(trees.distance, 16, 16),
                          middle_highs = coded_in(trees.distance, 6, 11), middle_lengths = coded_in(trees.length, 6, 11);
    ASSERT_GE(long_literals.size(), 3u);
    ASSERT_GE(trees.length[63], 15);
    ASSERT_FALSE(long_highs.empty());
    ASSERT_FALSE(middle_highs.empty());
    ASSERT_FALSE(middle_lengths.empty());
    for (const Variant& v : VARIANTS) {
        SCOPED_TRACE(v.name);
        ImplodeOptions o = options_of(v);
        int low = v.large_dictionary ? 7 : 6;
        uint32_t shortest = uint32_t(implode_min_match(o));
        std::vector<ImplodeItem> items;
        auto copy = [&](uint32_t high, uint32_t symbol, uint32_t k) {
            uint32_t length = shortest + symbol + (symbol == 63 ? k % 256 : 0);
            items.push_back({true, 0, (high << low) + k % (1u << low) + 1, length});
        };
        for (uint32_t k = 0; k < 4000; k++) {
            uint32_t middle_high = middle_highs[(k / 2) % middle_highs.size()];
            uint32_t middle_length = middle_lengths[(k / 2) % middle_lengths.size()];
            if (k % 2 == 0) {
                for (uint32_t j = 0; j < 3; j++)
                    items.push_back({false, uint8_t(long_literals[(k + j) % long_literals.size()]), 0, 0});
            } else {
                copy(long_highs[k % long_highs.size()], 63, k);
            }
            copy(middle_high, middle_length, k);
        }
        Bytes want = expand_items(items);
        StreamOutcome r = explode_all_ways(implode_flags(o), implode_items(items, o, trees), uint32_t(want.size()));
        EXPECT_TRUE(r.output == want);
    }
}

HOSTILE_INPUT_SUITE(ExplodeStops);

TEST(ExplodeStops, AtTheMemberSizeWithoutFurtherItems)
{
    for (const Variant& v : VARIANTS) {
        SCOPED_TRACE(v.name);
        ImplodeOptions o = options_of(v);
        Bytes text = implode_sample_text(5000, 12);
        Bytes compressed = implode(text, o);
        // Size 0: the trees are read, no item is decoded.
        StreamOutcome r = explode_all_ways(implode_flags(o), compressed, 0);
        EXPECT_EQ(r.output.size(), 0u);
        EXPECT_EQ(r.result, DECODE_LIMIT);
        // Literal items only: stopping at any size gives exactly that much.
        o.matches = false;
        compressed = implode(text, o);
        r = explode_all_ways(implode_flags(o), compressed, 1234);
        EXPECT_TRUE(r.output == Bytes(text.begin(), text.begin() + 1234));
        // Far into long data, where large rooms are decoded in place and
        // input pieces end in items decoded one by one.
        Bytes long_text = implode_sample_text(90000, 13);
        compressed = implode(long_text, o);
        for (uint32_t size : {20000u, 40001u, 65536u}) {
            SCOPED_TRACE(size);
            r = explode_all_ways(implode_flags(o), compressed, size);
            EXPECT_TRUE(r.output == Bytes(long_text.begin(), long_text.begin() + size));
        }
    }
}

TEST(ExplodeStops, ACopyBegunBeforeTheSizeIsCompleted)
{
    for (const Variant& v : VARIANTS) {
        SCOPED_TRACE(v.name);
        ImplodeOptions o = options_of(v);
        std::vector<ImplodeItem> items = {{false, 'x', 0, 0}, {true, 0, 1, 10}, {false, 'y', 0, 0}};
        StreamOutcome r = explode_all_ways(implode_flags(o), implode_items(items, o), 5);
        EXPECT_TRUE(r.output == to_bytes(std::string(11, 'x')));
    }
}

TEST(ExplodeStops, CompressedDataEndingEarlyStopsAfterTheItemInProgress)
{
    // A member that claims more than its data holds ends with the data.
    for (const Variant& v : VARIANTS) {
        SCOPED_TRACE(v.name);
        ImplodeOptions o = options_of(v);
        Bytes text = implode_sample_text(3000, 13);
        StreamOutcome r = explode_all_ways(implode_flags(o), implode(text, o), 100000);
        EXPECT_EQ(r.result, DECODE_DATA_END);
        ASSERT_GE(r.output.size(), text.size());
        EXPECT_LT(r.output.size(), text.size() + 2000);
        EXPECT_TRUE(Bytes(r.output.begin(), r.output.begin() + long(text.size())) == text);
    }
}

HOSTILE_INPUT_SUITE(ExplodeDamage);

// Cut short at every length, the streaming decoder must stop at the very item
// the plain path stops at, however its input is split: the end of data is
// judged by the same top-ups.
TEST(ExplodeDamage, TruncatedStreamsEndLikeThePlainPath)
{
    for (const Variant& v : VARIANTS) {
        SCOPED_TRACE(v.name);
        ImplodeOptions o = options_of(v);
        Bytes text = implode_sample_text(2500, 14);
        Bytes compressed = implode(text, o);
        for (size_t cut = 0; cut <= compressed.size(); cut += (cut < 700 ? 1 : 37)) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            Bytes part(compressed.begin(), compressed.begin() + long(cut));
            StreamOutcome r = explode_all_ways(implode_flags(o), part, uint32_t(text.size()));
            EXPECT_LE(r.output.size(), text.size() + 400);
            if (HasFailure()) return;
        }
    }
}

TEST(ExplodeDamage, CorruptedAndRandomStreamsEndInBoundsLikeThePlainPath)
{
    uint32_t seed = 99;
    for (const Variant& v : VARIANTS) {
        SCOPED_TRACE(v.name);
        ImplodeOptions o = options_of(v);
        Bytes text = implode_sample_text(40000, 15);
        Bytes compressed = implode(text, o);
        for (int trial = 0; trial < 12; trial++) {
            Bytes bad = compressed;
            Bytes noise = implode_sample_random(8, seed++);
            for (int k = 0; k < 4; k++) bad[(noise[2 * k] * 251u + noise[2 * k + 1] * 7u + trial * 977u) % bad.size()] ^= 0x5A;
            StreamOutcome r = explode_all_ways(implode_flags(o), bad, uint32_t(text.size()));
            EXPECT_LE(r.output.size(), text.size() + 400);
        }
        for (int trial = 0; trial < 12; trial++) {
            Bytes noise = implode_sample_random(3000 + size_t(trial) * 100, seed++);
            StreamOutcome r = explode_all_ways(implode_flags(o), noise, 1u << 20);
            EXPECT_LE(r.output.size(), size_t(1u << 20) + 400);
        }
    }
}

struct BadTreeCase {
    const char* name;
    std::vector<uint8_t> lengths;  // for all three trees, cut to size
};

// Trees that are no complete prefix code decode something, stay in bounds
// and end; both paths walk the same tree.
TEST(ExplodeDamage, TreesThatAreNoPrefixCodeEndInBounds)
{
    const std::vector<BadTreeCase> cases = {
        {"all_one_bit", std::vector<uint8_t>(256, 1)},
        {"all_sixteen_bits", std::vector<uint8_t>(256, 16)},
        {"all_seven_bits", std::vector<uint8_t>(256, 7)},
        {"mixed", [] {
             std::vector<uint8_t> l(256, 9);
             for (size_t i = 0; i < l.size(); i += 3) l[i] = uint8_t(1 + i % 16);
             return l;
         }()},
    };
    for (const Variant& v : VARIANTS) {
        for (const BadTreeCase& c : cases) {
            SCOPED_TRACE(std::string(v.name) + " / " + c.name);
            ImplodeOptions o = options_of(v);
            BitWriter w;
            if (o.literal_tree) w.put_bytes(bit_length_table(c.lengths));
            std::vector<uint8_t> short_lengths(c.lengths.begin(), c.lengths.begin() + 64);
            w.put_bytes(bit_length_table(short_lengths));
            w.put_bytes(bit_length_table(short_lengths));
            w.put_bytes(implode_sample_random(4000, 21));
            StreamOutcome r = explode_all_ways(implode_flags(o), w.finish(), 50000);
            EXPECT_LE(r.output.size(), size_t(50000 + 400));
        }
    }
}

TEST(ExplodeDamage, TablesCoveringTooFewOrTooManySymbolsEndTheMember)
{
    for (const Variant& v : VARIANTS) {
        SCOPED_TRACE(v.name);
        ImplodeOptions o = options_of(v);
        Bytes too_few = {0x00, 0x05};  // one symbol
        Bytes too_many = {0xFF};       // 256 bytes of 16 symbols each
        too_many.insert(too_many.end(), 256, 0xF7);
        for (const Bytes& table : {too_few, too_many}) {
            Bytes data = table;
            Bytes tail = implode_sample_random(2000, 22);
            data.insert(data.end(), tail.begin(), tail.end());
            StreamOutcome r = explode_all_ways(implode_flags(o), data, 10000);
            EXPECT_EQ(r.result, DECODE_BAD_DATA);
            EXPECT_EQ(r.output.size(), 0u);
        }
    }
}

// The library learns where a member's data ended from the input left over,
// and a finished decoder answers the same again without touching anything.
TEST(ExplodeResults, TerminalResultsLeaveTheUnusedInputAndRepeat)
{
    for (const Variant& v : VARIANTS) {
        SCOPED_TRACE(v.name);
        ImplodeOptions o = options_of(v);
        Bytes text = implode_sample_text(30000, 31);
        Bytes data = implode(text, o);
        const size_t member_bytes = data.size();
        Bytes trailer = to_bytes("PK\3\4 the next member");
        data.insert(data.end(), trailer.begin(), trailer.end());

        StreamOutcome whole =
            stream_decode<ExplodeCalls>(implode_flags(o), data, text.size(), stream_splits({"whole"})[0]);
        EXPECT_EQ(whole.result, DECODE_LIMIT);
        EXPECT_TRUE(whole.output == text);
        EXPECT_EQ(whole.unused, trailer.size());

        uint8_t spare[16];
        DecodeCall again{data.data() + member_bytes, trailer.size(), true, spare, sizeof spare};
        EXPECT_EQ(explode_decode(ExplodeCalls::decoder(), again), DECODE_LIMIT);
        EXPECT_EQ(again.in_left, trailer.size());
        EXPECT_EQ(again.out_left, sizeof spare);

        // In pieces, what is used up of the input stays below the member's end.
        StreamOutcome pieces = stream_decode<ExplodeCalls>(implode_flags(o), data, text.size(),
                                                           stream_splits({"random_pieces_random_room"})[0], 77);
        EXPECT_EQ(pieces.result, DECODE_LIMIT);
        EXPECT_TRUE(pieces.output == text);
    }
}

// With no room for output the decoder holds what it made and asks again;
// pending output comes out before a terminal result is given.
TEST(ExplodeResults, NoRoomMeansMoreUntilEverythingIsOut)
{
    ImplodeOptions o;
    Bytes text(5000, 'z');
    Bytes data = implode(text, o);
    ExplodeDecoder& decoder = ExplodeCalls::decoder();
    explode_start(decoder, implode_flags(o), text.size());
    DecodeCall c{data.data(), data.size(), true, nullptr, 0};
    EXPECT_EQ(explode_decode(decoder, c), DECODE_OK);
    EXPECT_EQ(explode_decode(decoder, c), DECODE_OK);
    Bytes out(text.size());
    c.out = out.data();
    c.out_left = out.size() - 1;
    EXPECT_EQ(explode_decode(decoder, c), DECODE_OK);
    c.out_left = 1;
    EXPECT_EQ(explode_decode(decoder, c), DECODE_LIMIT);
    EXPECT_TRUE(out == text);
}
