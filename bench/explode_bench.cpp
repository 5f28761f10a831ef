// Explode throughput for the four variants over 16 MiB of text-like data:
// the decoder fed as the program feeds it (16 KiB pieces of input, 8192 bytes
// of room), and as the library's users would (64 KiB pieces, 64 KiB room).
#include <benchmark/benchmark.h>

#include <vector>

#include "libovrel/explode.h"
#include "support/implode_encoder.h"

namespace {

constexpr size_t MEMBER_SIZE = 16u << 20;

struct Prepared {
    Bytes plain;
    Bytes compressed;
    uint32_t crc = 0;
};

// Returns the sample for one variant, encoding it on first request; a non-empty plain marks a
// filled slot. The two choices form the index: large dictionary alone gives 1, literal tree alone
// 2, both 3.
const Prepared& prepared(bool large_dictionary, bool literal_tree)
{
    static Prepared cache[4];
    Prepared& p = cache[(large_dictionary ? 1 : 0) + (literal_tree ? 2 : 0)];
    if (!p.plain.empty()) return p;
    ImplodeOptions o;
    o.large_dictionary = large_dictionary;
    o.literal_tree = literal_tree;
    p.plain = implode_sample_text(MEMBER_SIZE, 2024);
    p.compressed = implode(p.plain, o);
    p.crc = reference_crc32(p.plain);
    return p;
}

// Shared by all the runs, so each iteration has to begin with explode_start.
ExplodeDecoder decoder;

void run_member(benchmark::State& state, bool large_dictionary, bool literal_tree)
{
    const Prepared& p = prepared(large_dictionary, literal_tree);
    const size_t piece = size_t(state.range(0)), room = size_t(state.range(1));
    // These flags must describe the same variant that prepared() encoded, or the decoder would
    // misread the stream.
    unsigned flags = (large_dictionary ? IMPLODE_8K_DICTIONARY : 0) | (literal_tree ? IMPLODE_THREE_TREES : 0);
    std::vector<uint8_t> out(room);
    uint64_t total = 0;
    uint8_t last = 0;
    for (auto _ : state) {
        explode_start(decoder, flags, p.plain.size());
        size_t fed = 0;
        total = 0;
        for (;;) {
            // The last piece is whatever remains, and the call below marks it as the end of the
            // input.
            size_t n = p.compressed.size() - fed < piece ? p.compressed.size() - fed : piece;
            DecodeCall c{p.compressed.data() + fed, n, fed + n == p.compressed.size(), out.data(), room};
            DecodeResult result = explode_decode(decoder, c);
            // Only consumed bytes count, so unread input is offered again: with n 16384 and
            // in_left 100, fed grows by 16284.
            fed += n - c.in_left;
            total += room - c.out_left;
            // The next call overwrites out, so the newest byte is saved here; a call that produces
            // nothing keeps the earlier one.
            if (c.out_left < room) last = out[room - c.out_left - 1];
            // Leaves on the normal end and on errors alike; the check after the timed loop tells
            // them apart by length and last byte.
            if (result != DECODE_OK) break;
        }
        benchmark::DoNotOptimize(last);
    }
    if (total != p.plain.size() || last != p.plain.back()) state.SkipWithError("wrong output");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.plain.size()));
    // Compressed size over plain size, so a smaller number means tighter compression.
    state.counters["ratio"] = double(p.compressed.size()) / double(p.plain.size());
}

void BM_Explode4kTwoTrees(benchmark::State& s) { run_member(s, false, false); }
void BM_Explode8kTwoTrees(benchmark::State& s) { run_member(s, true, false); }
void BM_Explode4kThreeTrees(benchmark::State& s) { run_member(s, false, true); }
void BM_Explode8kThreeTrees(benchmark::State& s) { run_member(s, true, true); }

}  // namespace

// Arguments: input piece, output room.
BENCHMARK(BM_Explode4kTwoTrees)->Args({16384, 8192})->Args({65536, 65536})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Explode8kTwoTrees)->Args({16384, 8192})->Args({65536, 65536})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Explode4kThreeTrees)->Args({16384, 8192})->Args({65536, 65536})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Explode8kThreeTrees)->Args({16384, 8192})->Args({65536, 65536})->Unit(benchmark::kMillisecond);
