#include "extractor/decompress/explode.h"

#include <bit>
#include <cstring>

#include "common/archive_input.h"
#include "common/zip_records.h"
#include "extractor/decompress/bit_input.h"
#include "extractor/decompress/decompressors.h"
#include "extractor/decompress/shannon_fano.h"
#include "extractor/output_sink.h"

constexpr uint16_t FLAG_8K_DICTIONARY = 0x0002;  // 7 plain low distance bits instead of 6
constexpr uint16_t FLAG_THREE_TREES = 0x0004;    // literal tree present, shortest copy 3
constexpr int LITERAL_SYMBOLS = MAX_TREE_SYMBOLS;
constexpr int LENGTH_SYMBOLS = SHORT_TREE_SYMBOLS;
constexpr int DISTANCE_SYMBOLS = SHORT_TREE_SYMBOLS;
constexpr uint32_t LONG_LENGTH_SYMBOL = 63;        // announces a further length byte
constexpr int32_t HISTORY_MASK = OUTPUT_SIZE - 1;  // the output buffer is the 8192-byte history

struct ExplodeState {
    bool literal_tree_present = false;
    int32_t distance_low_bits = 6;
    int32_t minimum_match = 2;
    TreeWork literal_work, length_work, distance_work;
    TreeNode literal_tree[tree_node_capacity(LITERAL_SYMBOLS)];
    TreeNode length_tree[tree_node_capacity(LENGTH_SYMBOLS)];
    TreeNode distance_tree[tree_node_capacity(DISTANCE_SYMBOLS)];
};

static ExplodeState explode;
bool explode_plain_only = false;

// Format notes:
// - Flag bit 1 chooses the 8 KB dictionary (7 low distance bits, else 6);
//   bit 2 says a literal tree is sent (and the shortest copy is 3, else 2).
// - The trees open the data in the order literal (if sent), length, distance.
int load_explode_trees()
{
    explode.distance_low_bits = (local_header.flags & FLAG_8K_DICTIONARY) ? 7 : 6;
    explode.literal_tree_present = (local_header.flags & FLAG_THREE_TREES) != 0;
    explode.minimum_match = explode.literal_tree_present ? 3 : 2;
    if (explode.literal_tree_present &&
        prepare_tree(explode.literal_work, LITERAL_SYMBOLS, explode.literal_tree) != TREE_OK)
        return EXPLODE_BAD_TREE;
    if (prepare_tree(explode.length_work, LENGTH_SYMBOLS, explode.length_tree) != TREE_OK)
        return EXPLODE_BAD_TREE;
    if (prepare_tree(explode.distance_work, DISTANCE_SYMBOLS, explode.distance_tree) != TREE_OK)
        return EXPLODE_BAD_TREE;
    return EXPLODE_OK;
}

static bool output_complete() { return flushed_total + output_count >= int64_t(expected_size); }

// Format notes:
// - A distance value D starts the copy D + 1 bytes back; the byte at output
//   position p lies at index p mod 8192, and positions before the member's
//   start read as the zeros the buffer was cleared to.
// - Bytes go from the oldest on, each read after the previous one was stored,
//   so a distance shorter than the length repeats what was just produced.
static void copy_plain(uint32_t distance_value, int32_t length)
{
    int32_t from = (output_count - int32_t(distance_value) - 1) & HISTORY_MASK;
    for (int32_t i = 0; i < length; i++) {
        put_output_byte(output_buffer[from]);
        from = (from + 1) & HISTORY_MASK;
    }
}

// Format notes:
// - A 1 bit starts a literal: coded with the literal tree, or 8 plain bits.
// - A 0 bit starts a copy: the low distance bits, the distance tree's high
//   part, the length tree's symbol (63 takes one more byte, added), then the
//   shortest copy length is added.
static void explode_item_plain()
{
    if (take_bits(1)) {
        uint32_t literal = explode.literal_tree_present ? decode_symbol(explode.literal_tree) : take_bits(8);
        put_output_byte(uint8_t(literal));
        return;
    }
    uint32_t low = take_bits(explode.distance_low_bits);
    uint32_t high = decode_symbol(explode.distance_tree);
    uint32_t distance_value = (high << explode.distance_low_bits) | low;
    uint32_t length = decode_symbol(explode.length_tree);
    if (length == LONG_LENGTH_SYMBOL) length += take_bits(8);
    copy_plain(distance_value, int32_t(length) + explode.minimum_match);
}

// Format notes:
// - The stop test comes before the first item and after every whole item:
//   the member's size reached, or the last top-up found no byte. A copy that
//   has begun is completed, even past the member's size.
// - Every item takes at least two bits, and once the data is used up the
//   next take that needs a top-up sets end_of_data, so the loop ends.
static int explode_plain()
{
    while (!bits.end_of_data && !output_complete()) explode_item_plain();
    return EXPLODE_OK;
}

// ---------------------------------------------------------------------------
// Fast path. Same bytes out, same stop points as the plain path above, but
// codes come from a lookup table over the next FAST_BITS bits, the bits sit
// in a 64-bit register filled from compressed bytes taken in chunks, and the
// output is stored with a local count.
//
// The plain path's end_of_data depends on when its 32-bit reader topped up,
// which the register does not do; so the fast path also keeps the count of
// bits that reader would hold (plain_count) and replays its top-ups. Far from
// the end of the data every top-up succeeds and has a closed form; within the
// last SAFE_MARGIN bytes the tail loop replays them one by one.

constexpr int FAST_BITS = 10;  // primary lookup width; longer codes finish with the tree walk
constexpr uint32_t FAST_MASK = (1u << FAST_BITS) - 1;
constexpr uint32_t FAST_WALK = 0x80000000u;  // entry holds a node at depth FAST_BITS, not a symbol
constexpr int CHUNK_SIZE = 16384;            // compressed bytes taken at once
constexpr int CHUNK_PAD = 64;                // zeros behind the data's end: bits past it read as 0
constexpr int SAFE_MARGIN = 32;              // bytes ahead that let an item ignore the end
constexpr int PLAIN_FILL = 25;               // the plain reader tops up to at least this many bits
constexpr int PLAIN_WIDTH = 32;              // and holds at most this many

// One item takes at most 1 + 7 + 16 + 16 + 8 = 48 bits, a register refill
// leaves at least 56, and the plain reader holds at most 32 bits beyond the
// position: 32 bytes of margin cover one item with room to spare.
static_assert(8 * SAFE_MARGIN >= 48 + PLAIN_WIDTH + 64, "margin too small for one item");

struct FastTree {
    uint32_t entry[1u << FAST_BITS];  // symbol | bits << 16, or FAST_WALK | node | FAST_BITS << 16
    const TreeNode* nodes = nullptr;
};

struct FastInput {
    uint8_t chunk[CHUNK_SIZE + CHUNK_PAD];
    int32_t len = 0;     // bytes of data in chunk
    bool ended = false;  // no more bytes beyond chunk[len - 1]
};

// The register and the replayed plain reader: kept in locals of the loops.
struct FastBits {
    uint64_t buf;         // next bit at bit 0
    int32_t count;        // valid bits in buf
    int32_t pos;          // next chunk byte for the register
    int32_t plain_count;  // bit_count the plain reader would hold
    bool end_of_data;     // end_of_data as the plain reader would have it
};

static FastTree fast_literal, fast_length, fast_distance;
static FastInput fast_input;

// Format notes:
// - Index bit i is the i-th bit taken from the stream, that is the code's
//   bits from the most significant on: a leaf d steps down fills every index
//   whose low d bits spell its path.
// - Walking the built tree, rather than assigning codes from the lengths,
//   keeps whatever a damaged table built; depth stays at most 16.
static void fill_fast_entries(FastTree& tree, uint32_t node, int depth, uint32_t path)
{
    const TreeNode& n = tree.nodes[node];
    if (n.zero_child == 0) {
        for (uint32_t i = path; i <= FAST_MASK; i += 1u << depth) tree.entry[i] = n.one_child | uint32_t(depth) << 16;
        return;
    }
    if (depth == FAST_BITS) {
        tree.entry[path] = FAST_WALK | node | uint32_t(FAST_BITS) << 16;
        return;
    }
    fill_fast_entries(tree, n.zero_child, depth + 1, path);
    fill_fast_entries(tree, n.one_child, depth + 1, path | 1u << depth);
}

static void prepare_fast_tree(FastTree& tree, const TreeNode* nodes)
{
    tree.nodes = nodes;
    fill_fast_entries(tree, 0, 0, 0);
}

// Moves the unread bytes to the front and takes more; returns the register's
// new position. Positions only ever count from the chunk's start, so both the
// register and the replayed plain reader shift with it.
static int32_t refill_chunk(int32_t pos)
{
    int32_t keep = fast_input.len - pos;
    memmove(fast_input.chunk, fast_input.chunk + pos, size_t(keep));
    uint32_t want = uint32_t(CHUNK_SIZE - keep);
    uint32_t got = take_compressed_bytes(fast_input.chunk + keep, want);
    fast_input.len = keep + int32_t(got);
    if (got < want) {
        fast_input.ended = true;
        memset(fast_input.chunk + fast_input.len, 0, size_t(CHUNK_SIZE + CHUNK_PAD - fast_input.len));
    }
    return 0;
}

static inline void refill_register(FastBits& r)
{
    uint64_t word;
    memcpy(&word, fast_input.chunk + r.pos, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    r.buf |= word << r.count;  // bits above count repeat the next bytes, so OR-ing again is harmless
    r.pos += (63 - r.count) >> 3;
    r.count |= 56;
}

// The plain reader's top-up, replayed: up to four bytes while fewer than 25
// bits are held, and end_of_data set when not one byte was left. `loaded` is
// where that reader stands in the chunk, in bits; takes do not move it.
static void plain_top_up_tail(FastBits& r, int32_t& loaded)
{
    r.end_of_data = true;
    while (r.plain_count < PLAIN_FILL && loaded < 8 * fast_input.len) {
        r.plain_count += 8;
        loaded += 8;
        r.end_of_data = false;
    }
}

// Where the plain reader stands: the register's position less what it holds
// still unread, plus what the plain reader holds. Valid before the register
// gives up the bits of the take being replayed.
static int32_t plain_loaded_bits(const FastBits& r) { return 8 * r.pos - r.count + r.plain_count; }

// Tail = false: every top-up finds all its bytes, so a take of n bits below
// n held adds whole bytes up to 25..32, and a one-bit walk of n steps tops up
// from 0 to 32 once. Tail = true: each take replayed against the data's end.
template <bool Tail>
static inline void plain_take(FastBits& r, int n)
{
    if constexpr (Tail) {
        if (r.plain_count < n) {
            int32_t loaded = plain_loaded_bits(r);
            plain_top_up_tail(r, loaded);
        }
        r.plain_count -= n;
    } else {
        r.plain_count += r.plain_count < n ? (PLAIN_WIDTH - r.plain_count) & ~7 : 0;
        r.plain_count -= n;
    }
}

template <bool Tail>
static inline void plain_walk(FastBits& r, int steps)
{
    if constexpr (Tail) {
        int32_t loaded = plain_loaded_bits(r);
        for (int i = 0; i < steps; i++) {
            if (r.plain_count < 1) plain_top_up_tail(r, loaded);
            r.plain_count -= 1;
        }
    } else {
        r.plain_count -= steps;
        r.plain_count += r.plain_count < 0 ? PLAIN_WIDTH : 0;
    }
}

template <bool Tail>
static inline uint32_t take_fast(FastBits& r, int n)
{
    plain_take<Tail>(r, n);
    uint32_t value = uint32_t(r.buf) & ((1u << n) - 1);
    r.buf >>= n;
    r.count -= n;
    return value;
}

static uint32_t walk_long_code(const FastTree& tree, uint64_t buf, uint32_t node, int& depth)
{
    buf >>= FAST_BITS;
    for (depth = FAST_BITS; tree.nodes[node].zero_child != 0 && depth < MAX_BIT_LENGTH; depth++) {
        node = (buf & 1) ? tree.nodes[node].one_child : tree.nodes[node].zero_child;
        buf >>= 1;
    }
    return tree.nodes[node].one_child;
}

template <bool Tail>
static inline uint32_t symbol_fast(FastBits& r, const FastTree& tree)
{
    uint32_t e = tree.entry[r.buf & FAST_MASK];
    int depth = int(e >> 16 & 0xFF);
    uint32_t symbol = e & 0xFFFF;
    if (e & FAST_WALK) symbol = walk_long_code(tree, r.buf, symbol, depth);
    plain_walk<Tail>(r, depth);
    r.buf >>= depth;
    r.count -= depth;
    return symbol;
}

// The sink's flush with the local count written back around it; `owed` is
// what is still to be produced after the flushed bytes.
static int32_t flush_fast(int32_t count, int64_t& owed)
{
    output_count = count;
    drain_output();
    owed = int64_t(expected_size) - flushed_total;
    return output_count;
}

static inline uint64_t load_word(const uint8_t* at)
{
    uint64_t word;
    memcpy(&word, at, sizeof word);
    return word;
}

// Format notes:
// - When the copy neither wraps the history nor fills the buffer it runs as
//   one forward pass. Eight bytes at a time are exact when the source is at
//   least eight back (every byte read is already final) or ahead of the
//   destination (none read is overwritten first).
// - The bytes just past the copy are still history, so the last part word
//   keeps them: it is merged with what the destination holds.
// - WORD_ROOM keeps the whole words inside the buffer.
constexpr int32_t WORD_ROOM = 8;

static inline int32_t copy_fast(uint32_t distance_value, int32_t length, int32_t count, int64_t& owed)
{
    uint8_t* out = output_buffer;
    int32_t from = (count - int32_t(distance_value) - 1) & HISTORY_MASK;
    bool by_words = from >= count || count - from >= 8;
    if (by_words && from + length + WORD_ROOM <= OUTPUT_SIZE && count + length + WORD_ROOM <= OUTPUT_SIZE) {
        uint8_t* to = out + count;
        const uint8_t* source = out + from;
        int32_t left = length;
        for (; left >= 8; left -= 8, to += 8, source += 8) {
            uint64_t word = load_word(source);
            memcpy(to, &word, 8);
        }
        if (left > 0) {
            uint64_t keep = ~uint64_t(0) << (8 * left);
            if constexpr (std::endian::native == std::endian::big) keep = ~(~uint64_t(0) >> (8 * left));
            uint64_t word = (load_word(source) & ~keep) | (load_word(to) & keep);
            memcpy(to, &word, 8);
        }
        return count + length;
    }
    if (from + length <= OUTPUT_SIZE && count + length < OUTPUT_SIZE) {
        for (int32_t i = 0; i < length; i++) out[count + i] = out[from + i];
        return count + length;
    }
    for (int32_t i = 0; i < length; i++) {
        out[count++] = out[from];
        from = (from + 1) & HISTORY_MASK;
        if (count == OUTPUT_SIZE) count = flush_fast(count, owed);
    }
    return count;
}

template <bool Tail>
static inline int32_t explode_item_fast(FastBits& r, int32_t count, int64_t& owed)
{
    const int low_bits = explode.distance_low_bits;
    if (take_fast<Tail>(r, 1)) {
        uint32_t literal = explode.literal_tree_present ? symbol_fast<Tail>(r, fast_literal) : take_fast<Tail>(r, 8);
        output_buffer[count++] = uint8_t(literal);
        if (count == OUTPUT_SIZE) count = flush_fast(count, owed);
        return count;
    }
    uint32_t low = take_fast<Tail>(r, low_bits);
    uint32_t high = symbol_fast<Tail>(r, fast_distance);
    uint32_t distance_value = (high << low_bits) | low;
    uint32_t length = symbol_fast<Tail>(r, fast_length);
    if (length == LONG_LENGTH_SYMBOL) length += take_fast<Tail>(r, 8);
    return copy_fast(distance_value, int32_t(length) + explode.minimum_match, count, owed);
}

// Format notes:
// - Starts where the trees left the plain reader: its held bits go into the
//   register first, and chunk byte 0 is the next byte it would have fetched.
// - The bulk loop runs while SAFE_MARGIN bytes lie ahead of the register;
//   the tail loop then replays the plain reader up to its end_of_data. After
//   the data's end the plain reader stops within two top-ups, some 80 bits,
//   well inside CHUNK_PAD; the position bound only keeps reads in the chunk.
static int explode_fast()
{
    if (explode.literal_tree_present) prepare_fast_tree(fast_literal, explode.literal_tree);
    prepare_fast_tree(fast_length, explode.length_tree);
    prepare_fast_tree(fast_distance, explode.distance_tree);

    fast_input.len = 0;
    fast_input.ended = false;
    FastBits r{bits.bit_buffer, bits.bit_count, 0, bits.bit_count, bits.end_of_data};
    if (r.end_of_data) return EXPLODE_OK;

    int32_t count = output_count;
    int64_t owed = int64_t(expected_size) - flushed_total;
    int32_t safe_end = fast_input.len - SAFE_MARGIN;
    while (count < owed) {
        if (r.pos > safe_end) {
            if (!fast_input.ended) r.pos = refill_chunk(r.pos);
            safe_end = fast_input.len - SAFE_MARGIN;
            if (r.pos > safe_end) break;
        }
        refill_register(r);
        count = explode_item_fast<false>(r, count, owed);
    }
    while (!r.end_of_data && count < owed && r.pos <= fast_input.len + CHUNK_PAD - 16) {
        refill_register(r);
        count = explode_item_fast<true>(r, count, owed);
    }

    output_count = count;
    bits.end_of_data = r.end_of_data;
    bits.bit_count = r.plain_count;
    int held = r.plain_count < r.count ? r.plain_count : r.count;
    bits.bit_buffer = held <= 0 ? 0 : uint32_t(r.buf) & bit_mask[held > 32 ? 32 : held];
    return EXPLODE_OK;
}

int explode_member()
{
    int status = load_explode_trees();
    if (status != EXPLODE_OK) return status;
    if (explode_plain_only) return explode_plain();
    return explode_fast();
}
