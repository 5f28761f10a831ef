#include "extractor/decompress/explode.h"

#include <cstring>

constexpr uint32_t LONG_LENGTH_SYMBOL = 63;  // announces a further length byte
constexpr int32_t LONGEST_COPY = 63 + 255 + 3;
constexpr int32_t WORD_SLACK = 16;                        // a word copy's last words may reach this far past it
constexpr int32_t ITEM_ROOM = LONGEST_COPY + WORD_SLACK;  // window room one item needs

// Register bits one item takes at most: the flag, 7 low distance bits, two
// codes of 16 bits and the length byte. bit_reader_fast_ok(r, bytes) covers
// 8 * bytes - 64 bits of takes, and a refill reads a word at r.next.
constexpr int ITEM_BITS = 1 + 7 + MAX_BIT_LENGTH + MAX_BIT_LENGTH + 8;
constexpr size_t FAST_MARGIN = (ITEM_BITS + 64 + 7) / 8;
static_assert(FAST_MARGIN >= 8, "a refill reads eight bytes");

// The library embeds the record in its handle, which has to stay small.
static_assert(sizeof(ExplodeDecoder) <= 120 * 1024, "explode decoder record too large");

// One decoded item: a literal (length 0) or a copy.
struct ExplodeItem {
    uint32_t value;  // the literal, or the distance value D (the copy starts D + 1 bytes back)
    int32_t length;  // bytes a copy stores, minimum_match and up
};

// Format notes:
// - Flag bit 1 chooses the 8 KB dictionary (7 low distance bits, else 6);
//   bit 2 says a literal tree is sent (and the shortest copy is 3, else 2).
// - The trees open the data in the order literal (if sent), length, distance.
void explode_start(ExplodeDecoder& d, unsigned flags, uint64_t limit)
{
    bit_reader_start(d.bits);
    window_start(d.window);
    d.limit = limit;
    d.distance_low_bits = (flags & IMPLODE_8K_DICTIONARY) ? 7 : 6;
    d.literal_tree_present = (flags & IMPLODE_THREE_TREES) != 0;
    d.minimum_match = d.literal_tree_present ? 3 : 2;
    d.phase = d.literal_tree_present ? EXPLODE_LITERAL_TREE : EXPLODE_LENGTH_TREE;
    d.result = DECODE_BAD_DATA;
}

// One table, read, sorted and built; the phase moves on to the next. A table
// that covers too few or too many symbols ends the member before its first
// item.
static int read_tree(ExplodeDecoder& d)
{
    int status;
    if (d.phase == EXPLODE_LITERAL_TREE) status = prepare_tree(d.work, LITERAL_SYMBOLS, d.literal_tree, d.bits);
    else if (d.phase == EXPLODE_LENGTH_TREE) status = prepare_tree(d.work, LENGTH_SYMBOLS, d.length_tree, d.bits);
    else status = prepare_tree(d.work, DISTANCE_SYMBOLS, d.distance_tree, d.bits);
    if (status == TREE_OK) d.phase++;
    return status;
}

// Format notes:
// - A 1 bit starts a literal: coded with the literal tree, or 8 plain bits.
// - A 0 bit starts a copy: the low distance bits, the distance tree's high
//   part, the length tree's symbol (63 takes one more byte, added), then the
//   shortest copy length is added.
// - Tree symbols stay below 64 for the short trees (a walk ends at a leaf),
//   so a distance value is below 4096 or 8192 and a copy at most 321 long.
static ExplodeItem read_item(ExplodeDecoder& d)
{
    BitReader& r = d.bits;
    if (take_bits(r, 1)) {
        uint32_t literal = d.literal_tree_present ? decode_symbol(d.literal_tree, r) : take_bits(r, 8);
        return {literal, 0};
    }
    uint32_t low = take_bits(r, d.distance_low_bits);
    uint32_t high = decode_symbol(d.distance_tree, r);
    uint32_t length = decode_symbol(d.length_tree, r);
    if (length == LONG_LENGTH_SYMBOL) length += take_bits(r, 8);
    return {(high << d.distance_low_bits) | low, int32_t(length) + d.minimum_match};
}

static void plain_put(PlainOutput& out, uint8_t byte)
{
    if (out.count < out.capacity) out.bytes[out.count] = byte;
    out.count++;
}

// Format notes:
// - Bytes go from the oldest on, each read after the previous one was
//   stored, so a distance shorter than the length repeats what was just
//   produced. Positions before the member's start read as zero.
static void store_plain(const ExplodeItem& item, PlainOutput& out)
{
    if (item.length == 0) {
        plain_put(out, uint8_t(item.value));
        return;
    }
    uint64_t back = uint64_t(item.value) + 1;
    for (int32_t i = 0; i < item.length; i++) {
        uint8_t byte = 0;
        if (out.count >= back && out.count - back < out.capacity) byte = out.bytes[out.count - back];
        plain_put(out, byte);
    }
}

// Format notes:
// - The stop test comes before the first item and after every whole item:
//   the data ended (the latest top-up found no byte), or the output reached
//   the member's size. A copy that has begun is completed, even past it.
// - Every item takes at least two bits, and once the data is used up the
//   next take that needs a top-up sets end_of_data, so the loop ends.
int explode_plain(ExplodeDecoder& d, unsigned flags, const uint8_t* in, size_t in_size, uint64_t limit,
                  PlainOutput& out)
{
    explode_start(d, flags, limit);
    bit_reader_feed(d.bits, in, in_size, true);
    while (d.phase < EXPLODE_ITEMS)
        if (read_tree(d) != TREE_OK) return DECODE_BAD_DATA;
    for (;;) {
        if (d.bits.end_of_data) return DECODE_DATA_END;
        if (out.count >= limit) return DECODE_LIMIT;
        store_plain(read_item(d), out);
    }
}

// ---------------------------------------------------------------------------
// The streaming decoder. Same bytes, same stop points as the plain path: an
// item is one step of the bit reader, undone when the input at hand runs
// short; output passes through the window, which is also the dictionary.
// Far from the input's end, the limit and the window's end, items are decoded
// by the fast path: codes from one lookup, copies a word at a time.

// Format notes:
// - The window is zeroed at the start, and a copy reaches at most 8192
//   bytes back, so before the member's start it reads zeros: those indices
//   lie 8192 or more ahead of the next, beyond what any store has touched.
static void store_window(const ExplodeItem& item, OutputWindow& w)
{
    if (item.length == 0) {
        w.bytes[w.produced & WINDOW_MASK] = uint8_t(item.value);
        w.produced++;
        return;
    }
    uint64_t from = w.produced - item.value - 1;
    for (int32_t i = 0; i < item.length; i++) {
        w.bytes[w.produced & WINDOW_MASK] = w.bytes[from & WINDOW_MASK];
        w.produced++;
        from++;
    }
}

// Format notes:
// - When neither end of the copy wraps the window it runs forward a word
//   at a time: exact when the source is at least eight back (every byte read
//   is final), and the source is never ahead within reach of the stores.
// - The last word may store up to WORD_SLACK bytes past the copy: into
//   bytes already given out and older than any history (ITEM_ROOM keeps them
//   so), which later output overwrites.
static inline void copy_fast(uint8_t* window, uint64_t produced, uint32_t back, uint32_t length)
{
    uint32_t to = uint32_t(produced) & WINDOW_MASK;
    uint32_t from = uint32_t(produced - back) & WINDOW_MASK;
    if (to + length + WORD_SLACK <= uint32_t(WINDOW_SIZE) && from + length + WORD_SLACK <= uint32_t(WINDOW_SIZE)) {
        uint8_t* out = window + to;
        const uint8_t* source = window + from;
        if (back >= 16) {
            uint64_t a, b;
            for (uint32_t i = 0; i < length; i += 16) {
                memcpy(&a, source + i, 8);
                memcpy(&b, source + i + 8, 8);
                memcpy(out + i, &a, 8);
                memcpy(out + i + 8, &b, 8);
            }
        } else if (back >= 8) {
            for (uint32_t i = 0; i < length; i += 8) memcpy(out + i, source + i, 8);
        } else if (back == 1) {
            memset(out, *source, length);
        } else {
            for (uint32_t i = 0; i < length; i++) out[i] = source[i];
        }
        return;
    }
    for (uint32_t i = 0; i < length; i++) window[(to + i) & WINDOW_MASK] = window[(from + i) & WINDOW_MASK];
}

// The fast path's register, held in locals so that it stays in machine
// registers (stores into the window could otherwise alias it). Bits above
// `held` are the stream's next bits rather than zeros until it is written
// back, which spares a mask on every refill.
struct FastBits {
    uint64_t buffer;
    int32_t held;
    int32_t count;  // the 32-bit accumulator's count, replayed
    const uint8_t* next;
};

// Format notes:
// - A refill ORs the eight bytes at `next` in above the held bits: where
//   the register already holds stream bits there, they are the same bits.
//   It leaves 56 to 63 bits held.
static inline void refill_fast_bits(FastBits& b)
{
    uint64_t word = uint64_t(b.next[0]) | uint64_t(b.next[1]) << 8 | uint64_t(b.next[2]) << 16 |
                    uint64_t(b.next[3]) << 24 | uint64_t(b.next[4]) << 32 | uint64_t(b.next[5]) << 40 |
                    uint64_t(b.next[6]) << 48 | uint64_t(b.next[7]) << 56;
    b.buffer |= word << b.held;
    b.next += (63 - b.held) >> 3;
    b.held |= 56;
}

// The accumulator's count after a take of n bits (a top-up to 25..32 first
// when fewer are held), and after a walk of n one-bit steps (at most one
// top-up, from 0 to 32), as take_bits_fast and walk_bits_fast replay them,
// without branches: which way they go is as hard to predict as the data.
static inline int32_t count_after_take(int32_t count, int n)
{
    int32_t top_up = (32 - count) & ~7;
    return count + (top_up & -int32_t(count < n)) - n;
}

static inline int32_t count_after_walk(int32_t count, int steps)
{
    count -= steps;
    return count + ((count >> 31) & 32);
}

// Format notes:
// - Each item starts with a refill, which leaves at least 56 bits in the
//   register, more than the item's ITEM_BITS. The item's fields are cut from
//   the register at their offsets, and the accumulator's count replayed as
//   the plain path's takes would go: the flag a one-bit take, the low
//   distance bits and the bytes a take each, a tree code a walk of one bit
//   per step (two walks in a row are one walk).
// - Items run while produced is below `stop` (the limit, and the window's
//   room for one more item) and FAST_MARGIN bytes of input lie ahead, so no
//   take can starve or meet the data's end and the stop test is only the
//   limit's.
template <bool ThreeTrees, int LowBits>
static void explode_fast_items(ExplodeDecoder& d, uint64_t stop)
{
    FastBits b{d.bits.buffer, d.bits.held, d.bits.count, d.bits.next};
    const uint8_t* fast_end = d.bits.end - FAST_MARGIN;
    uint8_t* window = d.window.bytes;
    uint64_t produced = d.window.produced;
    const uint32_t minimum_match = ThreeTrees ? 3 : 2;
    while (produced < stop && b.next <= fast_end) {
        refill_fast_bits(b);
        uint64_t bits = b.buffer;
        if (bits & 1) {
            int taken;
            uint32_t literal;
            if constexpr (ThreeTrees) {
                int length;
                literal = lookup_symbol(d.literal_lookup, d.literal_tree, bits >> 1, length);
                taken = 1 + length;
                b.count = count_after_walk(b.count, taken);
            } else {
                literal = uint32_t(bits >> 1) & 0xFF;
                taken = 9;
                b.count = count_after_take(count_after_walk(b.count, 1), 8);
            }
            window[produced & WINDOW_MASK] = uint8_t(literal);
            produced++;
            b.buffer = bits >> taken;
            b.held -= taken;
            continue;
        }
        uint32_t low = uint32_t(bits >> 1) & ((1u << LowBits) - 1);
        int distance_bits, length_bits;
        uint32_t high = lookup_symbol(d.distance_lookup, d.distance_tree, bits >> (1 + LowBits), distance_bits);
        uint32_t length =
            lookup_symbol(d.length_lookup, d.length_tree, bits >> (1 + LowBits + distance_bits), length_bits);
        int taken = 1 + LowBits + distance_bits + length_bits;
        int32_t count = count_after_walk(count_after_take(count_after_walk(b.count, 1), LowBits), distance_bits + length_bits);
        if (length == LONG_LENGTH_SYMBOL) {
            length += uint32_t(bits >> taken) & 0xFF;
            taken += 8;
            count = count_after_take(count, 8);
        }
        b.count = count;
        b.buffer = bits >> taken;
        b.held -= taken;
        length += minimum_match;
        copy_fast(window, produced, ((high << LowBits) | low) + 1, length);
        produced += length;
    }
    d.window.produced = produced;
    d.bits.buffer = b.held < 64 ? b.buffer & ((uint64_t(1) << b.held) - 1) : b.buffer;
    d.bits.held = b.held;
    d.bits.count = b.count;
    d.bits.next = b.next;
}

static void explode_fast(ExplodeDecoder& d)
{
    if (!bit_reader_fast_ok(d.bits, FAST_MARGIN)) return;
    uint64_t room = d.window.given + uint64_t(WINDOW_SIZE - ITEM_ROOM) + 1;
    uint64_t stop = d.limit < room ? d.limit : room;
    if (d.literal_tree_present) {
        if (d.distance_low_bits == 7) explode_fast_items<true, 7>(d, stop);
        else explode_fast_items<true, 6>(d, stop);
    } else {
        if (d.distance_low_bits == 7) explode_fast_items<false, 7>(d, stop);
        else explode_fast_items<false, 6>(d, stop);
    }
}

static void build_lookups(ExplodeDecoder& d)
{
    if (d.literal_tree_present) build_lookup(d.literal_lookup, d.literal_tree);
    build_lookup(d.length_lookup, d.length_tree);
    build_lookup(d.distance_lookup, d.distance_tree);
}

// A terminal result: the unneeded input goes back to the caller, and the
// result waits until all the output is out.
static int finish(ExplodeDecoder& d, DecodeCall& c, int result)
{
    d.phase = EXPLODE_FINISHED;
    d.result = result;
    size_t unused = bit_reader_unused(d.bits);
    c.in = d.bits.end - unused;
    c.in_left = unused;
    return window_give(d.window, c) ? result : DECODE_MORE;
}

// The step begun at m needs input not handed over yet: undone, with the
// unread bytes kept, and the output so far given out.
static int wait_for_input(ExplodeDecoder& d, DecodeCall& c, const BitMark& m)
{
    if (!bit_rewind(d.bits, m)) return finish(d, c, DECODE_BAD_DATA);  // no step here is that long
    c.in = d.bits.end;
    c.in_left = 0;
    window_give(d.window, c);
    return DECODE_MORE;
}

int explode_decode(ExplodeDecoder& d, DecodeCall& c)
{
    if (d.phase == EXPLODE_FINISHED) return window_give(d.window, c) ? d.result : DECODE_MORE;
    bit_reader_feed(d.bits, c.in, c.in_left, c.in_done);
    while (d.phase < EXPLODE_ITEMS) {
        BitMark m = bit_mark(d.bits);
        int status = read_tree(d);
        if (status == TREE_STARVED) return wait_for_input(d, c, m);
        if (status != TREE_OK) return finish(d, c, DECODE_BAD_DATA);
        if (d.phase == EXPLODE_ITEMS) build_lookups(d);
    }
    for (;;) {
        if (!window_has_room(d.window, ITEM_ROOM)) {
            window_give(d.window, c);
            if (!window_has_room(d.window, ITEM_ROOM)) {  // the caller's room is full
                c.in = d.bits.next;
                c.in_left = size_t(d.bits.end - d.bits.next);
                return DECODE_MORE;
            }
        }
        explode_fast(d);
        if (d.bits.end_of_data) return finish(d, c, DECODE_DATA_END);
        if (d.window.produced >= d.limit) return finish(d, c, DECODE_LIMIT);
        if (!window_has_room(d.window, ITEM_ROOM)) continue;
        BitMark m = bit_mark(d.bits);
        ExplodeItem item = read_item(d);
        if (d.bits.starved) return wait_for_input(d, c, m);
        store_window(item, d.window);
    }
}
