#include "explode.h"

#include <bit>
#include <cstring>

#include "cpu_features.h"

constexpr uint32_t LONG_LENGTH_SYMBOL = 63;  // announces a further length byte
constexpr int32_t ITEM_ROOM = EXPLODE_LONGEST_COPY + COPY_SLACK;  // room one item's stores need

// Register bits one item takes at most: the flag, 7 low distance bits, two
// codes of 16 bits and the length byte; and one step of the two-tree fast
// path, a run of up to RUN_LITERALS literals of 9 bits and a copy.
constexpr int ITEM_BITS = 1 + 7 + MAX_BIT_LENGTH + MAX_BIT_LENGTH + 8;
constexpr int RUN_LITERALS = 6;
constexpr int RUN_BITS = RUN_LITERALS * 9 + ITEM_BITS;

// Format notes:
// - The fast path runs while FAST_MARGIN bytes lie ahead of the register's
//   input at the start of a step. A step refills at most twice, each refill
//   reading eight bytes and moving on at most seven; and the accumulator
//   replayed ends at most 32 bits past what the step took, so every top-up
//   finds all its bytes within the input at hand (bit_reader_fast_ok with
//   this margin covers its state at the start).
constexpr size_t FAST_MARGIN = (RUN_BITS + 32 + 7) / 8 + 8;
static_assert(FAST_MARGIN >= 7 + 8 + 1, "two refills read fifteen bytes");
static_assert(8 * FAST_MARGIN >= RUN_BITS + 64, "bit_reader_fast_ok covers a step");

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
    d.result = DECODE_OK;
    d.recent_balance = 0;
    d.gather_literals = cpu_has(CPU_FAST_BIT_GATHER);
}

// One table, read, sorted and built; the phase moves on to the next. A table
// that covers too few or too many symbols ends the member before its first
// item.
static DecodeResult read_tree(ExplodeDecoder& d)
{
    DecodeResult result;
    if (d.phase == EXPLODE_LITERAL_TREE) result = prepare_tree(d.work, LITERAL_SYMBOLS, d.literal_tree, d.bits);
    else if (d.phase == EXPLODE_LENGTH_TREE) result = prepare_tree(d.work, LENGTH_SYMBOLS, d.length_tree, d.bits);
    else result = prepare_tree(d.work, DISTANCE_SYMBOLS, d.distance_tree, d.bits);
    if (result == DECODE_OK) d.phase++;
    return result;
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
        plain_put(out, plain_at(out, int64_t(out.count) - int64_t(back)));
    }
}

// Format notes:
// - The stop test comes before the first item and after every whole item:
//   the data ended (the latest top-up found no byte), or the output reached
//   the member's size. A copy that has begun is completed, even past it.
// - Every item takes at least two bits, and once the data is used up the
//   next take that needs a top-up sets end_of_data, so the loop ends.
DecodeResult explode_plain(ExplodeDecoder& d, unsigned flags, const uint8_t* in, size_t in_size, uint64_t limit,
                           PlainOutput& out)
{
    explode_start(d, flags, limit);
    bit_reader_feed(d.bits, in, in_size, true);
    while (d.phase < EXPLODE_ITEMS)
        if (read_tree(d) != DECODE_OK) return DECODE_BAD_DATA;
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

static_assert(ExplodeWindow::HISTORY >= 8192, "the history covers the larger dictionary");

// Format notes:
// - The history is zeroed at the start, and a copy reaches at most 8192
//   bytes back, so before the member's start it reads zeros.
static void store_window(const ExplodeItem& item, ExplodeWindow& w)
{
    uint8_t* out = window_next(w);
    if (item.length == 0) {
        *out = uint8_t(item.value);
        w.produced++;
        return;
    }
    const uint8_t* from = out - item.value - 1;
    for (int32_t i = 0; i < item.length; i++) out[i] = from[i];
    w.produced += uint64_t(item.length);
}

// The 32-bit accumulator, replayed by where its loaded bits end (`loaded`)
// and how many bits were taken (`taken`), both counted from a byte boundary:
// its count is loaded - taken. The fast path carries only the count; these
// steps make its tables.
//
// Format notes:
// - A take of n bits tops up when fewer than n are loaded ahead, whole bytes
//   to at least 25: `loaded` becomes the first byte boundary at or past
//   taken + 25, whatever it was before.
// - A walk takes single bits: it tops up when it reaches `loaded`, by four
//   bytes, and only once (a walk is at most 32 steps).
// - Far from the data's end every top-up finds all its bytes, which is the
//   fast path's condition.
struct AccumulatorReplay {
    int32_t loaded;
    int32_t taken;
};

static constexpr void replay_take(AccumulatorReplay& a, int n)
{
    int32_t topped = (a.taken + 25 + 7) & ~7;
    a.loaded = a.taken + n > a.loaded ? topped : a.loaded;
    a.taken += n;
}

// A one-step walk (an item's flag) and then a take of n bits: the walk tops
// up only when nothing is loaded ahead, and then the take does not, and both
// ways `loaded` ends on the byte boundary at or past taken + 26.
static constexpr void replay_flag_and_take(AccumulatorReplay& a, int n)
{
    int32_t topped = (a.taken + 26 + 7) & ~7;
    a.loaded = a.taken + 1 + n > a.loaded ? topped : a.loaded;
    a.taken += 1 + n;
}

static constexpr void replay_walk(AccumulatorReplay& a, int steps)
{
    a.loaded = a.taken + steps > a.loaded ? a.loaded + 32 : a.loaded;
    a.taken += steps;
}

// Format notes:
// - What an item does to the accumulator depends only on its shape and on
//   how many bits are loaded ahead (0 to 32): where the byte boundaries lie
//   follows from that, since `loaded` is on one. Each table gives what is
//   loaded ahead after the item, from every count it may start at.
// Rows of the counts 0 to 32, padded so that a row's start is one shift.
constexpr int AHEAD_ROW = 64;

struct ItemAheadTable {
    int8_t run[64][AHEAD_ROW];    // a run of run_bits / 9 two-tree literals, by run_bits
    uint8_t run_length[64];       // run_bits / 9
    int8_t plain_literal[33];     // a two-tree literal: its flag, then 8 bits taken
    // A copy's flag and 6 or 7 low bits taken, then its codes walked, by the
    // bits of all three (those of fewer bits than the flag and low bits are unused).
    int8_t copy[2][1 + 7 + 32 + 1][AHEAD_ROW];
    int8_t length_byte[33];       // a copy's further length byte taken
};

static constexpr int8_t ahead_of(const AccumulatorReplay& a) { return int8_t(a.loaded - a.taken); }

static constexpr ItemAheadTable make_item_ahead()
{
    ItemAheadTable t{};
    for (int c = 0; c <= 32; c++) {
        for (int run_bits = 0; run_bits < 64; run_bits++) {
            AccumulatorReplay a{0, -c};
            for (int k = 0; k < run_bits / 9 && k < RUN_LITERALS; k++) replay_flag_and_take(a, 8);
            t.run[run_bits][c] = ahead_of(a);
        }
        AccumulatorReplay a{0, -c};
        replay_flag_and_take(a, 8);
        t.plain_literal[c] = ahead_of(a);
        AccumulatorReplay l{0, -c};
        replay_take(l, 8);
        t.length_byte[c] = ahead_of(l);
        for (int low = 6; low <= 7; low++) {
            for (int codes = 0; codes <= 32; codes++) {
                AccumulatorReplay b{0, -c};
                replay_flag_and_take(b, low);
                replay_walk(b, codes);
                t.copy[low - 6][1 + low + codes][c] = ahead_of(b);
            }
        }
    }
    for (int run_bits = 0; run_bits < 64; run_bits++) t.run_length[run_bits] = uint8_t(run_bits / 9);
    return t;
}

static constexpr ItemAheadTable ITEM_AHEAD = make_item_ahead();

// refill_fast for the three-tree items, its step counted signed, 7 - held /
// 8: measured 1.5 to 2 per cent faster there than the shared unsigned form,
// though it takes a few more instructions.
static inline void refill_three_trees(BitRegister& c)
{
    c.buffer |= load_le64(c.next) << c.held;
    c.next += 7 - (c.held >> 3);
    c.held |= 56;
}

// Format notes:
// - A refill only adds bits above those held, and after it all 64 bits of
//   the register are the input's next ones (see BitRegister). So until the
//   next refill, the register's first 64 - n bits, n the bits taken since,
//   stand as they will after it: a lookup within them may read the register
//   as it was before the refill, without waiting for the refill's load and
//   shift. An item's first lookup reads fresh_bits: a copy's flag, low
//   distance bits and distance lookup (a literal's lookup reads fewer).
// - The three-tree items make their first lookup so; one that took more than
//   64 - fresh_bits refills after itself (only walked codes take that many),
//   so that the next one finds them. The two-tree runs make the copy's so:
//   the run before it took at most 9 * (RUN_LITERALS - 1) bits.
static constexpr int fresh_bits(int low_bits) { return 1 + low_bits + LOOKUP_BITS; }
static_assert(64 - 9 * (RUN_LITERALS - 1) >= fresh_bits(7), "a run leaves the copy's first lookup in place");
static_assert(fresh_bits(7) >= 1 + LOOKUP_BITS + 1, "a literal's lookup, flag included, reads no further");

// A tree's code at the start of `bits`, and its length: for the codes the
// lookups leave to a walk.
static uint32_t walk_symbol(const TreeNode* nodes, uint64_t bits, int& length)
{
    length = 0;
    return walk_tree(nodes, [&] { return uint32_t(bits >> length++) & 1; });
}

// A literal item at the register's start: its flag, then 8 plain bits or the
// literal tree's code, whose lookup reads `unfilled` (see fresh_bits). In
// the three-tree variants `ahead` is left to the caller (see
// explode_fast_items).
template <bool ThreeTrees>
static inline void literal_fast(const ExplodeDecoder& d, BitRegister& b, int32_t& ahead, uint8_t*& out,
                                uint64_t unfilled)
{
    int taken;
    uint32_t literal;
    if constexpr (ThreeTrees) {
        uint32_t e = d.flagged_literals[unfilled & ((2u << LOOKUP_BITS) - 1)];
        if (!(e & LOOKUP_WALK)) [[likely]] {
            literal = e >> LOOKUP_VALUE_SHIFT;
            taken = int(e & 63);
        } else {
            literal = walk_symbol(d.literal_tree, b.buffer >> 1, taken);
            taken += 1;
        }
        // The accumulator is replayed by the caller, for a whole run of these.
    } else {
        literal = uint32_t(b.buffer >> 1) & 0xFF;
        taken = 9;
        ahead = ITEM_AHEAD.plain_literal[ahead];
    }
    *out++ = uint8_t(literal);
    b.buffer >>= taken;
    b.held -= taken;
}

// A copy item at the start of `bits` (its flag, 0, at bit 0): the bits it
// takes, its distance back and its length, with the accumulator replayed;
// `rest` is left with the bits after it. `unfilled` holds the same first
// fresh_bits bits, possibly sooner. (Three trees: the next item's first
// lookup reads `rest` at once, so it is shifted by each code in turn, one
// step less after the last lookup. The two-tree runs refill first, which
// waits for the count of bits anyway: there the extra shift measured slower.)
template <bool ThreeTrees, int LowBits>
static inline int copy_fields_fast(const ExplodeDecoder& d, uint64_t bits, int32_t& ahead, uint32_t& back,
                                   uint32_t& length, uint64_t unfilled, uint64_t& rest)
{
    constexpr uint32_t MASK = (1u << LOOKUP_BITS) - 1;
    uint32_t low = uint32_t(unfilled >> 1) & ((1u << LowBits) - 1);
    uint32_t first = d.distance_lookup.entry[(unfilled >> (1 + LowBits)) & MASK];
    uint64_t after_distance = bits >> (first & 63);
    uint32_t second = d.length_lookup.entry[after_distance & MASK];
    uint32_t high;
    int taken;
    if (!((first | second) & LOOKUP_WALK)) [[likely]] {
        high = first >> LOOKUP_VALUE_SHIFT;
        length = second >> LOOKUP_VALUE_SHIFT;
        taken = int(first & 63) + int(second & 63);
        rest = ThreeTrees ? after_distance >> (second & 63) : bits >> taken;
    } else {
        int distance_bits, length_bits;
        high = walk_symbol(d.distance_tree, bits >> (1 + LowBits), distance_bits);
        length = walk_symbol(d.length_tree, bits >> (1 + LowBits + distance_bits), length_bits);
        taken = 1 + LowBits + distance_bits + length_bits;
        rest = bits >> taken;
    }
    ahead = ITEM_AHEAD.copy[LowBits - 6][taken][ahead];
    if (length == LONG_LENGTH_SYMBOL) {
        length += uint32_t(rest) & 0xFF;
        rest >>= 8;
        taken += 8;
        ahead = ITEM_AHEAD.length_byte[ahead];
    }
    length += ThreeTrees ? 3 : 2;
    back = ((high << LowBits) | low) + 1;
    return taken;
}

// A copy item at the register's start: its fields, then the copy; returns
// the bits it took. The flag, the low distance bits and the distance lookup
// come from `unfilled` (see fresh_bits).
template <bool ThreeTrees, int LowBits>
static inline int copy_item_fast(const ExplodeDecoder& d, BitRegister& b, int32_t& ahead, uint8_t*& out,
                                 uint64_t unfilled)
{
    uint32_t back, length;
    int taken = copy_fields_fast<ThreeTrees, LowBits>(d, b.buffer, ahead, back, length, unfilled, b.buffer);
    b.held -= taken;
    copy_match(out, back, length);
    out += length;
    return taken;
}

// Format notes:
// - A two-tree literal is a 1 bit and 8 plain bits, so the flags of the
//   next RUN_LITERALS items, were they all literals, stand at bits 0, 9,
//   ..., 45: the run is as long as those flags are 1, and the copy after it
//   starts at the first that is 0.
// - The bytes of all six are stored (with Gather, eight: six and two of
//   the next bits, within a copy's word slack) and only the run's length
//   counted: the rest lie past the output, where the copy overwrites them
//   before it reads any of them, or later output does.
// - Deciding this without a branch per item spares the mispredictions that
//   data mixing literals and copies at random would cost; data of copy
//   after copy pays for it, and goes item by item instead.
template <int LowBits, bool Gather>
static inline void two_tree_runs(const ExplodeDecoder& d, BitRegister& b, int32_t& ahead, uint8_t*& out,
                                 const uint8_t* out_stop, const uint8_t* fast_end, int32_t& balance)
{
    constexpr uint64_t RUN_FLAGS = 0x201008040201u;  // bits 0, 9, 18, 27, 36, 45
    constexpr uint64_t RUN_END = uint64_t(1) << (9 * RUN_LITERALS);
    constexpr uint64_t RUN_LITERAL_BITS = 0x3FDFEFF7FBFDFEu;  // bits 1-8, 10-17, ..., 46-53
    if (out_stop - out < RUN_LITERALS) return;
    const uint8_t* const run_stop = out_stop - RUN_LITERALS;
    while (out <= run_stop && b.next <= fast_end) {
        refill_fast(b);
        uint64_t bits = b.buffer;
        int run_bits = std::countr_zero((~bits & RUN_FLAGS) | RUN_END);
        int run = ITEM_AHEAD.run_length[run_bits];
        if constexpr (Gather) {
            uint64_t literals = gather_bits(bits, RUN_LITERAL_BITS);
            // The first literal is the word's lowest byte, so it goes first.
            if constexpr (std::endian::native == std::endian::big) literals = __builtin_bswap64(literals);
            memcpy(out, &literals, 8);
        } else {
            for (int j = 0; j < RUN_LITERALS; j++) out[j] = uint8_t(bits >> (9 * j + 1));
        }
        ahead = ITEM_AHEAD.run[run_bits][ahead];
        out += run;
        b.buffer = bits >> run_bits;
        b.held -= run_bits;
        // Tested on the count of bits, which is at hand before the run's length.
        if (run_bits == 9 * RUN_LITERALS) {
            balance += 2 * RUN_LITERALS;
            continue;
        }
        balance += 2 * run - 3;
        uint64_t unfilled = b.buffer;  // the run took at most 45 bits (see fresh_bits)
        refill_fast(b);
        copy_item_fast<false, LowBits>(d, b, ahead, out, unfilled);
    }
}

// Format notes:
// - Each item starts with a refill, which leaves at least 56 bits in the
//   register, more than the item's ITEM_BITS. The item's fields are cut from
//   the register at their offsets, and the accumulator replayed as the plain
//   path's takes go: the flag a walk of one step, the low distance bits and
//   the bytes a take each, a tree code a walk of one step per bit (walks in
//   a row are one walk).
// - Up to LITERALS_PER_REFILL literals, of at most 9 or 17 bits, fit in
//   the 56 bits of one refill.
// - A three-tree literal is one walk (its flag and code) of at most 17
//   steps, which tops up by 32 bits when it finds too few: from any count
//   of 0 to 32, walks in a row leave the count less their steps, modulo 32.
//   So a run of them is replayed once, from the bits it took.
// - Items run while the output is short of `out_stop` (the limit, and the
//   window's room for one more item) and FAST_MARGIN bytes of input lie
//   ahead, so no take can starve or meet the data's end and the stop test is
//   only the limit's. The two-tree runs stop RUN_LITERALS short of it, so
//   that every item of theirs starts below it; single items take the rest.
template <bool ThreeTrees, int LowBits, bool Gather = false>
[[gnu::noinline, gnu::aligned(64)]] static size_t explode_fast_items(ExplodeDecoder& d, uint8_t* out,
                                                                     uint8_t* const out_stop)
{
    BitRegister b = bit_register(d.bits);
    int32_t ahead = d.bits.count;
    const uint8_t* fast_end = d.bits.end - FAST_MARGIN;
    uint8_t* const start = out;
    constexpr int LITERALS_PER_REFILL = ThreeTrees ? 56 / (1 + MAX_BIT_LENGTH) : 56 / (1 + 8);
    // Twice the literals less three times the copies, in the two-tree
    // variants only: at least 0 when there are half as many copies again.
    int32_t balance = 0;
    if constexpr (!ThreeTrees) {
        if (d.recent_balance >= 0) two_tree_runs<LowBits, Gather>(d, b, ahead, out, out_stop, fast_end, balance);
    }
    // Three trees: after one refill here, each item's flag and first lookup
    // are at hand before its own refill (see fresh_bits), and a mispredicted
    // branch on the flag is found that much sooner. (The two-tree variants
    // measured slower so.)
    if constexpr (ThreeTrees) {
        if (out < out_stop && b.next <= fast_end) refill_three_trees(b);
    }
    constexpr int FRESH_AFTER = 64 - fresh_bits(LowBits);
    while (out < out_stop && b.next <= fast_end) {
        bool literal;
        // Three trees: the first lookup goes on the register before its refill.
        uint64_t unfilled = b.buffer;
        if constexpr (ThreeTrees) {
            literal = unfilled & 1;
            refill_three_trees(b);
        } else {
            refill_fast(b);
            literal = b.buffer & 1;
            unfilled = b.buffer;
        }
        if (literal) {
            // The literals that follow go on from the same refill while they
            // surely fit in it and there is room for them.
            uint8_t* before = out;
            int32_t held_before = b.held;
            literal_fast<ThreeTrees>(d, b, ahead, out, unfilled);
            if (out + LITERALS_PER_REFILL <= out_stop) {
#pragma GCC unroll 8
                for (int k = 1; k < LITERALS_PER_REFILL; k++) {
                    if (!(b.buffer & 1)) break;
                    literal_fast<ThreeTrees>(d, b, ahead, out, b.buffer);
                }
            }
            if constexpr (ThreeTrees) {
                int32_t took = held_before - b.held;
                ahead = (ahead - took) & 31;
                if (took > FRESH_AFTER) [[unlikely]] refill_three_trees(b);
            } else {
                balance += 2 * int32_t(out - before);
            }
            continue;
        }
        if constexpr (!ThreeTrees) balance -= 3;
        int took = copy_item_fast<ThreeTrees, LowBits>(d, b, ahead, out, unfilled);
        if constexpr (ThreeTrees) {
            if (took > FRESH_AFTER) [[unlikely]] refill_three_trees(b);
        }
    }
    d.recent_balance = balance;
    b.count = ahead;
    bit_register_store(d.bits, b);
    return size_t(out - start);
}

// explode_fast_items for the member's dictionary.
template <bool ThreeTrees, bool Gather = false>
static size_t fast_items_of(ExplodeDecoder& d, uint8_t* out, uint8_t* out_stop)
{
    if (d.distance_low_bits == 7) return explode_fast_items<ThreeTrees, 7, Gather>(d, out, out_stop);
    return explode_fast_items<ThreeTrees, 6, Gather>(d, out, out_stop);
}

// The fast path's items from out on, each starting below `stop` bytes
// further; returns the bytes stored.
static size_t explode_fast_run(ExplodeDecoder& d, uint8_t* out, uint64_t stop)
{
    uint8_t* out_stop = out + stop;
    if (d.literal_tree_present) return fast_items_of<true>(d, out, out_stop);
    if (d.gather_literals) return fast_items_of<false, true>(d, out, out_stop);
    return fast_items_of<false>(d, out, out_stop);
}

static void explode_fast(ExplodeDecoder& d)
{
    if (!bit_reader_fast_ok(d.bits, FAST_MARGIN)) return;
    uint64_t room = window_step_stop(d.window);
    uint64_t stop = d.limit < room ? d.limit : room;
    if (stop <= d.window.produced) return;
    d.window.produced += explode_fast_run(d, window_next(d.window), stop - d.window.produced);
}

// Format notes:
// - When the caller's room is scratch and large, and the latest
//   ExplodeWindow::HISTORY bytes given out lie just before it, the fast path
//   decodes into the room itself, which then holds the dictionary too: the
//   window's copy out and its moves are spared. Its last item's slack stays
//   within the room. Afterwards the window takes the new history back.
constexpr size_t DIRECT_LEAST = 4 * ITEM_ROOM;  // room below which the window serves

static void explode_direct(ExplodeDecoder& d, DecodeCall& c, const uint8_t* call_out)
{
    ExplodeWindow& w = d.window;
    if (!c.out_scratch || c.out_left < DIRECT_LEAST || w.produced >= d.limit) return;  // the stop test comes next
    if (!bit_reader_fast_ok(d.bits, FAST_MARGIN)) return;
    if (size_t(c.out - call_out) + (w.produced - w.given) < size_t(ExplodeWindow::HISTORY)) return;
    if (!window_give(w, c) || c.out_left < DIRECT_LEAST) return;
    uint64_t stop = c.out_left - ITEM_ROOM;
    if (d.limit - w.produced < stop) stop = d.limit - w.produced;
    if (stop == 0) return;
    size_t n = explode_fast_run(d, c.out, stop);
    w.produced += n;
    w.given += n;
    c.out += n;
    c.out_left -= n;
    window_take_history(w, c.out);
}

// Format notes:
// - In the fast path's lookups a literal's code length counts its flag bit
//   too, and a distance code's the flag and the low distance bits before
//   it: each is then the shift to what follows, one step less per item.
//   Entries that lead to a walk are left as they are.
static void add_to_lengths(TreeLookup& lookup, int bits)
{
    for (uint16_t& e : lookup.entry)
        if (!(e & LOOKUP_WALK)) e = uint16_t(e + bits);
}

static void build_lookups(ExplodeDecoder& d)
{
    if (d.literal_tree_present) {
        TreeLookup literals;
        build_lookup(literals, d.literal_tree);
        add_to_lengths(literals, 1);
        for (uint32_t i = 0; i < (2u << LOOKUP_BITS); i++)
            d.flagged_literals[i] = (i & 1) ? literals.entry[i >> 1] : 0;
    }
    build_lookup(d.length_lookup, d.length_tree);
    build_lookup(d.distance_lookup, d.distance_tree);
    add_to_lengths(d.distance_lookup, 1 + d.distance_low_bits);
}

// One item through the checked reader, stored.
static DecodeResult item_step(ExplodeDecoder& d)
{
    ExplodeItem item = read_item(d);
    if (d.bits.starved) return DECODE_STARVED;
    store_window(item, d.window);
    return DECODE_OK;
}

DecodeResult explode_decode(ExplodeDecoder& d, DecodeCall& c)
{
    const uint8_t* const call_out = c.out;
    if (d.result != DECODE_OK) return give_last(d, c);
    bit_reader_feed(d.bits, c.in, c.in_left, c.in_done);
    while (d.phase < EXPLODE_ITEMS) {
        BitMark m = bit_mark(d.bits);
        DecodeResult result = read_tree(d);
        if (result == DECODE_STARVED) return wait_for_input(d, c, m);
        if (result != DECODE_OK) return finish(d, c, result);
        if (d.phase == EXPLODE_ITEMS) build_lookups(d);
    }
    for (;;) {
        if (!window_make_room(d.window, c)) return wait_for_room(d, c);
        explode_direct(d, c, call_out);
        explode_fast(d);
        if (d.bits.end_of_data) return finish(d, c, DECODE_DATA_END);
        if (d.window.produced >= d.limit) return finish(d, c, DECODE_LIMIT);
        if (!window_has_step_room(d.window)) continue;
        BitMark m = bit_mark(d.bits);
        if (item_step(d) == DECODE_STARVED) return wait_for_input(d, c, m);
    }
}
