// The explode decoder (method 6, imploded data) in its four variants: the
// 4 KB or 8 KB dictionary, with or without a literal tree. All its state is
// in ExplodeDecoder; input comes in pieces of any size and output goes out as
// the caller's room allows.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bit_reader.h"
#include "decode_call.h"
#include "output_window.h"
#include "shannon_fano.h"

constexpr unsigned IMPLODE_8K_DICTIONARY = 0x0002;  // general-purpose flag bit 1: 7 low distance bits, else 6
constexpr unsigned IMPLODE_THREE_TREES = 0x0004;    // flag bit 2: a literal tree is sent, shortest copy 3, else 2

constexpr int LITERAL_SYMBOLS = MAX_TREE_SYMBOLS;
constexpr int LENGTH_SYMBOLS = SHORT_TREE_SYMBOLS;
constexpr int DISTANCE_SYMBOLS = SHORT_TREE_SYMBOLS;

// Where a decoder stands: the next table to read, or the items.
enum ExplodePhase : int32_t {
    EXPLODE_LITERAL_TREE = 0,
    EXPLODE_LENGTH_TREE = 1,
    EXPLODE_DISTANCE_TREE = 2,
    EXPLODE_ITEMS = 3,
};

// The dictionary and the output not yet given out: the 8192 bytes of
// history (the larger dictionary) before the next byte's place, then new
// output, 16384 bytes between moves, and room for one item's stores.
constexpr int32_t EXPLODE_LONGEST_COPY = 63 + 255 + 3;  // the length symbol 63, its extra byte, the shortest copy
using ExplodeWindow = OutputWindow<8192, 16384, EXPLODE_LONGEST_COPY + COPY_SLACK>;

struct ExplodeDecoder {
    BitReader bits;
    ExplodeWindow window;  // the dictionary, and output not yet given out
    uint64_t limit = 0;   // the stop test ends at this much output
    int32_t phase = EXPLODE_ITEMS;
    // DECODE_OK while decoding, then the terminal result; a decoder not
    // started refuses.
    DecodeResult result = DECODE_BAD_DATA;
    bool literal_tree_present = false;
    int32_t distance_low_bits = 6;
    int32_t minimum_match = 2;
    TreeWork work;  // the table being read; only the built trees are kept
    TreeNode literal_tree[tree_node_capacity(LITERAL_SYMBOLS)];
    TreeNode length_tree[tree_node_capacity(LENGTH_SYMBOLS)];
    TreeNode distance_tree[tree_node_capacity(DISTANCE_SYMBOLS)];
    TreeLookup length_lookup, distance_lookup;
    // The literal tree's lookup over the flag bit too, so that a literal's
    // code is looked up from the register as it stands, with no shift first
    // (entries of flag 0 are unused).
    uint16_t flagged_literals[2 << LOOKUP_BITS];
    // Twice the literals less three times the copies of the latest fast
    // stretch: literal-rich data (0 and up) goes through the two-tree runs,
    // copy-rich data item by item.
    int32_t recent_balance = 0;
    // The two-tree fast path gathers a run's literals with one instruction
    // (gather_bits, cpu_features.h); set by explode_start from the processor.
    bool gather_literals = false;
};

// A new member; flags are its general-purpose bits (1 and 2 choose the
// variant), limit its uncompressed size. Takes no input.
void explode_start(ExplodeDecoder& d, unsigned flags, uint64_t limit);

// Decodes from c.in into c.out, advancing both. DECODE_OK with input left
// means the room is full: that input is to be handed over again (in any
// pieces). After a terminal result c.in is left after the last byte used.
DecodeResult explode_decode(ExplodeDecoder& d, DecodeCall& c);

// The plain path: the format as read first, one bit taken at a time and one
// byte stored at a time, over the whole input at once. out receives every
// byte of the member (out.bytes needs room for limit plus one copy, 321
// bytes, for all of them to be kept). Same bytes and result as explode_decode.
DecodeResult explode_plain(ExplodeDecoder& d, unsigned flags, const uint8_t* in, size_t in_size, uint64_t limit,
                           PlainOutput& out);
