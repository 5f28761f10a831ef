// Shannon-Fano code tables of imploded data: read from the bit input, built
// into a decoding tree, decoded one symbol at a time.
#pragma once
#include <cstdint>

constexpr int MAX_BIT_LENGTH = 16;      // a table nibble holds a bit length minus 1
constexpr int MAX_TREE_SYMBOLS = 256;   // the literal tree; every work area holds this many
constexpr int MAX_TABLE_BYTES = 256;    // the size byte holds the count minus 1
constexpr int SHORT_TREE_SYMBOLS = 64;  // the length and distance trees

// Node room for a tree of n symbols. A complete code needs 2n - 1 nodes; any
// set of lengths makes at most n - 1 pairs beside the root and the n leaves.
constexpr int tree_node_capacity(int symbols) { return 2 * symbols; }

// Results of read_bit_lengths and prepare_tree.
constexpr int TREE_OK = 0;
constexpr int TREE_TOO_FEW_SYMBOLS = 1;   // entries past the table's end hold nothing defined
constexpr int TREE_TOO_MANY_SYMBOLS = 2;  // the table runs past the 256 entries of the work area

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
// The tree is built only when the result is TREE_OK.
int prepare_tree(TreeWork& work, int symbol_count, TreeNode* nodes);
int read_bit_lengths(TreeWork& work);
void sort_bit_lengths(TreeWork& work);
void build_tree(const TreeWork& work, TreeNode* nodes);
uint32_t decode_symbol(const TreeNode* nodes);
