#include <benchmark/benchmark.h>

#include <algorithm>

#include "extractor/running_crc.h"
#include "libovrel/unreduce.h"
#include "support/reduce_encoder.h"
#include "support/sample_bytes.h"
#include "support/zip_builder.h"

namespace {

constexpr size_t MEMBER_SIZE = 16u << 20;
constexpr size_t INPUT_PIECE = 16384;  // as the program takes its input
constexpr size_t OUTPUT_ROOM = 8192;   // as the program's output buffer

struct Sample {
    Bytes plain;
    Bytes compressed;
};

// Encoding 16 MiB takes a while, and the benchmark runs each function more
// than once: one sample per factor, made on first use.
const Sample& text_sample(int factor)
{
    static Sample samples[5];
    Sample& s = samples[factor];
    if (s.plain.empty()) {
        s.plain = sample_text(MEMBER_SIZE, 1);
        s.compressed = reduce_encode(s.plain, factor);
    }
    return s;
}

UnreduceDecoder& decoder()
{
    static UnreduceDecoder d;
    return d;
}

// Decodes one member as "ovrel -t" does: input in pieces, output into an
// 8192-byte buffer whose CRC is taken each time it fills.
void unreduce_text(benchmark::State& state)
{
    int factor = int(state.range(0));
    const Sample& s = text_sample(factor);
    static uint8_t room[OUTPUT_ROOM];
    uint32_t want = reference_crc32(s.plain);
    for (auto _ : state) {
        UnreduceDecoder& d = decoder();
        unreduce_start(d, factor, s.plain.size());
        running_crc = 0xFFFFFFFFu;
        size_t fed = 0;
        uint64_t out = 0;
        DecodeCall c{s.compressed.data(), 0, false, room, 0};
        DecodeResult result;
        do {
            if (c.in_left == 0 && !c.in_done) {
                size_t piece = std::min(INPUT_PIECE, s.compressed.size() - fed);
                c.in = s.compressed.data() + fed;
                c.in_left = piece;
                fed += piece;
                c.in_done = piece == 0;
            }
            c.out = room;
            c.out_left = OUTPUT_ROOM;
            result = unreduce_decode(d, c);
            size_t got = OUTPUT_ROOM - c.out_left;
            update_crc32(room, int64_t(got));
            out += got;
        } while (result == DECODE_OK);
        if (~running_crc != want || out != s.plain.size()) state.SkipWithError("wrong output");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
    state.counters["ratio"] = double(s.compressed.size()) / double(s.plain.size());
}

// The plain version, for comparison.
void unreduce_plain_text(benchmark::State& state)
{
    int factor = int(state.range(0));
    const Sample& s = text_sample(factor);
    static Bytes out(MEMBER_SIZE + REDUCE_LONGEST_STEP);
    for (auto _ : state) {
        PlainOutput o{out.data(), out.size(), 0};
        unreduce_plain(decoder(), factor, s.compressed.data(), s.compressed.size(), s.plain.size(), o);
        if (o.count != s.plain.size()) state.SkipWithError("wrong output");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
}

}  // namespace

BENCHMARK(unreduce_text)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(unreduce_plain_text)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);
