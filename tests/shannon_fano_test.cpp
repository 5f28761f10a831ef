#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "libovrel/shannon_fano.h"
#include "support/hostile_suite.h"
#include "support/implode_encoder.h"

namespace {

// A bit reader over the given bytes, all of them handed over at once.
struct StreamFeed {
    Bytes data;
    BitReader bits;
    // The reader is fed from this object's own copy, so the caller may pass a temporary. The copy
    // has to be made before the feed.
    explicit StreamFeed(const Bytes& bytes) : data(bytes)
    {
        bit_reader_start(bits);
        bit_reader_feed(bits, data.data(), data.size(), true);
    }
};

// Bits of a code in the order the decoder takes them, most significant first.
Bytes code_stream(const std::vector<PrefixCode>& codes)
{
    BitWriter w;
    for (const PrefixCode& c : codes) w.put_code(c);
    return w.finish();
}

// Stands in for reading a table: symbol s gets lengths[s], in symbol order and still unsorted. The
// symbol is stored in one byte, so at most 256 lengths make sense.
TreeWork work_from_lengths(const std::vector<uint8_t>& lengths)
{
    TreeWork work;
    work.symbol_count = int(lengths.size());
    work.max_bit_length = 0;
    for (size_t s = 0; s < lengths.size(); s++) {
        work.entries[s] = {uint8_t(s), lengths[s]};
        work.max_bit_length = std::max<int>(work.max_bit_length, lengths[s]);
    }
    work.covered = int(lengths.size());
    return work;
}

std::vector<uint8_t> repeated(int count, uint8_t length) { return std::vector<uint8_t>(size_t(count), length); }

}  // namespace

TEST(ShannonFano, ThreeSymbolTreeGivesCodesOneZeroOneZeroZero)
{
    TreeWork work = work_from_lengths({1, 2, 2});
    sort_bit_lengths(work);
    TreeNode nodes[tree_node_capacity(3)];
    // Needs the entries sorted by length, so sort_bit_lengths must have run on the same work area.
    build_tree(work, nodes);
    // 1, 01, 00 for the symbols 0, 1, 2, and then symbol 0 once more.
    StreamFeed feed(code_stream({{1, 1}, {1, 2}, {0, 2}, {1, 1}}));
    EXPECT_EQ(decode_symbol(nodes, feed.bits), 0u);
    EXPECT_EQ(decode_symbol(nodes, feed.bits), 1u);
    EXPECT_EQ(decode_symbol(nodes, feed.bits), 2u);
    // A fourth symbol shows that each walk starts again at the root and leaves the reader exactly
    // behind the code it took.
    EXPECT_EQ(decode_symbol(nodes, feed.bits), 0u);
}

TEST(ShannonFano, SortOrdersByLengthThenSymbol)
{
    TreeWork work = work_from_lengths({3, 1, 3, 2, 3, 2, 1, 3});
    sort_bit_lengths(work);
    std::vector<std::pair<int, int>> got;
    // With the length first in each pair, the wanted list reads in the order the sort has to
    // produce.
    for (int i = 0; i < work.symbol_count; i++) got.push_back({work.entries[i].bit_length, work.entries[i].symbol});
    std::vector<std::pair<int, int>> want = {{1, 1}, {1, 6}, {2, 3}, {2, 5}, {3, 0}, {3, 2}, {3, 4}, {3, 7}};
    EXPECT_EQ(got, want);
}

TEST(ShannonFano, LeavesOfOneLengthAreMadeHighestSymbolFirst)
{
    TreeWork work = work_from_lengths(repeated(64, 6));
    sort_bit_lengths(work);
    TreeNode nodes[tree_node_capacity(64)];
    build_tree(work, nodes);
    for (int i = 0; i < 64; i++) {
        // A zero_child of 0 marks a leaf, whose one_child then holds the symbol instead of an
        // index. Node 0 is the root and nobody's child, so 0 is free for this. Here node 1 holds
        // symbol 63 and node 64 holds symbol 0.
        EXPECT_EQ(nodes[1 + i].zero_child, 0);
        EXPECT_EQ(nodes[1 + i].one_child, 63 - i);
    }
}

struct TableCase {
    const char* name;
    // The first byte is the number of table bytes less one. Each following byte has a symbol count
    // less one in its high four bits and their code length less one in its low four bits.
    Bytes table;
    int symbols;
    int max_bit_length;
    std::vector<uint8_t> lengths;  // the code lengths the table gives
};
// Googletest finds this overload through the argument's type and prints the case's name instead of
// the raw bytes of the struct.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class StreamTables : public testing::TestWithParam<TableCase> {};

// Every symbol's code, built the independent way from the lengths, decodes
// back to the symbol through the tree read from the stream.
TEST_P(StreamTables, TreeFromStreamDecodesEveryCode)
{
    const TableCase& c = GetParam();
    std::vector<PrefixCode> codes = codes_from_lengths(c.lengths);
    std::vector<PrefixCode> all;
    for (int s = 0; s < c.symbols; s++) all.push_back(codes[size_t(s)]);
    Bytes stream = c.table;
    Bytes body = code_stream(all);
    stream.insert(stream.end(), body.begin(), body.end());

    StreamFeed feed(stream);
    static TreeWork work;
    static TreeNode nodes[tree_node_capacity(MAX_TREE_SYMBOLS)];
    ASSERT_EQ(prepare_tree(work, c.symbols, nodes, feed.bits), DECODE_OK);
    EXPECT_EQ(work.max_bit_length, c.max_bit_length);
    for (int s = 0; s < c.symbols; s++) {
        int before = feed.bits.count;
        EXPECT_EQ(decode_symbol(nodes, feed.bits), uint32_t(s)) << "symbol " << s;
        if (feed.bits.count >= 0 && before >= c.lengths[size_t(s)]) {
            EXPECT_EQ(before - feed.bits.count, c.lengths[size_t(s)]) << "bits taken for symbol " << s;
        }
    }
}

static std::vector<uint8_t> lengths_with_one_long()
{
    // 1, 2, ..., 15, 16, 16 and the rest: a complete code with one 16-bit pair.
    std::vector<uint8_t> lengths;
    for (int l = 1; l <= 15; l++) lengths.push_back(uint8_t(l));
    // Lengths 1 to 15 leave 1/32768 of the code space free, and two codes of 16 bits, 1/65536
    // each, fill it exactly.
    lengths.push_back(16);
    lengths.push_back(16);
    return lengths;
}

static Bytes table_bytes(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values) b.push_back(uint8_t(v));
    return b;
}

// In the first case 0x03 announces four table bytes, and each 0xF5 gives 15 + 1 symbols of length
// 5 + 1: 4 * 16 = 64 symbols of six bits. In the second, 0x0F announces sixteen bytes of 0xF7,
// which give 16 * 16 = 256 symbols of eight bits.
INSTANTIATE_TEST_SUITE_P(
    Tables, StreamTables,
    testing::Values(
        TableCase{"all_64_six_bits", table_bytes({0x03, 0xF5, 0xF5, 0xF5, 0xF5}), 64, 6, repeated(64, 6)},
        TableCase{"all_256_eight_bits", [] {
                      Bytes t{0x0F};
                      t.insert(t.end(), 16, 0xF7);
                      return t;
                  }(),
                  256, 8, repeated(256, 8)},
        TableCase{"one_symbol_per_byte_up_to_sixteen", bit_length_table(lengths_with_one_long()), 17, 16,
                  lengths_with_one_long()}),
    [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// Pins the encoder helper without any tree, as the stream tests take their expected codes from it.
// Codes of equal length count down from all ones: symbol 0 gets 111111, symbol 63 gets 000000.
TEST(ShannonFano, SixBitTableGivesSymbolSTheCodeSixtyThreeMinusS)
{
    std::vector<PrefixCode> codes = codes_from_lengths(repeated(64, 6));
    for (int s = 0; s < 64; s++) EXPECT_EQ(codes[size_t(s)].bits, uint32_t(63 - s));
    codes = codes_from_lengths(repeated(256, 8));
    for (int s = 0; s < 256; s++) EXPECT_EQ(codes[size_t(s)].bits, uint32_t(255 - s));
}

TEST(ShannonFano, LargestTableSizeByteReadsAllTableBytes)
{
    // 256 table bytes of one symbol each, length 8, then a marker byte.
    Bytes stream{0xFF};
    stream.insert(stream.end(), 256, 0x07);
    stream.push_back(0xA5);
    StreamFeed feed(stream);
    static TreeWork work;
    work.symbol_count = 256;
    EXPECT_EQ(read_bit_lengths(work, feed.bits), DECODE_OK);
    EXPECT_EQ(work.covered, 256);
    EXPECT_EQ(take_bits(feed.bits, 8), 0xA5u);
}

TEST(ShannonFano, EntriesBeyondTheSymbolCountAreKeptButUnused)
{
    // 80 symbols of length 6 for a 64-symbol tree.
    StreamFeed feed(table_bytes({0x04, 0xF5, 0xF5, 0xF5, 0xF5, 0xF5}));
    static TreeWork work;
    static TreeNode nodes[tree_node_capacity(64)];
    EXPECT_EQ(prepare_tree(work, 64, nodes, feed.bits), DECODE_OK);
    EXPECT_EQ(work.covered, 80);
}

struct DamagedTable {
    const char* name;
    Bytes table;
    int symbols;
    // Entries the reader filled before it refused the table: fewer than the
    // tree's symbols, or all those of the work area.
    int covered;
};
void PrintTo(const DamagedTable& c, std::ostream* os) { *os << c.name; }

HOSTILE_INPUT_SUITE(DamagedTables);

class DamagedTables : public testing::TestWithParam<DamagedTable> {};

TEST_P(DamagedTables, AreRefusedWithinTheWorkArea)
{
    const DamagedTable& c = GetParam();
    StreamFeed feed(c.table);
    static TreeWork work;
    static TreeNode nodes[tree_node_capacity(MAX_TREE_SYMBOLS)];
    EXPECT_EQ(prepare_tree(work, c.symbols, nodes, feed.bits), DECODE_BAD_DATA);
    EXPECT_EQ(work.covered, c.covered);
    EXPECT_LE(work.covered, MAX_TREE_SYMBOLS);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, DamagedTables,
    testing::Values(DamagedTable{"one_symbol_for_64", table_bytes({0x00, 0x05}), 64, 1},
                    DamagedTable{"63_symbols_for_64", table_bytes({0x03, 0xF5, 0xF5, 0xF5, 0xE5}), 64,
                                 63},
                    DamagedTable{"4096_symbols", [] {
                                     Bytes t{0xFF};
                                     t.insert(t.end(), 256, 0xF7);
                                     return t;
                                 }(),
                                 256, MAX_TREE_SYMBOLS},
                    DamagedTable{"257_symbols", [] {
                                     Bytes t{0x10};
                                     t.insert(t.end(), 16, 0xF7);
                                     t.push_back(0x07);
                                     return t;
                                 }(),
                                 256, MAX_TREE_SYMBOLS},
                    DamagedTable{"empty_stream", {}, 64, 1}),
    [](const testing::TestParamInfo<DamagedTable>& info) { return std::string(info.param.name); });

struct BadCode {
    const char* name;
    std::vector<uint8_t> lengths;
};
void PrintTo(const BadCode& c, std::ostream* os) { *os << c.name; }

HOSTILE_INPUT_SUITE(IncompleteCodes);

class IncompleteCodes : public testing::TestWithParam<BadCode> {};

// Lengths that are no complete prefix code still give a tree inside the node
// array whose every walk ends at a leaf within 16 bits.
TEST_P(IncompleteCodes, BuildStaysInsideAndEveryWalkEnds)
{
    TreeWork work = work_from_lengths(GetParam().lengths);
    sort_bit_lengths(work);
    // The fill value is larger than any index or symbol used here, so nodes that build_tree never
    // wrote can be told from made ones.
    std::vector<TreeNode> nodes(size_t(tree_node_capacity(work.symbol_count)), TreeNode{0xEEEE, 0xEEEE});
    build_tree(work, nodes.data());
    for (const TreeNode& n : nodes) {
        if (n.zero_child == 0xEEEE) continue;  // not made
        // Only inner nodes hold indices. In a leaf one_child is a symbol and is not checked
        // against the array size.
        if (n.zero_child != 0) {
            EXPECT_LT(n.zero_child, nodes.size());
            EXPECT_LT(n.one_child, nodes.size());
        }
    }
    for (uint32_t pattern : {0x00000000u, 0xFFFFFFFFu, 0x55555555u, 0xAAAAAAAAu, 0x12345678u}) {
        StreamFeed feed({uint8_t(pattern), uint8_t(pattern >> 8), uint8_t(pattern >> 16), uint8_t(pattern >> 24)});
        uint32_t symbol = decode_symbol(nodes.data(), feed.bits);
        EXPECT_LT(symbol, uint32_t(work.symbol_count));
        // Four bytes were fed, so what is missing from 32 is what the walk took.
        EXPECT_LE(32 - feed.bits.count, MAX_BIT_LENGTH);
    }
}

// Both kinds of misfit occur. 64 codes of seven bits fill only half of the code space, while
// one-bit codes have room for two symbols and not for 64 or 256.
INSTANTIATE_TEST_SUITE_P(
    Codes, IncompleteCodes,
    testing::Values(BadCode{"all_64_seven_bits_uses_every_node", repeated(64, 7)},
                    BadCode{"all_64_one_bit", repeated(64, 1)}, BadCode{"all_256_sixteen_bits", repeated(256, 16)},
                    BadCode{"all_256_one_bit", repeated(256, 1)},
                    BadCode{"mixed_oversubscribed", [] {
                                std::vector<uint8_t> l = repeated(64, 3);
                                l[5] = 1;
                                l[9] = 16;
                                return l;
                            }()}),
    [](const testing::TestParamInfo<BadCode>& info) { return std::string(info.param.name); });

TEST(ShannonFano, SevenBitLengthsForSixtyFourSymbolsReachTheLastNode)
{
    // 63 pairs besides the root: node 127, one past the 2n - 1 of a complete code.
    TreeWork work = work_from_lengths(repeated(64, 7));
    sort_bit_lengths(work);
    TreeNode nodes[tree_node_capacity(64)];
    build_tree(work, nodes);
    // The 64 leaves are followed by 32 + 16 + 8 + 4 + 2 + 1 = 63 inner nodes, so the topmost one
    // below the root is node 127.
    EXPECT_EQ(nodes[0].one_child, 127);
}

struct LookupCase {
    const char* name;
    std::vector<uint8_t> lengths;
};

// The fast path's lookup, as explode reads its entries: a symbol and the
// bits its code takes, the ones decode_symbol gives and takes; for a code
// longer than the lookup, the node that its first LOOKUP_BITS bits reach,
// from which the walk goes on. On complete codes, on codes longer than the
// lookup and on lengths that are no prefix code at all.
TEST(ShannonFanoLookup, AgreesWithTheWalkOnEveryTree)
{
    std::mt19937 rng(5);
    std::vector<uint32_t> skewed(256);
    for (size_t s = 0; s < skewed.size(); s++) skewed[s] = s < 8 ? 1u << 20 : uint32_t(rng() % 50);
    const std::vector<LookupCase> cases = {
        {"all_64_six_bits", repeated(64, 6)},
        {"all_256_eight_bits", repeated(256, 8)},
        {"one_to_sixteen", lengths_with_one_long()},
        {"skewed_up_to_sixteen", limited_code_lengths(skewed, 16)},
        {"all_64_seven_bits", repeated(64, 7)},
        {"all_64_one_bit", repeated(64, 1)},
        {"all_256_sixteen_bits", repeated(256, 16)},
        {"root_is_a_leaf", {1}},
    };
    static TreeNode nodes[tree_node_capacity(MAX_TREE_SYMBOLS)];
    static TreeLookup lookup;
    int walks = 0;
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        TreeWork work = work_from_lengths(c.lengths);
        sort_bit_lengths(work);
        build_tree(work, nodes);
        build_lookup(lookup, nodes);
        for (uint32_t index = 0; index < (1u << LOOKUP_BITS); index++) {
            // The index as the stream's next bits, random ones after it.
            uint32_t bits = index | uint32_t(rng()) << LOOKUP_BITS;
            StreamFeed feed({uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)});
            uint32_t symbol = decode_symbol(nodes, feed.bits);
            // Four bytes in the accumulator at the first take, none without one.
            int taken = feed.bits.count == 0 ? 0 : 32 - feed.bits.count;
            uint32_t e = lookup.entry[index];
            if (!(e & LOOKUP_WALK)) {
                ASSERT_EQ(e >> LOOKUP_VALUE_SHIFT, symbol) << "index " << index;
                ASSERT_EQ(int(e & 63), taken) << "index " << index;
                continue;
            }
            walks++;
            ASSERT_GT(taken, LOOKUP_BITS) << "index " << index;
            uint32_t node = 0;
            for (int depth = 0; depth < LOOKUP_BITS; depth++)
                node = (index >> depth) & 1 ? nodes[node].one_child : nodes[node].zero_child;
            ASSERT_EQ((e & ~uint32_t(LOOKUP_WALK)) >> LOOKUP_VALUE_SHIFT, node) << "index " << index;
        }
    }
    EXPECT_GT(walks, 0) << "no code longer than the lookup";
}
