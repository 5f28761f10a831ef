// Shannon-Fano code tables of imploded data: read from the bit stream, built
// into a decoding tree, decoded one symbol at a time; and a lookup table over
// the next bits for the decoder's fast path.
#pragma once
#include <cstdint>

#include "bit_reader.h"
#include "decode_call.h"

constexpr int MAX_BIT_LENGTH = 16;      // a table nibble holds a bit length minus 1
constexpr int MAX_TREE_SYMBOLS = 256;   // the literal tree; every work area holds this many
constexpr int MAX_TABLE_BYTES = 256;    // the size byte holds the count minus 1
constexpr int SHORT_TREE_SYMBOLS = 64;  // the length and distance trees

// Node room for a tree of n symbols. A complete code needs 2n - 1 nodes; any
// set of lengths makes at most n - 1 pairs beside the root and the n leaves.
constexpr int tree_node_capacity(int symbols) { return 2 * symbols; }

struct BitLengthEntry {
    uint8_t symbol;
    uint8_t bit_length;  // 1 to 16
};

struct TreeWork {
    BitLengthEntry entries[MAX_TREE_SYMBOLS];
    int32_t symbol_count = 0;    // 256 or 64
    int32_t max_bit_length = 0;  // longest length read, 1 to 16
    int32_t covered = 0;         // entries the table filled, at most 256
};

struct TreeNode {
    uint16_t zero_child;  // 0 marks a leaf
    uint16_t one_child;   // for a leaf, its symbol
};

// Reads, sorts and builds; nodes has room for tree_node_capacity(symbol_count).
// The tree is built only when the result is DECODE_OK. DECODE_BAD_DATA: the
// table covers fewer symbols than the tree has (the rest would hold nothing
// defined) or more than the 256 entries of the work area. DECODE_STARVED: the
// input ran short, nothing changed, the step is to be undone. One table is at
// most 257 bytes, so one step of the reader.
DecodeResult prepare_tree(TreeWork& work, int symbol_count, TreeNode* nodes, BitReader& r);
DecodeResult read_bit_lengths(TreeWork& work, BitReader& r);
void sort_bit_lengths(TreeWork& work);
void build_tree(const TreeWork& work, TreeNode* nodes);

// Format notes:
// - A symbol is decoded by walking the tree from the root, a bit at a time:
//   the first bit taken is the most significant bit of the code, and 1 goes
//   to one_child. A symbol of bit length L takes exactly L bits.
// - A walk ends at a leaf within MAX_BIT_LENGTH steps, even in a tree built
//   from damaged lengths (see build_tree); the bound only makes it sure.
// The one walk, over any source of bits: next_bit() yields the next, 0 or 1.
template <class NextBit>
inline uint32_t walk_tree(const TreeNode* nodes, NextBit next_bit)
{
    uint32_t node = 0;
    for (int depth = 0; nodes[node].zero_child != 0 && depth < MAX_BIT_LENGTH; depth++)
        node = next_bit() ? nodes[node].one_child : nodes[node].zero_child;
    return nodes[node].one_child;
}

// One symbol, its bits taken one at a time from the reader.
uint32_t decode_symbol(const TreeNode* nodes, BitReader& r);

// Fast path: one lookup over the next LOOKUP_BITS bits gives the symbol and
// its code length; a longer code gives the node reached after LOOKUP_BITS
// steps, from which the walk goes on a bit at a time.
constexpr int LOOKUP_BITS = 11;
constexpr uint16_t LOOKUP_WALK = 0x8000;  // entry holds a node, not a symbol
constexpr int LOOKUP_VALUE_SHIFT = 6;     // code length in bits 0-5 (a shift count as it stands), symbol or node above

struct TreeLookup {
    uint16_t entry[1 << LOOKUP_BITS];
};

void build_lookup(TreeLookup& lookup, const TreeNode* nodes);
