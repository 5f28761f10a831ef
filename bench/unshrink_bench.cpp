#include <benchmark/benchmark.h>

#include "common/crc32.h"
#include "extractor/decompress/decompressors.h"
#include "extractor/options.h"
#include "extractor/output_sink.h"
#include "harness/decode_harness.h"
#include "support/sample_bytes.h"
#include "support/shrink_encoder.h"

namespace {

// Decodes one member in test mode, as "ovrel -t" does: the CRC is taken,
// nothing is written.
void unshrink_in_test_mode(benchmark::State& state, const Bytes& plain)
{
    static uint8_t buffer[OUTPUT_SIZE + 1];
    ShrinkStats stats;
    CompressedSource source(shrink_bytes(plain, {}, &stats));
    output_buffer = buffer;
    options = Options{};
    options.test = 1;
    uint32_t want = reference_crc32(plain);
    for (auto _ : state) {
        source.rewind();
        write_error_state = 0;
        reset_output_sink();
        unshrink_member();
        drain_output();
        if (~running_crc != want || flushed_total != int64_t(plain.size())) state.SkipWithError("wrong output");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
    state.counters["ratio"] = double(source.size) / double(plain.size());
    state.counters["clears"] = stats.clears;
    state.counters["codes"] = double(stats.codes);
}

void unshrink_text(benchmark::State& state) { unshrink_in_test_mode(state, sample_text(16u << 20, 1)); }
void unshrink_random(benchmark::State& state) { unshrink_in_test_mode(state, sample_random(16u << 20, 2)); }

}  // namespace

BENCHMARK(unshrink_text)->Unit(benchmark::kMillisecond);
BENCHMARK(unshrink_random)->Unit(benchmark::kMillisecond);
