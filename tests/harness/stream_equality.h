// The decoders' streaming paths against their plain paths: whatever pieces
// a caller hands its input over in and whatever room it gives, the streamed
// decode gives the plain path's bytes and result, and keeps the decoders'
// promises on every call. One table of splits serves the three decoders;
// each decoder is described by a small record of its calls (UnshrinkCalls,
// UnreduceCalls, ExplodeCalls).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "libovrel/cpu_features.h"
#include "libovrel/explode.h"
#include "libovrel/unreduce.h"
#include "libovrel/unshrink.h"
#include "support/zip_builder.h"

// The sizes of a call's input piece or room: `least` to `most`, those up to
// `often_most` twice as often as larger ones; now and then none at all.
struct SizeRule {
    size_t least;
    size_t most;              // EVERYTHING: all the input left, or room for all the output
    size_t often_most = 0;    // 0: every size as often
    unsigned none_one_in = 0;  // one call in this many gets 0 bytes; 0: never
};
constexpr size_t EVERYTHING = SIZE_MAX;

// How a caller hands over input and room, call by call.
struct StreamSplit {
    const char* name;
    SizeRule piece;  // input per call
    SizeRule room;   // output room per call
    // The input's end is now and then said only in an empty call after the
    // last piece.
    bool end_apart = false;
    // Input handed back (the room was full) is cut into new pieces from where
    // the decoder stopped, rather than given again as it came back.
    bool cut_again = false;
    bool scratch = false;  // the room past the output is the caller's scratch
};

// Every split, and those of the given names (a name not in the table fails
// the test that asks for it).
const std::vector<StreamSplit>& all_stream_splits();
std::vector<StreamSplit> stream_splits(std::initializer_list<const char*> names);

// A split of a few bytes of room per call, skipped for outputs above
// SLOW_SPLIT_OUTPUT (slow, and no different there from the others).
bool split_is_slow(const StreamSplit& split);
constexpr size_t SLOW_SPLIT_OUTPUT = 4u << 20;

size_t draw_size(const SizeRule& rule, std::mt19937& rng);

// What a decoder gave: every byte, its result, and the input it left unused
// (for the plain path, as bit_reader_unused counts it).
struct StreamOutcome {
    Bytes output;
    DecodeResult result = DECODE_OK;
    size_t unused = 0;
};

// Where two outputs first differ, or the shorter one's size.
size_t first_difference(const Bytes& a, const Bytes& b);

// --- The three decoders --------------------------------------------------
// Setting: what the decoder needs beside its limit. Longest step: the output
// one step may add past the limit. Ways: variants of the streamed decoder
// that must all agree with the plain path.

struct UnshrinkCalls {
    using Decoder = UnshrinkDecoder;
    struct Setting {};
    static constexpr size_t LONGEST_STEP = UNSHRINK_MAX_STRING;
    static Decoder& decoder()
    {
        static Decoder d;  // large: not on the stack
        return d;
    }
    static DecodeResult plain(Decoder& d, Setting, const Bytes& in, uint64_t limit, PlainOutput& out)
    {
        return unshrink_plain(d, in.data(), in.size(), limit, out);
    }
    static int ways(Setting) { return 1; }
    static const char* way_name(int) { return ""; }
    static void start(Decoder& d, Setting, uint64_t limit, int) { unshrink_start(d, limit); }
    static DecodeResult decode(Decoder& d, DecodeCall& c) { return unshrink_decode(d, c); }
};

struct UnreduceCalls {
    using Decoder = UnreduceDecoder;
    using Setting = int;  // the factor, 1 to 4
    static constexpr size_t LONGEST_STEP = REDUCE_LONGEST_STEP;
    static Decoder& decoder()
    {
        static Decoder d;
        return d;
    }
    static DecodeResult plain(Decoder& d, Setting factor, const Bytes& in, uint64_t limit, PlainOutput& out)
    {
        return unreduce_plain(d, factor, in.data(), in.size(), limit, out);
    }
    static int ways(Setting) { return 1; }
    static const char* way_name(int) { return ""; }
    static void start(Decoder& d, Setting factor, uint64_t limit, int) { unreduce_start(d, factor, limit); }
    static DecodeResult decode(Decoder& d, DecodeCall& c) { return unreduce_decode(d, c); }
};

// The two-tree variants go both ways where the literals can be gathered (the
// processor's instruction where it is fast, or the portable gather_bits of a
// build without it): gathered, and one by one as elsewhere.
struct ExplodeCalls {
    using Decoder = ExplodeDecoder;
    using Setting = unsigned;  // the member's general-purpose flags
    static constexpr size_t LONGEST_STEP = 321;  // the longest copy
    static Decoder& decoder()
    {
        static Decoder d;
        return d;
    }
    static DecodeResult plain(Decoder& d, Setting flags, const Bytes& in, uint64_t limit, PlainOutput& out)
    {
        return explode_plain(d, flags, in.data(), in.size(), limit, out);
    }
    static bool gathers(Setting flags)
    {
        return (cpu_has(CPU_FAST_BIT_GATHER) || GATHER_BITS_PORTABLE) && !(flags & IMPLODE_THREE_TREES);
    }
    static int ways(Setting flags) { return gathers(flags) ? 2 : 1; }
    static const char* way_name(int way) { return way == 1 ? ", literals one by one" : ""; }
    static void start(Decoder& d, Setting flags, uint64_t limit, int way)
    {
        explode_start(d, flags, limit);
        if (gathers(flags)) d.gather_literals = way == 0;
    }
    static DecodeResult decode(Decoder& d, DecodeCall& c) { return explode_decode(d, c); }
};

// --- The drivers ------------------------------------------------------------

// Room for the plain path's output in one pass, when the limit bounds it.
constexpr uint64_t LARGEST_BOUNDED_OUTPUT = 16u << 20;

// The plain path over the whole input.
template <class Calls>
StreamOutcome plain_decode(const typename Calls::Setting& setting, const Bytes& in, uint64_t limit)
{
    typename Calls::Decoder& d = Calls::decoder();
    StreamOutcome o;
    uint64_t capacity;
    if (limit <= LARGEST_BOUNDED_OUTPUT) {
        capacity = limit + Calls::LONGEST_STEP;
    } else {
        // Once to learn the size (the bytes it reads back are zeros, which
        // change no count), once to keep the bytes.
        PlainOutput count{nullptr, 0, 0};
        Calls::plain(d, setting, in, limit, count);
        capacity = count.count;
    }
    o.output.resize(size_t(capacity));
    PlainOutput out{o.output.data(), o.output.size(), 0};
    o.result = Calls::plain(d, setting, in, limit, out);
    EXPECT_LE(out.count, capacity) << "more output than the longest step past the limit";
    o.output.resize(size_t(std::min<uint64_t>(out.count, capacity)));
    o.unused = bit_reader_unused(d.bits);
    return o;
}

// The streamed decoder as a caller drives it in the given split, into one
// buffer with room for the `expected` output (by default the limit's, up to
// LARGEST_BOUNDED_OUTPUT) and a step more; a scratch room reaches well past
// it, as the program's stage does. Checks on every call that a decoder that
// asks for more has used up its input or filled its room, and after the end
// that it stays ended and takes nothing.
constexpr size_t UNKNOWN_OUTPUT = SIZE_MAX;

template <class Calls>
StreamOutcome stream_decode(const typename Calls::Setting& setting, const Bytes& in, uint64_t limit,
                            const StreamSplit& split, uint32_t seed = 1, int way = 0,
                            size_t expected = UNKNOWN_OUTPUT)
{
    typename Calls::Decoder& d = Calls::decoder();
    std::mt19937 rng(seed);
    StreamOutcome o;
    if (expected == UNKNOWN_OUTPUT) expected = size_t(std::min(limit, LARGEST_BOUNDED_OUTPUT));
    size_t room_size = expected + Calls::LONGEST_STEP + 1 + (split.scratch ? 100000 : 0);
    Bytes room(room_size);
    size_t stored = 0;
    size_t fed = 0;  // input handed over so far, the current piece included
    Calls::start(d, setting, limit, way);
    DecodeCall c{in.data(), 0, false, nullptr, 0, split.scratch};
    const size_t most_calls = 8 * (in.size() + room_size) + 10000;
    for (size_t calls = 0;; calls++) {
        if (calls > most_calls) {
            ADD_FAILURE() << "the decoder does not end";
            break;
        }
        if (split.cut_again) {
            fed -= c.in_left;  // what was handed back is cut anew
            c.in_left = 0;
            c.in_done = false;
        }
        if (c.in_left == 0 && !c.in_done) {
            size_t piece = std::min(draw_size(split.piece, rng), in.size() - fed);
            c.in = in.data() + fed;
            c.in_left = piece;
            fed += piece;
            c.in_done = fed == in.size() && (!split.end_apart || piece == 0 || rng() % 2);
        }
        size_t space = std::min(draw_size(split.room, rng), room_size - stored);
        c.out = room.data() + stored;
        c.out_left = space;
        DecodeResult result = Calls::decode(d, c);
        stored += space - c.out_left;
        if (result != DECODE_OK) {
            o.result = result;
            o.unused = c.in_left + (in.size() - fed);
            // Once ended, a call answers the same and takes nothing.
            uint8_t spare[64];
            DecodeCall again{in.data(), in.size(), true, spare, sizeof spare, false};
            EXPECT_EQ(Calls::decode(d, again), result) << "a second call after the end";
            EXPECT_EQ(again.in_left, in.size()) << "input used after the end";
            EXPECT_EQ(again.out_left, sizeof spare) << "output after the end";
            break;
        }
        if (c.out_left > 0 && (c.in_left > 0 || c.in_done)) {
            ADD_FAILURE() << "asked for more with input and room at hand, call " << calls;
            break;
        }
        if (stored == room_size) {
            ADD_FAILURE() << "more output than " << room_size << " bytes";
            break;
        }
    }
    o.output.assign(room.begin(), room.begin() + long(stored));
    return o;
}

// The plain path, and the streamed decoder in each split and each of its
// ways: the same bytes and the same result, and where all the input comes at
// once, the same input left unused. Returns the plain path's outcome.
template <class Calls>
StreamOutcome expect_streams_agree(const typename Calls::Setting& setting, const Bytes& in, uint64_t limit,
                                   const std::vector<StreamSplit>& splits = all_stream_splits(), uint32_t seed = 1)
{
    StreamOutcome want = plain_decode<Calls>(setting, in, limit);
    uint32_t row = 0;
    for (const StreamSplit& split : splits) {
        row++;
        if (split_is_slow(split) && want.output.size() > SLOW_SPLIT_OUTPUT) continue;
        for (int way = 0; way < Calls::ways(setting); way++) {
            SCOPED_TRACE(std::string("split ") + split.name + Calls::way_name(way));
            StreamOutcome got =
                stream_decode<Calls>(setting, in, limit, split, seed * 1000 + row, way, want.output.size());
            EXPECT_EQ(got.result, want.result);
            EXPECT_EQ(got.output.size(), want.output.size());
            EXPECT_TRUE(got.output == want.output)
                << "the streamed output differs from the plain path's at byte "
                << first_difference(got.output, want.output);
            if (split.piece.most == EVERYTHING) {
                EXPECT_EQ(got.unused, want.unused) << "input left unused";
            }
        }
    }
    return want;
}
