#include "shannon_fano.h"

DecodeResult prepare_tree(TreeWork& work, int symbol_count, TreeNode* nodes, BitReader& r)
{
    work.symbol_count = symbol_count;
    DecodeResult result = read_bit_lengths(work, r);
    if (result != DECODE_OK) return result;
    sort_bit_lengths(work);
    build_tree(work, nodes);
    return DECODE_OK;
}

// Format notes:
// - One size byte (table bytes minus 1), then per table byte a low nibble
//   (bit length minus 1) and a high nibble (symbols that share it, minus 1),
//   every value least significant bit first.
// - Lengths go to the symbols in increasing order from 0. A valid table covers
//   exactly symbol_count symbols; extra entries up to 256 are kept but unused.
// - A table can name up to 256 * 16 symbols: those past the work area are
//   read and dropped, and the tree is refused, as it is when the table covers
//   fewer symbols than the tree has (the rest would hold nothing defined).
// - The whole table is taken before any entry changes, so that a table cut
//   by the end of the input at hand leaves the work area as it was.
DecodeResult read_bit_lengths(TreeWork& work, BitReader& r)
{
    uint8_t lengths[MAX_TABLE_BYTES], repeats[MAX_TABLE_BYTES];
    int table_bytes = int(take_bits(r, 8)) + 1;
    for (int i = 0; i < table_bytes; i++) {
        lengths[i] = uint8_t(take_bits(r, 4) + 1);
        repeats[i] = uint8_t(take_bits(r, 4) + 1);
    }
    if (r.starved) return DECODE_STARVED;

    work.max_bit_length = 0;
    int next_symbol = 0;
    bool overflow = false;
    for (int i = 0; i < table_bytes && !overflow; i++) {
        for (int k = 0; k < repeats[i]; k++) {
            if (next_symbol == MAX_TREE_SYMBOLS) {
                overflow = true;
                break;
            }
            work.entries[next_symbol] = {uint8_t(next_symbol), lengths[i]};
            next_symbol++;
            if (lengths[i] > work.max_bit_length) work.max_bit_length = lengths[i];
        }
    }
    work.covered = next_symbol;
    if (overflow || next_symbol < work.symbol_count) return DECODE_BAD_DATA;
    return DECODE_OK;
}

static bool sorts_after(const BitLengthEntry& a, const BitLengthEntry& b)
{
    return a.bit_length > b.bit_length || (a.bit_length == b.bit_length && a.symbol > b.symbol);
}

// Format notes:
// - Ascending bit length, and within one length ascending symbol. The build
//   depends on this order to assign the codes.
void sort_bit_lengths(TreeWork& work)
{
    for (int i = 1; i < work.symbol_count; i++) {
        BitLengthEntry moving = work.entries[i];
        int j = i;
        while (j > 0 && sorts_after(work.entries[j - 1], moving)) {
            work.entries[j] = work.entries[j - 1];
            j--;
        }
        work.entries[j] = moving;
    }
}

// Format notes:
// - Built from the longest length to the shortest. The nodes at one depth
//   are the inner nodes made one level deeper (in the order made) followed by
//   the leaves of that depth, highest symbol first; they are paired in that
//   order, the first of a pair on the 0 branch. The root takes the last two.
// - For a complete prefix code this gives the canonical codes: walking the
//   sorted entries from the last, each code is the previous one plus one
//   step of the previous length, taken from the top 16 bits.
// - Lengths that are not a complete code are not detected: an unpaired node
//   is left out of the tree. Every inner node points only at nodes made
//   before it, so a walk always ends at a leaf, at most 16 steps down.
// - Each pair takes two unlinked nodes and leaves one, so at most n - 1 pairs
//   are made: node indices stay below 2n.
void build_tree(const TreeWork& work, TreeNode* nodes)
{
    int next = 1;  // node 0 is the root
    int last = work.symbol_count - 1;
    int level_start = 1;
    for (int length = work.max_bit_length; length >= 1; length--) {
        while (last >= 0 && work.entries[last].bit_length == length) {
            nodes[next] = {0, work.entries[last].symbol};
            next++;
            last--;
        }
        int level_end = next;
        if (length >= 2) {
            for (int k = level_start; k <= level_end - 2; k += 2) {
                nodes[next] = {uint16_t(k), uint16_t(k + 1)};
                next++;
            }
        }
        level_start = level_end;
    }
    nodes[0] = {uint16_t(next - 2), uint16_t(next - 1)};
}

uint32_t decode_symbol(const TreeNode* nodes, BitReader& r)
{
    return walk_tree(nodes, [&r] { return take_bits(r, 1); });
}

// Format notes:
// - Index bit i is the i-th bit taken from the stream, that is the code's
//   bits from the most significant on: a leaf d steps down fills every index
//   whose low d bits spell its path.
// - Walking the built tree, rather than assigning codes from the lengths,
//   keeps whatever a damaged table built, including a root that is a leaf
//   (a code of no bits).
static void fill_lookup(TreeLookup& lookup, const TreeNode* nodes, uint32_t node, int depth, uint32_t path)
{
    const TreeNode& n = nodes[node];
    if (n.zero_child == 0) {
        uint16_t entry = uint16_t(n.one_child << LOOKUP_VALUE_SHIFT | depth);
        for (uint32_t i = path; i < (1u << LOOKUP_BITS); i += 1u << depth) lookup.entry[i] = entry;
        return;
    }
    if (depth == LOOKUP_BITS) {
        lookup.entry[path] = uint16_t(LOOKUP_WALK | node << LOOKUP_VALUE_SHIFT);
        return;
    }
    fill_lookup(lookup, nodes, n.zero_child, depth + 1, path);
    fill_lookup(lookup, nodes, n.one_child, depth + 1, path | 1u << depth);
}

void build_lookup(TreeLookup& lookup, const TreeNode* nodes) { fill_lookup(lookup, nodes, 0, 0, 0); }
