/*
 * Times the CRC-32 forms over one shared 16 MiB buffer, so that their rates can be compared
 * directly. Each iteration starts the register at 0xFFFFFFFF and passes the result to
 * DoNotOptimize, which keeps the compiler from dropping the fold. The block-wise run goes through
 * the global running_crc, while the others carry the register as a value.
 */
#include <benchmark/benchmark.h>

#include "extractor/running_crc.h"
#include "support/sample_bytes.h"

namespace {

const Bytes& sixteen_mib()
{
    // Built on the first call, which each benchmark makes before its timed loop, so filling the
    // buffer is not measured.
    static const Bytes data = sample_random(16u << 20, 1);
    return data;
}

// The way the sink calls it: one 8192-byte block at a time.
void crc32_fast_in_blocks(benchmark::State& state)
{
    const Bytes& data = sixteen_mib();
    for (auto _ : state) {
        running_crc = 0xFFFFFFFFu;
        // 16777216 / 8192 gives 2048 calls with no remainder, so the fixed length never reaches
        // past the end.
        for (size_t at = 0; at < data.size(); at += 8192) update_crc32(data.data() + at, 8192);
        benchmark::DoNotOptimize(running_crc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void crc32_fast_whole(benchmark::State& state)
{
    const Bytes& data = sixteen_mib();
    for (auto _ : state) benchmark::DoNotOptimize(crc32_update_fast(0xFFFFFFFFu, data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// The form where there is no carry-less multiply, as the WebAssembly
// module's callers use it: 64 KiB at a time.
void crc32_portable_in_pieces(benchmark::State& state)
{
    const Bytes& data = sixteen_mib();
    for (auto _ : state) {
        uint32_t crc = 0xFFFFFFFFu;
        // The returned register feeds the next of the 256 calls; 65536 also divides the buffer
        // evenly.
        for (size_t at = 0; at < data.size(); at += 65536) crc = crc32_update_portable(crc, data.data() + at, 65536);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void crc32_slice16(benchmark::State& state)
{
    const Bytes& data = sixteen_mib();
    for (auto _ : state) benchmark::DoNotOptimize(crc32_update_slice(0xFFFFFFFFu, data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void crc32_table(benchmark::State& state)
{
    const Bytes& data = sixteen_mib();
    for (auto _ : state) benchmark::DoNotOptimize(crc32_update_table(0xFFFFFFFFu, data.data(), data.size()));
    // Both factors are widened first: 256 iterations of 16 MiB already make 2^32 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

}  // namespace

BENCHMARK(crc32_fast_in_blocks)->Unit(benchmark::kMillisecond);
BENCHMARK(crc32_fast_whole)->Unit(benchmark::kMillisecond);
BENCHMARK(crc32_portable_in_pieces)->Unit(benchmark::kMillisecond);
BENCHMARK(crc32_slice16)->Unit(benchmark::kMillisecond);
BENCHMARK(crc32_table)->Unit(benchmark::kMillisecond);
