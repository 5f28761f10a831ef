// Methods 2 to 5 (reducing, factors 1 to 4). Two versions that must agree
// byte for byte, result for result: the plain one, written to be read first,
// over the whole input at once; and the streaming one, in steps over input
// and room handed over in pieces, with a fast path far from the input's end.
//
// Results (decode_call.h):
//   DECODE_LIMIT     the output reached the member's uncompressed size
//   DECODE_DATA_END  the compressed data ran out first
//   DECODE_BAD_DATA  a follower index named an unfilled slot of its set
#include "unreduce.h"

#include <cstring>

constexpr int FOLLOWER_COUNT_BITS = 6;
constexpr int ESCAPE_BYTE = 144;
constexpr int32_t SHORTEST_COPY = 3;  // a copy is match_length + 3 bytes long

static_assert(REDUCE_SET_SIZE == 1 << FOLLOWER_COUNT_BITS, "a set holds every count");
static_assert(sizeof(UnreduceDecoder) <= 120 * 1024, "the library embeds the decoder in its handle");

// Bits of an index into a set of n entries: the smallest b >= 1 with 2^b >= n.
static const uint8_t follower_index_width[REDUCE_SET_SIZE] = {
    0, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4,
    4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};

struct FactorRow {
    int32_t length_mask;         // the low length bits of match_byte
    int32_t distance_shift;      // where the distance bits of match_byte begin
    int32_t distance_high_mask;  // how many of them
};

// Indexed by the factor; row 0 is unused.
static const FactorRow factor_table[REDUCE_MAX_FACTOR + 1] = {
    {0, 0, 0}, {127, 7, 1}, {63, 6, 3}, {31, 5, 7}, {15, 4, 15}};

enum EscapeState : int32_t {
    PLAIN_BYTES = 0,   // bytes are stored as they come
    AFTER_ESCAPE = 1,  // a 144 was read: 0 means a literal 144, else a copy
    EXTRA_LENGTH = 2,  // the length bits were all ones: one more length byte
    DISTANCE_LOW = 3,  // the low byte of the distance ends the copy
};

void unreduce_start(UnreduceDecoder& d, int factor, uint64_t limit)
{
    if (factor < REDUCE_MIN_FACTOR) factor = REDUCE_MIN_FACTOR;
    if (factor > REDUCE_MAX_FACTOR) factor = REDUCE_MAX_FACTOR;
    bit_reader_start(d.bits);
    window_start(d.window);
    d.limit = limit;
    d.factor = factor;
    d.next_set = REDUCE_BYTE_VALUES - 1;
    d.result = DECODE_OK;
    d.last_byte = 0;
    d.state = PLAIN_BYTES;
    d.match_byte = 0;
    d.match_length = 0;
    memset(d.follower_count, 0, sizeof d.follower_count);
    d.rows_made = false;
}

// Distance of a copy from the byte after the escape and the distance byte.
static int32_t copy_distance(const FactorRow& row, int32_t match_byte, int32_t low)
{
    return ((match_byte >> row.distance_shift) & row.distance_high_mask) * 256 + low + 1;
}

// Format notes:
// - An empty set: the byte is 8 plain bits with no flag in front.
// - Otherwise a flag bit: 1 means 8 plain bits follow, 0 an index of
//   follower_index_width bits into the set of the previous byte.
// - An index at or beyond the set's count exists only in damaged data; the
//   slot holds no follower of this member, so decoding ends there (-1).
static int32_t read_first_stage_byte(UnreduceDecoder& d)
{
    int n = d.follower_count[d.last_byte];
    if (n == 0) return int32_t(take_bits(d.bits, 8));
    if (take_bits(d.bits, 1) == 1) return int32_t(take_bits(d.bits, 8));
    int index = int(take_bits(d.bits, follower_index_width[n]));
    if (index >= n) return -1;
    return d.follower_sets[d.last_byte][index];
}

// ---------------------------------------------------------------------------
// Plain version: every bit through take_bits, every byte stored on its own.

// Format notes:
// - The sets come first in the data, for the byte values 255 down to 0.
// - Each is a 6-bit count followed by that many 8-bit followers; the loop is
//   bounded by the count's width, so no set outgrows its 64 slots.
static void load_follower_sets(UnreduceDecoder& d)
{
    for (int v = REDUCE_BYTE_VALUES - 1; v >= 0; v--) {
        int n = int(take_bits(d.bits, FOLLOWER_COUNT_BITS));
        d.follower_count[v] = uint8_t(n);
        for (int j = 0; j < n; j++) d.follower_sets[v][j] = uint8_t(take_bits(d.bits, 8));
    }
}

// Format notes:
// - The copy starts distance bytes back; positions before the member's first
//   byte read as zero.
// - Bytes are copied oldest first, each after the ones before it were stored,
//   so a distance below the count repeats the bytes just produced.
static void copy_earlier_output(PlainOutput& out, int32_t count, int32_t distance)
{
    for (int32_t k = 0; k < count; k++) plain_put(out, plain_at(out, int64_t(out.count) - distance));
}

static inline void put_byte(PlainOutput& out, uint8_t byte) { plain_put(out, byte); }

// The same into the streaming version's window, whose history covers the
// farthest distance and reads as zero before the member's first byte.
static inline void put_byte(UnreduceWindow& w, uint8_t byte)
{
    *window_next(w) = byte;
    w.produced++;
}

static void copy_earlier_output(UnreduceWindow& w, int32_t count, int32_t distance)
{
    uint8_t* out = window_next(w);
    const uint8_t* from = out - distance;
    for (int32_t k = 0; k < count; k++) out[k] = from[k];
    w.produced += uint64_t(count);
}

// Format notes:
// - 144 escapes; 144 then 0 is a literal 144.
// - 144 then m (1 to 255): the low bits of m are the length; all ones there
//   means one more byte is added to it. The high bits of m and the next byte
//   give the distance, and the copy is length + 3 bytes long.
// Output: the plain version's PlainOutput or the streaming one's window.
template <class Output>
static void act_on_byte(UnreduceDecoder& d, int32_t byte, Output& out)
{
    const FactorRow& row = factor_table[d.factor];
    switch (d.state) {
    case PLAIN_BYTES:
        if (byte == ESCAPE_BYTE) d.state = AFTER_ESCAPE;
        else put_byte(out, uint8_t(byte));
        break;
    case AFTER_ESCAPE:
        if (byte == 0) {
            put_byte(out, ESCAPE_BYTE);
            d.state = PLAIN_BYTES;
        } else {
            d.match_byte = byte;
            d.match_length = byte & row.length_mask;
            d.state = d.match_length == row.length_mask ? EXTRA_LENGTH : DISTANCE_LOW;
        }
        break;
    case EXTRA_LENGTH:
        d.match_length += byte;
        d.state = DISTANCE_LOW;
        break;
    default:
        copy_earlier_output(out, d.match_length + SHORTEST_COPY, copy_distance(row, d.match_byte, byte));
        d.state = PLAIN_BYTES;
        break;
    }
}

// Format notes:
// - The follower sets are read even when no byte is to be decoded.
// - The stop test (size reached, then data used up) comes before every
//   first-stage byte, so a copy that has begun is always completed, and the
//   step in progress when the data runs out is completed with zero bits.
// - Every first-stage byte, escape and copy bytes included, is the context
//   of the byte after it.
DecodeResult unreduce_plain(UnreduceDecoder& d, int factor, const uint8_t* in, size_t in_size, uint64_t limit,
                            PlainOutput& out)
{
    unreduce_start(d, factor, limit);
    bit_reader_feed(d.bits, in, in_size, true);
    load_follower_sets(d);
    for (;;) {
        if (out.count >= limit) return DECODE_LIMIT;
        if (d.bits.end_of_data) return DECODE_DATA_END;
        int32_t byte = read_first_stage_byte(d);
        if (byte < 0) return DECODE_BAD_DATA;
        act_on_byte(d, byte, out);
        d.last_byte = byte;
    }
}

// ---------------------------------------------------------------------------
// Streaming version: the same steps, each undone when its input has not come
// yet, its output kept in the window until the caller has room for it.

// A first-stage byte as the fast path carries it, with what it needs to
// read the code that follows it without a look at the tables first: the
// bits of either kind of code, so that the length is a shift of the state
// by the code's flag.
constexpr uint32_t STATE_FLAG = 1;            // bit 0: its set is not empty: codes after it start with a flag
// (A follower's only) the index names no follower of the set: in a bit of
// the plain code's length, which is 8 or 9, as such an entry is no context.
constexpr uint32_t STATE_PAST_SET = 1u << 1;
constexpr int STATE_PLAIN_SHIFT = 0;          // bits 0-3: a plain code's bits, 8 and the flag
constexpr int STATE_FOLLOWER_SHIFT = 4;       // bits 4-7: a follower code's bits, the flag and the index (below 8)
constexpr int STATE_BYTE_SHIFT = 8;           // bits 8-15: the byte
// A byte's row of follower states is the byte times this many bytes from
// the first; an entry, 2 bytes, is named by the 6 bits after the flag.
constexpr int ROW_BYTES_SHIFT = 7;

static_assert(sizeof UnreduceDecoder::follower_states[0] == 1u << ROW_BYTES_SHIFT, "a row's size");
static_assert(sizeof UnreduceDecoder::follower_states[0][0] == 2, "an entry's size");
static_assert(STATE_FOLLOWER_SHIFT == STATE_PLAIN_SHIFT + 4, "a follower's length is the plain one's shifted by 4");

static uint16_t byte_state(const UnreduceDecoder& d, int v)
{
    int n = d.follower_count[v];
    uint32_t flag = n > 0 ? STATE_FLAG : 0;
    uint32_t follower_length = uint32_t(follower_index_width[n] + 1);
    return uint16_t(uint32_t(v) << STATE_BYTE_SHIFT | follower_length << STATE_FOLLOWER_SHIFT |
                    (8 + flag) << STATE_PLAIN_SHIFT);
}

static inline uint32_t state_byte(uint32_t state) { return state >> STATE_BYTE_SHIFT; }

// Format notes:
// - An index of w bits is the low w bits of the six after the flag, so the
//   row repeats every 2^w entries.
// - An empty set has no codes with an index; its row is never chosen.
static void build_follower_states(UnreduceDecoder& d, int v)
{
    int n = d.follower_count[v];
    uint16_t* row = d.follower_states[v];
    if (n == 0) {
        memset(row, 0, sizeof d.follower_states[v]);
        return;
    }
    uint32_t period = 1u << follower_index_width[n];
    // At least eight entries are made; they repeat from there in pieces no
    // longer than what they repeat.
    uint32_t made = period < 8 ? 8 : period;
    for (uint32_t i = 0; i < made; i++) {
        uint32_t index = i & (period - 1);
        row[i] = index < uint32_t(n) ? d.byte_states[d.follower_sets[v][index]] : uint16_t(STATE_PAST_SET);
    }
    for (uint32_t j = made; j < uint32_t(REDUCE_SET_SIZE); j += 8) memcpy(row + j, row + j - made, 8 * sizeof *row);
}

// Format notes:
// - A set is 6 + 8n bits. With n + 17 bytes ahead, a refill (8 bytes read)
//   and the set's takes stay within what bit_reader_fast_ok covers.
static void load_sets_fast(UnreduceDecoder& d)
{
    BitReader& r = d.bits;
    if (!bit_reader_fast_ok(r, 17)) return;
    BitRegister b = bit_register(r);
    int v = d.next_set;
    while (v >= 0) {
        refill_fast(b);
        int n = int(b.buffer & bit_mask[FOLLOWER_COUNT_BITS]);
        if (r.end - b.next < n + 17) break;
        take_bits_fast(b, FOLLOWER_COUNT_BITS);
        // See load_next_set; an empty set's index can name one slot.
        if (n == 0) d.follower_sets[v][0] = 0;
        else memset(d.follower_sets[v], 0, REDUCE_SET_SIZE);
        for (int j = 0; j < n; j++) {
            refill_fast(b);
            d.follower_sets[v][j] = uint8_t(take_bits_fast(b, 8));
        }
        d.follower_count[v] = uint8_t(n);
        d.byte_states[v] = byte_state(d, v);
        v--;
    }
    bit_register_store(r, b);
    d.next_set = v;
}

// One follower set per step through the checked reader: DECODE_STARVED,
// with nothing changed but the reader, when its bits have not all come yet.
static DecodeResult load_next_set(UnreduceDecoder& d)
{
    BitReader& r = d.bits;
    uint8_t set[REDUCE_SET_SIZE];
    int n = int(take_bits(r, FOLLOWER_COUNT_BITS));
    for (int j = 0; j < n; j++) set[j] = uint8_t(take_bits(r, 8));
    if (r.starved) return DECODE_STARVED;
    d.follower_count[d.next_set] = uint8_t(n);
    // The slots past the followers are cleared: the fast path without rows
    // reads the one an index names before it tests the index.
    memset(d.follower_sets[d.next_set], 0, REDUCE_SET_SIZE);
    memcpy(d.follower_sets[d.next_set], set, size_t(n));
    d.byte_states[d.next_set] = byte_state(d, d.next_set);
    d.next_set--;
    return DECODE_OK;
}

// ---------------------------------------------------------------------------
// Fast path: whole escape sequences at a time while the input lies well
// ahead, the register in locals, each byte cut out of one look at it.

// Input ahead for one sequence: a refill reads 8 bytes, and up to four
// first-stage bytes of 9 bits are taken (bit_reader_fast_ok covers 64 bits).
constexpr size_t FAST_MARGIN = 16;

// The state of the next first-stage byte after the one in `state`, with
// STATE_PAST_SET when its index names no follower; the takes are those of
// read_first_stage_byte. `peek` holds the next bits, at least the nine the
// longest code takes.
//
// Plain bits and followers come about equally often in no pattern: both
// candidates are looked up at once and one is chosen by a conditional move
// (the compiler's for this choice of two loaded values), not a branch. What
// the code takes is known from `state` and the flag alone, so the register
// moves on while the lookups are under way, and the path from one byte to
// the next is a lookup and a choice.
template <bool ROWS>
static inline uint32_t fast_byte(UnreduceDecoder& d, BitRegister& b, uint32_t state, uint64_t peek)
{
    uint32_t flag = state & STATE_FLAG;
    uint32_t follows = flag & ~uint32_t(peek);  // a flag of 0: a follower's index comes
    uint32_t length = (state >> (STATE_PLAIN_SHIFT + 4 * follows)) & 15;
    uint32_t follower;
    if (ROWS) {
        // In bytes, one step less than in entries: the row's start, and the
        // six bits after the flag times 2, which are the seven with the flag
        // cleared.
        const uint8_t* rows = reinterpret_cast<const uint8_t*>(&d.follower_states[0][0]);
        uint32_t at = ((state >> (STATE_BYTE_SHIFT - ROW_BYTES_SHIFT)) & (0xFFu << ROW_BYTES_SHIFT)) +
                      (uint32_t(peek) & 0x7E);
        uint16_t entry;
        memcpy(&entry, rows + at, sizeof entry);
        follower = entry;
    } else {  // the set itself, and the follower's state: one lookup more
        uint32_t v = state_byte(state);
        uint32_t follower_length = (state >> STATE_FOLLOWER_SHIFT) & 15;
        uint32_t index = uint32_t(peek >> 1) & ((1u << follower_length >> 1) - 1);
        follower = d.byte_states[d.follower_sets[v][index]] | (index >= d.follower_count[v] ? STATE_PAST_SET : 0);
    }
    uint32_t plain_byte = d.byte_states[uint32_t(peek >> flag) & 0xFF];
    take_flag_and_bits_fast(b, int(flag), int(length - flag));
    return follows ? follower : plain_byte;
}

// Runs while the input lies FAST_MARGIN bytes ahead, the window has room
// and the output is short of the limit; returns DECODE_BAD_DATA or
// DECODE_OK (go on with the checked steps).
//
// Format notes:
// - The stop test comes before every first-stage byte. Inside an escape
//   sequence nothing is stored before its last byte, and here the data
//   cannot end, so it is made before each sequence only.
template <bool ROWS>
static DecodeResult decode_fast_with(UnreduceDecoder& d)
{
    UnreduceWindow& w = d.window;
    const FactorRow row = factor_table[d.factor];
    // Steps start below the limit, and with room in the window.
    uint64_t stop = window_step_stop(w);
    if (d.limit < stop) stop = d.limit;
    if (stop <= w.produced) return DECODE_OK;
    uint8_t* const start = window_next(w);
    uint8_t* const out_stop = start + (stop - w.produced);
    uint8_t* out = start;
    const uint8_t* fast_end = d.bits.end - FAST_MARGIN;
    BitRegister b = bit_register(d.bits);
    uint32_t state = d.byte_states[d.last_byte];
    DecodeResult result = DECODE_OK;

    // A refill leaves 56 bits at least. A pass takes a plain byte and then
    // a second, or a whole escape sequence after either: at most five codes
    // of nine bits, so the register holds the first code's bits before the
    // next refill too, and the code is looked up without waiting for it.
    refill_fast(b);
    while (out < out_stop && b.next <= fast_end) {
        uint64_t peek = b.buffer;
        refill_fast(b);
        state = fast_byte<ROWS>(d, b, state, peek);
        if (state & STATE_PAST_SET) { result = DECODE_BAD_DATA; break; }
        if (state_byte(state) != ESCAPE_BYTE) {
            *out++ = uint8_t(state_byte(state));
            if (out >= out_stop) break;  // the input still lies far enough ahead
            state = fast_byte<ROWS>(d, b, state, b.buffer);
            if (state & STATE_PAST_SET) { result = DECODE_BAD_DATA; break; }
            if (state_byte(state) != ESCAPE_BYTE) {
                *out++ = uint8_t(state_byte(state));
                continue;
            }
        }
        state = fast_byte<ROWS>(d, b, state, b.buffer);
        if (state & STATE_PAST_SET) { result = DECODE_BAD_DATA; break; }
        int32_t match_byte = int32_t(state_byte(state));
        if (match_byte == 0) {
            *out++ = ESCAPE_BYTE;
            continue;
        }
        int32_t length = match_byte & row.length_mask;
        if (length == row.length_mask) {
            state = fast_byte<ROWS>(d, b, state, b.buffer);
            if (state & STATE_PAST_SET) { result = DECODE_BAD_DATA; break; }
            length += int32_t(state_byte(state));
        }
        state = fast_byte<ROWS>(d, b, state, b.buffer);
        if (state & STATE_PAST_SET) { result = DECODE_BAD_DATA; break; }
        int32_t low = int32_t(state_byte(state));
        uint32_t count = uint32_t(length + SHORTEST_COPY);
        copy_match(out, uint32_t(copy_distance(row, match_byte, low)), count);
        out += count;
    }

    bit_register_store(d.bits, b);
    w.produced += uint64_t(out - start);
    if (result != DECODE_BAD_DATA) d.last_byte = int32_t(state_byte(state));
    return result;
}

// Output still to come for which making every row at once costs little:
// each row saves a lookup on every byte after it.
constexpr uint64_t ALL_ROWS_OUTPUT = 32 * 1024;

static DecodeResult decode_fast(UnreduceDecoder& d)
{
    if (d.state != PLAIN_BYTES || !bit_reader_fast_ok(d.bits, FAST_MARGIN)) return DECODE_OK;
    if (!d.rows_made && d.window.produced < d.limit && d.limit - d.window.produced >= ALL_ROWS_OUTPUT) {
        for (int v = 0; v < REDUCE_BYTE_VALUES; v++) build_follower_states(d, v);
        d.rows_made = true;
    }
    return d.rows_made ? decode_fast_with<true>(d) : decode_fast_with<false>(d);
}

// ---------------------------------------------------------------------------
// The decode call.

// One first-stage byte through the checked reader, acted on.
static DecodeResult byte_step(UnreduceDecoder& d)
{
    int32_t byte = read_first_stage_byte(d);
    if (d.bits.starved) return DECODE_STARVED;
    if (byte < 0) return DECODE_BAD_DATA;
    act_on_byte(d, byte, d.window);
    d.last_byte = byte;
    return DECODE_OK;
}

DecodeResult unreduce_decode(UnreduceDecoder& d, DecodeCall& c)
{
    if (d.result != DECODE_OK) return give_last(d, c);
    BitReader& r = d.bits;
    bit_reader_feed(r, c.in, c.in_left, c.in_done);
    while (d.next_set >= 0) {
        load_sets_fast(d);
        if (d.next_set < 0) break;
        BitMark m = bit_mark(r);
        if (load_next_set(d) == DECODE_STARVED) return wait_for_input(d, c, m);
    }
    for (;;) {
        if (!window_make_room(d.window, c)) return wait_for_room(d, c);
        DecodeResult result = decode_fast(d);
        if (result != DECODE_OK) return finish(d, c, result);
        if (d.window.produced >= d.limit) return finish(d, c, DECODE_LIMIT);
        if (r.end_of_data) return finish(d, c, DECODE_DATA_END);
        if (!window_has_step_room(d.window)) continue;
        BitMark m = bit_mark(r);
        result = byte_step(d);
        if (result == DECODE_STARVED) return wait_for_input(d, c, m);
        if (result != DECODE_OK) return finish(d, c, result);
    }
}
