// Methods 2 to 5 (reducing, factors 1 to 4). Two versions that must agree
// byte for byte, result for result: the plain one, written to be read first,
// over the whole input at once; and the streaming one, in steps over input
// and room handed over in pieces, with a fast path far from the input's end.
//
// Results (decode_call.h):
//   DECODE_LIMIT     the output reached the member's uncompressed size
//   DECODE_DATA_END  the compressed data ran out first
//   DECODE_BAD_DATA  a follower index named an unfilled slot of its set
#include "extractor/decompress/unreduce.h"

#include <cstring>

constexpr int FOLLOWER_COUNT_BITS = 6;
constexpr int ESCAPE_BYTE = 144;
constexpr int32_t SHORTEST_COPY = 3;  // a copy is match_length + 3 bytes long

static_assert(REDUCE_SET_SIZE == 1 << FOLLOWER_COUNT_BITS, "a set holds every count");
static_assert(HISTORY_SIZE >= 4096, "the history covers the farthest distance");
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
    d.result = DECODE_MORE;
    d.last_byte = 0;
    d.state = PLAIN_BYTES;
    d.match_byte = 0;
    d.match_length = 0;
    memset(d.follower_count, 0, sizeof d.follower_count);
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

// Format notes:
// - 144 escapes; 144 then 0 is a literal 144.
// - 144 then m (1 to 255): the low bits of m are the length; all ones there
//   means one more byte is added to it. The high bits of m and the next byte
//   give the distance, and the copy is length + 3 bytes long.
static void act_on_byte(UnreduceDecoder& d, int32_t byte, PlainOutput& out)
{
    const FactorRow& row = factor_table[d.factor];
    switch (d.state) {
    case PLAIN_BYTES:
        if (byte == ESCAPE_BYTE) d.state = AFTER_ESCAPE;
        else plain_put(out, uint8_t(byte));
        break;
    case AFTER_ESCAPE:
        if (byte == 0) {
            plain_put(out, ESCAPE_BYTE);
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
int unreduce_plain(UnreduceDecoder& d, int factor, const uint8_t* in, size_t in_size, uint64_t limit,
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

// Room a step needs in the window: the longest copy, and what the fast
// copy writes past its end.
constexpr int32_t COPY_SLACK = 16;
constexpr int32_t STEP_ROOM = REDUCE_LONGEST_STEP + COPY_SLACK;

// A follower code as the fast path looks it up.
constexpr uint32_t CODE_WIDTH_SHIFT = 8;       // bits 8-11: the index width, 0 for an empty set
constexpr uint32_t CODE_PAST_SET = 1u << 12;   // the index names no follower of the set
constexpr int INDEX_BITS = 6;                  // the widest index

// Format notes:
// - An index of w bits is the low w bits of the six that follow the flag,
//   so each of the 64 values of those six bits names one code.
static void build_follower_codes(UnreduceDecoder& d, int v)
{
    int n = d.follower_count[v];
    uint32_t width = follower_index_width[n];
    uint32_t mask = (1u << width) - 1;
    for (uint32_t j = 0; j < uint32_t(REDUCE_SET_SIZE); j++) {
        uint32_t index = j & mask;
        uint32_t code = width << CODE_WIDTH_SHIFT;
        if (n > 0 && index < uint32_t(n)) code |= d.follower_sets[v][index];
        else if (n > 0) code |= CODE_PAST_SET;
        d.follower_codes[v][j] = uint16_t(code);
    }
}

// One follower set per step: false when its bits have not all come yet.
static bool load_next_set(UnreduceDecoder& d)
{
    BitReader& r = d.bits;
    BitMark mark = bit_mark(r);
    uint8_t set[REDUCE_SET_SIZE];
    int n = int(take_bits(r, FOLLOWER_COUNT_BITS));
    for (int j = 0; j < n; j++) set[j] = uint8_t(take_bits(r, 8));
    if (r.starved) {
        bit_rewind(r, mark);
        return false;
    }
    int v = d.next_set;
    d.follower_count[v] = uint8_t(n);
    memcpy(d.follower_sets[v], set, size_t(n));
    build_follower_codes(d, v);
    d.next_set--;
    return true;
}

static inline void window_put(OutputWindow& w, uint8_t byte) { w.bytes[w.produced++ & WINDOW_MASK] = byte; }

// As copy_earlier_output; the window is zeroed at the start and holds more
// than the farthest distance of history beyond the bytes not given out, so
// a position before the member's first byte reads as zero.
static void window_copy(OutputWindow& w, int32_t count, int32_t distance)
{
    for (int32_t k = 0; k < count; k++) window_put(w, w.bytes[(w.produced - uint64_t(distance)) & WINDOW_MASK]);
}

// act_on_byte into the window.
static void act_on_byte_window(UnreduceDecoder& d, int32_t byte)
{
    const FactorRow& row = factor_table[d.factor];
    switch (d.state) {
    case PLAIN_BYTES:
        if (byte == ESCAPE_BYTE) d.state = AFTER_ESCAPE;
        else window_put(d.window, uint8_t(byte));
        break;
    case AFTER_ESCAPE:
        if (byte == 0) {
            window_put(d.window, ESCAPE_BYTE);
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
        window_copy(d.window, d.match_length + SHORTEST_COPY, copy_distance(row, d.match_byte, byte));
        d.state = PLAIN_BYTES;
        break;
    }
}

// ---------------------------------------------------------------------------
// Fast path: whole escape sequences at a time while the input lies well
// ahead, the register in locals, each byte cut out of one look at it.

// Input ahead for one sequence: a refill reads 8 bytes, and up to four
// first-stage bytes of 9 bits are taken (bit_reader_fast_ok covers 64 bits).
constexpr size_t FAST_MARGIN = 16;
constexpr int SEQUENCE_BITS = 4 * 9;

// The next first-stage byte after the context `last`, or -1 for an index
// past its set; the takes are those of read_first_stage_byte.
static inline int32_t fast_byte(const uint16_t (*codes)[REDUCE_SET_SIZE], BitRegister& b, int32_t last)
{
    uint64_t peek = b.buffer;
    uint32_t code = codes[last][(peek >> 1) & ((1u << INDEX_BITS) - 1)];
    int width = int(code >> CODE_WIDTH_SHIFT) & 15;
    int has_flag = width != 0;
    bool plain = !has_flag || (peek & 1);
    take_bits_fast(b, has_flag);
    take_bits_fast(b, plain ? 8 : width);
    if (!plain && (code & CODE_PAST_SET)) return -1;
    return plain ? int32_t((peek >> has_flag) & 0xFF) : int32_t(code & 0xFF);
}

// Format notes:
// - The copy of window_copy. Where neither end wraps, a source at least 16
//   bytes behind (or lying before a wrap, at least 16384 - 4096 bytes on)
//   moves in 16-byte pieces, each reading only bytes already stored, the
//   last one writing up to COPY_SLACK bytes past the copy into room that
//   holds neither history nor bytes not given out.
static inline uint64_t copy_fast(uint8_t* win, uint64_t produced, int32_t count, int32_t distance)
{
    uint32_t dst = uint32_t(produced) & WINDOW_MASK;
    uint32_t src = uint32_t(produced - uint64_t(distance)) & WINDOW_MASK;
    if (dst + uint32_t(count + COPY_SLACK) <= uint32_t(WINDOW_SIZE) &&
        src + uint32_t(count + COPY_SLACK) <= uint32_t(WINDOW_SIZE)) {
        uint8_t* o = win + dst;
        const uint8_t* s = win + src;
        if (distance >= COPY_SLACK || src > dst) {
            for (int32_t k = 0; k < count; k += COPY_SLACK) memcpy(o + k, s + k, COPY_SLACK);
        } else if (distance == 1) {
            memset(o, *s, size_t(count));
        } else {
            for (int32_t k = 0; k < count; k++) o[k] = s[k];
        }
        return produced + uint64_t(count);
    }
    for (int32_t k = 0; k < count; k++) {
        win[produced & WINDOW_MASK] = win[(produced - uint64_t(distance)) & WINDOW_MASK];
        produced++;
    }
    return produced;
}

// Runs while the input lies FAST_MARGIN bytes ahead, the window has room
// and the output is short of the limit; returns DECODE_BAD_DATA or
// DECODE_MORE (go on with the checked steps).
//
// Format notes:
// - The stop test comes before every first-stage byte. Inside an escape
//   sequence nothing is stored before its last byte, and here the data
//   cannot end, so it is made before each sequence only.
static int decode_fast(UnreduceDecoder& d)
{
    if (d.state != PLAIN_BYTES || !bit_reader_fast_ok(d.bits, FAST_MARGIN)) return DECODE_MORE;
    OutputWindow& w = d.window;
    const FactorRow row = factor_table[d.factor];
    const uint16_t(*codes)[REDUCE_SET_SIZE] = d.follower_codes;
    uint8_t* win = w.bytes;
    // Steps start while produced < stop: below the limit, and with room.
    uint64_t stop = w.given + uint64_t(WINDOW_SIZE - STEP_ROOM) + 1;
    if (d.limit < stop) stop = d.limit;
    const uint8_t* fast_end = d.bits.end - FAST_MARGIN;
    BitRegister b = bit_register(d.bits);
    uint64_t produced = w.produced;
    int32_t last = d.last_byte;
    int result = DECODE_MORE;

    while (produced < stop && b.next <= fast_end) {
        if (b.held < SEQUENCE_BITS) refill_fast(b);
        int32_t byte = fast_byte(codes, b, last);
        if (byte < 0) { result = DECODE_BAD_DATA; break; }
        last = byte;
        if (byte != ESCAPE_BYTE) {
            win[produced++ & WINDOW_MASK] = uint8_t(byte);
            continue;
        }
        int32_t match_byte = fast_byte(codes, b, last);
        if (match_byte < 0) { result = DECODE_BAD_DATA; break; }
        last = match_byte;
        if (match_byte == 0) {
            win[produced++ & WINDOW_MASK] = ESCAPE_BYTE;
            continue;
        }
        int32_t length = match_byte & row.length_mask;
        if (length == row.length_mask) {
            int32_t extra = fast_byte(codes, b, last);
            if (extra < 0) { result = DECODE_BAD_DATA; break; }
            last = extra;
            length += extra;
        }
        int32_t low = fast_byte(codes, b, last);
        if (low < 0) { result = DECODE_BAD_DATA; break; }
        last = low;
        produced = copy_fast(win, produced, length + SHORTEST_COPY, copy_distance(row, match_byte, low));
    }

    bit_register_store(d.bits, b);
    w.produced = produced;
    d.last_byte = last;
    return result;
}

// ---------------------------------------------------------------------------
// The decode call.

// The caller's input as far as the reader has used it.
static void note_input_used(UnreduceDecoder& d, DecodeCall& c)
{
    c.in = d.bits.next;
    c.in_left = size_t(d.bits.end - d.bits.next);
}

// The terminal result once all the output is out.
static int give_last(UnreduceDecoder& d, DecodeCall& c)
{
    return window_give(d.window, c) ? d.result : DECODE_MORE;
}

static int finish(UnreduceDecoder& d, DecodeCall& c, int result)
{
    d.result = result;
    size_t unused = bit_reader_unused(d.bits);
    c.in = d.bits.end - unused;
    c.in_left = unused;
    return give_last(d, c);
}

// Input used up (every unread byte stashed): the output so far goes out.
static int wait_for_input(UnreduceDecoder& d, DecodeCall& c)
{
    window_give(d.window, c);
    note_input_used(d, c);
    return DECODE_MORE;
}

int unreduce_decode(UnreduceDecoder& d, DecodeCall& c)
{
    if (d.result != DECODE_MORE) return give_last(d, c);
    BitReader& r = d.bits;
    bit_reader_feed(r, c.in, c.in_left, c.in_done);
    while (d.next_set >= 0) {
        if (!load_next_set(d)) return wait_for_input(d, c);
    }
    for (;;) {
        window_give(d.window, c);
        if (decode_fast(d) == DECODE_BAD_DATA) return finish(d, c, DECODE_BAD_DATA);
        if (d.window.produced >= d.limit) return finish(d, c, DECODE_LIMIT);
        if (r.end_of_data) return finish(d, c, DECODE_DATA_END);
        if (!window_has_room(d.window, STEP_ROOM)) {
            window_give(d.window, c);
            if (!window_has_room(d.window, STEP_ROOM)) {  // the caller's room is full
                note_input_used(d, c);
                return DECODE_MORE;
            }
        }
        BitMark mark = bit_mark(r);
        int32_t byte = read_first_stage_byte(d);
        if (r.starved) {
            if (!bit_rewind(r, mark)) return finish(d, c, DECODE_BAD_DATA);
            return wait_for_input(d, c);
        }
        if (byte < 0) return finish(d, c, DECODE_BAD_DATA);
        act_on_byte_window(d, byte);
        d.last_byte = byte;
    }
}
