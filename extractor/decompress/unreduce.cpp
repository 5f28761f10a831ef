// Methods 2 to 5 (reducing, factors 1 to 4): a run of first-stage bytes in
// which the escape byte 144 introduces a copy of earlier output, each byte
// coded against a follower set chosen by the byte before it.
//
// Results of unreduce_member (the caller does not look at them; damage shows
// as a bad CRC):
//   REDUCE_DONE          0   the output reached the member's uncompressed size
//   REDUCE_DATA_ENDED   51   the compressed data ran out first
//   REDUCE_BAD_FOLLOWER  2   a follower index named an unfilled slot of its set
#include <cstring>

#include "common/archive_input.h"
#include "common/zip_records.h"
#include "extractor/decompress/bit_input.h"
#include "extractor/decompress/decompressors.h"
#include "extractor/output_sink.h"

enum : int {
    REDUCE_DONE = 0,
    REDUCE_BAD_FOLLOWER = 2,
    REDUCE_DATA_ENDED = 51,
};

constexpr int BYTE_VALUES = 256;
constexpr int FOLLOWER_SET_SIZE = 64;    // a set's count is 6 bits wide
constexpr int FOLLOWER_COUNT_BITS = 6;
constexpr int ESCAPE_BYTE = 144;
constexpr int32_t SHORTEST_COPY = 3;     // a copy is match_length + 3 bytes long
constexpr int32_t HISTORY_MASK = OUTPUT_SIZE - 1;  // the output buffer is the history
constexpr int MIN_FACTOR = 1;
constexpr int MAX_FACTOR = 4;

static_assert((OUTPUT_SIZE & HISTORY_MASK) == 0, "history index wraps by masking");

// Bits of an index into a set of n entries: the smallest b >= 1 with 2^b >= n.
static const uint8_t follower_index_width[FOLLOWER_SET_SIZE] = {
    0, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4,
    4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};

struct FactorRow {
    int32_t length_mask;         // the low length bits of match_byte
    int32_t distance_shift;      // where the distance bits of match_byte begin
    int32_t distance_high_mask;  // how many of them
};

// Indexed by reduce_factor; row 0 is unused.
static const FactorRow factor_table[MAX_FACTOR + 1] = {
    {0, 0, 0}, {127, 7, 1}, {63, 6, 3}, {31, 5, 7}, {15, 4, 15}};

enum EscapeState : int32_t {
    PLAIN_BYTES = 0,   // bytes are stored as they come
    AFTER_ESCAPE = 1,  // a 144 was read: 0 means a literal 144, else a copy
    EXTRA_LENGTH = 2,  // the length bits were all ones: one more length byte
    DISTANCE_LOW = 3,  // the low byte of the distance ends the copy
};

struct ReduceState {
    int32_t reduce_factor = 1;
    FactorRow row = {};
    uint8_t follower_count[BYTE_VALUES] = {};
    uint8_t follower_sets[BYTE_VALUES][FOLLOWER_SET_SIZE] = {};
    int32_t last_byte = 0;
    int32_t state = PLAIN_BYTES;
    int32_t match_byte = 0;
    int32_t match_length = 0;
};

static ReduceState reduce;

// Format notes:
// - The sets come first in the data, for the byte values 255 down to 0.
// - Each is a 6-bit count followed by that many 8-bit followers; the loop is
//   bounded by the count's width, so no set outgrows its 64 slots.
static void load_follower_sets(ReduceState& s)
{
    for (int v = BYTE_VALUES - 1; v >= 0; v--) {
        int n = int(take_bits(FOLLOWER_COUNT_BITS));
        s.follower_count[v] = uint8_t(n);
        for (int j = 0; j < n; j++) s.follower_sets[v][j] = uint8_t(take_bits(8));
    }
}

static void start_member(ReduceState& s)
{
    s.reduce_factor = int32_t(local_header.method) - 1;
    if (s.reduce_factor < MIN_FACTOR) s.reduce_factor = MIN_FACTOR;
    if (s.reduce_factor > MAX_FACTOR) s.reduce_factor = MAX_FACTOR;
    s.row = factor_table[s.reduce_factor];
    s.state = PLAIN_BYTES;
    s.last_byte = 0;
    s.match_byte = 0;
    s.match_length = 0;
    load_follower_sets(s);
}

// Distance of a copy from the byte after the escape and the distance byte.
static int32_t copy_distance(const FactorRow& row, int32_t match_byte, int32_t low)
{
    return ((match_byte >> row.distance_shift) & row.distance_high_mask) * 256 + low + 1;
}

// ---------------------------------------------------------------------------
// Plain version: every bit through take_bits, every byte through put_output_byte.

// Format notes:
// - An empty set: the byte is 8 plain bits with no flag in front.
// - Otherwise a flag bit: 1 means 8 plain bits follow, 0 an index of
//   follower_index_width bits into the set of the previous byte.
// - An index at or beyond the set's count exists only in damaged data; the
//   slot holds no follower of this member, so decoding ends there (false).
static bool read_first_stage_byte(const ReduceState& s, int32_t* byte)
{
    int n = s.follower_count[s.last_byte];
    if (n == 0) {
        *byte = int32_t(take_bits(8));
        return true;
    }
    if (take_bits(1) == 1) {
        *byte = int32_t(take_bits(8));
        return true;
    }
    int index = int(take_bits(follower_index_width[n]));
    if (index >= n) return false;
    *byte = s.follower_sets[s.last_byte][index];
    return true;
}

// Format notes:
// - The copy starts distance bytes back; positions before the member's first
//   byte read as zero.
// - The buffer holds the last 8192 bytes produced (a flush leaves it alone),
//   output position p at index p mod 8192, and 8192 exceeds every distance.
// - Bytes are copied oldest first, each after the ones before it were stored,
//   so a distance below the count repeats the bytes just produced.
static void copy_earlier_output(int32_t count, int32_t distance)
{
    int64_t source = flushed_total + output_count - distance;
    while (source < 0 && count > 0) {
        put_output_byte(0);
        source++;
        count--;
    }
    int32_t i = int32_t(source & HISTORY_MASK);
    for (int32_t k = 0; k < count; k++) {
        put_output_byte(output_buffer[i]);
        i = (i + 1) & HISTORY_MASK;
    }
}

// Format notes:
// - 144 escapes; 144 then 0 is a literal 144.
// - 144 then m (1 to 255): the low bits of m are the length; all ones there
//   means one more byte is added to it. The high bits of m and the next byte
//   give the distance, and the copy is length + 3 bytes long.
static void act_on_byte(ReduceState& s, int32_t byte)
{
    switch (s.state) {
    case PLAIN_BYTES:
        if (byte == ESCAPE_BYTE) {
            s.state = AFTER_ESCAPE;
        } else {
            put_output_byte(uint8_t(byte));
        }
        break;
    case AFTER_ESCAPE:
        if (byte == 0) {
            put_output_byte(ESCAPE_BYTE);
            s.state = PLAIN_BYTES;
        } else {
            s.match_byte = byte;
            s.match_length = byte & s.row.length_mask;
            s.state = s.match_length == s.row.length_mask ? EXTRA_LENGTH : DISTANCE_LOW;
        }
        break;
    case EXTRA_LENGTH:
        s.match_length += byte;
        s.state = DISTANCE_LOW;
        break;
    default:
        copy_earlier_output(s.match_length + SHORTEST_COPY, copy_distance(s.row, s.match_byte, byte));
        s.state = PLAIN_BYTES;
        break;
    }
}

static bool output_complete()
{
    return flushed_total + output_count >= int64_t(expected_size);
}

int unreduce_member_plain()
{
    ReduceState& s = reduce;
    start_member(s);
    for (;;) {
        if (output_complete()) return REDUCE_DONE;
        if (bits.end_of_data) return REDUCE_DATA_ENDED;
        int32_t byte;
        if (!read_first_stage_byte(s, &byte)) return REDUCE_BAD_FOLLOWER;
        act_on_byte(s, byte);
        s.last_byte = byte;
    }
}

// ---------------------------------------------------------------------------
// Fast path: the same bytes in, the same bytes out and the same stops as the
// plain version, with the bit buffer and the output count held in locals.

constexpr uint32_t INPUT_CHUNK = 4096;  // compressed bytes fetched per refill
constexpr int WIDE_BITS = 56;           // a refill leaves at least this many bits

// Compressed bytes fetched ahead of the accumulator; they belong to this member.
static uint8_t input_chunk[INPUT_CHUNK];

struct FastBits {
    uint64_t buffer;    // pending bits, next one at bit 0
    int32_t count;      // valid bits, 0 to 64
    bool end_of_data;   // a take found the data used up
    const uint8_t* next;
    const uint8_t* end;
};

struct FastOutput {
    uint8_t* buffer;  // output_buffer
    int32_t count;    // output_count while decoding
    int64_t room;     // bytes from the buffer's start up to expected_size
};

// Format notes:
// - Bytes enter above the valid bits, oldest first, as top_up_bits does; with
//   8 bytes at hand one unaligned load adds as many whole bytes as fit and
//   the count becomes count | 56. The bits of the partly loaded byte above
//   the count are that same byte's, so loading it again later changes nothing.
// - Only when no byte at all is left does a take fall short (see take_fast).
static void refill_fast(FastBits& in)
{
    while (in.count < WIDE_BITS) {
        if (in.next == in.end) {
            uint32_t got = take_compressed_bytes(input_chunk, INPUT_CHUNK);
            if (got == 0) return;
            in.next = input_chunk;
            in.end = input_chunk + got;
        }
        if (in.end - in.next >= 8) {
            uint64_t word;
            memcpy(&word, in.next, 8);
            in.buffer |= word << in.count;
            in.next += (63 - in.count) >> 3;
            in.count |= WIDE_BITS;
        } else {
            in.buffer |= uint64_t(*in.next++) << in.count;
            in.count += 8;
        }
    }
}

// A take that finds fewer bits than it needs once the data is used up yields
// the remaining bits with zeros above and sets end_of_data, as take_bits does.
static uint32_t take_short(FastBits& in, int n)
{
    refill_fast(in);
    if (in.count >= n) {
        uint32_t value = uint32_t(in.buffer) & bit_mask[n];
        in.buffer >>= n;
        in.count -= n;
        return value;
    }
    in.end_of_data = true;
    uint32_t value = uint32_t(in.buffer) & bit_mask[n];
    in.buffer = 0;
    in.count = 0;
    return value;
}

static inline uint32_t take_fast(FastBits& in, int n)
{
    if (in.count < n) return take_short(in, n);
    uint32_t value = uint32_t(in.buffer) & bit_mask[n];
    in.buffer >>= n;
    in.count -= n;
    return value;
}

// -1 for an index beyond the set (see read_first_stage_byte). Bit by bit,
// for the last bits of the data.
static int32_t read_byte_short(const ReduceState& s, FastBits& in, int32_t last)
{
    int n = s.follower_count[last];
    if (n == 0) return int32_t(take_fast(in, 8));
    if (take_fast(in, 1) == 1) return int32_t(take_fast(in, 8));
    int index = int(take_fast(in, follower_index_width[n]));
    if (index >= n) return -1;
    return s.follower_sets[last][index];
}

constexpr int LONGEST_BYTE_CODE = 9;  // a flag and 8 plain bits

// With the longest code at hand, the flag and what follows it are cut out of
// one look at the accumulator.
static inline int32_t read_byte_fast(const ReduceState& s, FastBits& in, int32_t last)
{
    if (in.count < LONGEST_BYTE_CODE) {
        refill_fast(in);
        if (in.count < LONGEST_BYTE_CODE) return read_byte_short(s, in, last);
    }
    uint32_t peek = uint32_t(in.buffer);
    int n = s.follower_count[last];
    int used;
    int32_t byte;
    if (n == 0) {
        used = 8;
        byte = int32_t(peek & 0xFF);
    } else if (peek & 1) {
        used = 9;
        byte = int32_t((peek >> 1) & 0xFF);
    } else {
        int width = follower_index_width[n];
        int index = int((peek >> 1) & bit_mask[width]);
        used = 1 + width;
        byte = index < n ? s.follower_sets[last][index] : -1;
    }
    in.buffer >>= used;
    in.count -= used;
    return byte;
}

static void flush_fast(FastOutput& o)
{
    output_count = o.count;
    drain_output();
    o.count = output_count;
    o.room = int64_t(expected_size) - flushed_total;
}

static inline void store_fast(FastOutput& o, uint8_t byte)
{
    o.buffer[o.count++] = byte;
    if (o.count == OUTPUT_SIZE) flush_fast(o);
}

// Format notes:
// - The same copy as copy_earlier_output. The buffer is flushed only when
//   full, so the output count is the output position mod 8192 and the source
//   index is count - distance, or that plus 8192 when it lies before a wrap.
// - When neither the source nor the destination reaches the buffer's end the
//   copy needs no flush or wrap test. A source behind the destination by at
//   least the count, or lying after it (at least 8192 - 4096 bytes on, more
//   than the longest copy), does not overlap and moves as one block; an
//   overlapping one is copied forward in steps no longer than the distance.
static void copy_fast(FastOutput& o, int32_t count, int32_t distance)
{
    int64_t source = flushed_total + o.count - distance;
    while (source < 0 && count > 0) {
        store_fast(o, 0);
        source++;
        count--;
    }
    int32_t i = int32_t(source & HISTORY_MASK);
    if (i + count < OUTPUT_SIZE && o.count + count < OUTPUT_SIZE) {
        uint8_t* dst = o.buffer + o.count;
        const uint8_t* src = o.buffer + i;
        bool apart = distance >= count || i > o.count;
        o.count += count;
        if (apart) {
            memcpy(dst, src, size_t(count));
        } else if (distance == 1) {
            memset(dst, *src, size_t(count));
        } else if (distance >= 8) {
            int32_t k = 0;
            for (; k + 8 <= count; k += 8) memcpy(dst + k, src + k, 8);
            for (; k < count; k++) dst[k] = src[k];
        } else {
            for (int32_t k = 0; k < count; k++) dst[k] = src[k];
        }
        return;
    }
    for (int32_t k = 0; k < count; k++) {
        store_fast(o, o.buffer[i]);
        i = (i + 1) & HISTORY_MASK;
    }
}

// Format notes:
// - The stop test (size reached, data used up) comes before every
//   first-stage byte. Inside an escape sequence nothing is stored before its
//   last byte, so there only end_of_data can have changed and is tested.
// - Every first-stage byte, escape and copy bytes included, is the context
//   of the byte after it.
int unreduce_member()
{
    ReduceState& s = reduce;
    start_member(s);

    FastBits in = {bits.bit_buffer, bits.bit_count < 0 ? 0 : bits.bit_count, bits.end_of_data,
                   nullptr, nullptr};
    if (bits.bit_count < 0) in.buffer = 0;
    FastOutput o = {output_buffer, output_count, int64_t(expected_size) - flushed_total};
    const FactorRow row = s.row;
    int32_t last = 0;
    int result = REDUCE_DONE;

    for (;;) {
        if (o.count >= o.room) break;
        if (in.end_of_data) { result = REDUCE_DATA_ENDED; break; }
        int32_t byte = read_byte_fast(s, in, last);
        if (byte < 0) { result = REDUCE_BAD_FOLLOWER; break; }
        last = byte;
        if (byte != ESCAPE_BYTE) {
            store_fast(o, uint8_t(byte));
            continue;
        }

        if (in.end_of_data) { result = REDUCE_DATA_ENDED; break; }
        int32_t match_byte = read_byte_fast(s, in, last);
        if (match_byte < 0) { result = REDUCE_BAD_FOLLOWER; break; }
        last = match_byte;
        if (match_byte == 0) {
            store_fast(o, ESCAPE_BYTE);
            continue;
        }
        int32_t length = match_byte & row.length_mask;
        if (length == row.length_mask) {
            if (in.end_of_data) { result = REDUCE_DATA_ENDED; break; }
            int32_t extra = read_byte_fast(s, in, last);
            if (extra < 0) { result = REDUCE_BAD_FOLLOWER; break; }
            last = extra;
            length += extra;
        }
        if (in.end_of_data) { result = REDUCE_DATA_ENDED; break; }
        int32_t low = read_byte_fast(s, in, last);
        if (low < 0) { result = REDUCE_BAD_FOLLOWER; break; }
        last = low;
        copy_fast(o, length + SHORTEST_COPY, copy_distance(row, match_byte, low));
    }

    output_count = o.count;
    s.last_byte = last;
    // Bits fetched ahead stay with this member; the next one resets the reader.
    bits.bit_buffer = uint32_t(in.buffer);
    bits.bit_count = in.count > 32 ? 32 : in.count;
    bits.end_of_data = in.end_of_data;
    return result;
}
