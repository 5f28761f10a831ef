#include <benchmark/benchmark.h>

#include <vector>

#include "libovrel/crc32.h"
#include "libovrel/unshrink.h"
#include "support/sample_bytes.h"
#include "support/shrink_encoder.h"

namespace {

struct Sample {
    Bytes plain;
    Bytes compressed;
    ShrinkStats stats;
};

// Encoding 16 MiB takes a while: each sample once, on first use.
const Sample& sample(bool text)
{
    static Sample samples[2];
    Sample& s = samples[text];
    if (s.plain.empty()) {
        s.plain = text ? sample_text(16u << 20, 1) : sample_random(16u << 20, 2);
        s.compressed = shrink_bytes(s.plain, {}, &s.stats);
    }
    return s;
}

// Decodes one member the way the program tests it: input in 16 KiB pieces,
// output into an 8192-byte buffer whose CRC is taken whenever it is full; or,
// as a library caller might, in 64 KiB pieces into 64 KiB of room.
void unshrink_member(benchmark::State& state, bool text, size_t piece, size_t room)
{
    const Sample& s = sample(text);
    static UnshrinkDecoder d;
    std::vector<uint8_t> out(room);
    uint32_t want = reference_crc32(s.plain);
    for (auto _ : state) {
        unshrink_start(d, NO_OUTPUT_LIMIT);
        uint32_t crc = 0xFFFFFFFF;
        uint64_t total = 0;
        size_t fed = 0;
        DecodeCall c{s.compressed.data(), 0, false, nullptr, 0};
        for (;;) {
            if (c.in_left == 0 && !c.in_done) {
                size_t n = s.compressed.size() - fed < piece ? s.compressed.size() - fed : piece;
                c.in = s.compressed.data() + fed;
                c.in_left = n;
                c.in_done = n == 0;
                fed += n;
            }
            c.out = out.data();
            c.out_left = room;
            DecodeResult result = unshrink_decode(d, c);
            size_t made = room - c.out_left;
            crc = crc32_update_fast(crc, out.data(), made);
            total += made;
            if (result != DECODE_OK) break;
        }
        if (~crc != want || total != s.plain.size()) state.SkipWithError("wrong output");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
    state.counters["ratio"] = double(s.compressed.size()) / double(s.plain.size());
    state.counters["clears"] = s.stats.clears;
    state.counters["codes"] = double(s.stats.codes);
}

void unshrink_text(benchmark::State& state) { unshrink_member(state, true, 16384, 8192); }
void unshrink_random(benchmark::State& state) { unshrink_member(state, false, 16384, 8192); }
void unshrink_text_large_pieces(benchmark::State& state) { unshrink_member(state, true, 65536, 65536); }

}  // namespace

BENCHMARK(unshrink_text)->Unit(benchmark::kMillisecond);
BENCHMARK(unshrink_random)->Unit(benchmark::kMillisecond);
BENCHMARK(unshrink_text_large_pieces)->Unit(benchmark::kMillisecond);
