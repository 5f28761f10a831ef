#include <benchmark/benchmark.h>

#include "common/crc32.h"
#include "common/zip_records.h"
#include "extractor/decompress/decompressors.h"
#include "extractor/options.h"
#include "extractor/output_sink.h"
#include "harness/decode_harness.h"
#include "support/reduce_encoder.h"
#include "support/sample_bytes.h"

// The plain version beside the fast path in unreduce.cpp, for comparison.
int unreduce_member_plain();

namespace {

constexpr size_t MEMBER_SIZE = 16u << 20;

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

// Decodes one member in test mode, as "ovrel -t" does: the CRC is taken,
// nothing is written.
void unreduce_in_test_mode(benchmark::State& state, int (*decoder)())
{
    static uint8_t buffer[OUTPUT_SIZE + 1];
    int factor = int(state.range(0));
    const Sample& s = text_sample(factor);
    CompressedSource source(s.compressed);
    output_buffer = buffer;
    options = Options{};
    options.test = 1;
    local_header = LocalFileHeader{};
    local_header.method = uint16_t(factor + 1);
    expected_size = uint32_t(s.plain.size());
    uint32_t want = reference_crc32(s.plain);
    for (auto _ : state) {
        source.rewind();
        write_error_state = 0;
        reset_output_sink();
        decoder();
        drain_output();
        if (~running_crc != want || flushed_total != int64_t(s.plain.size())) state.SkipWithError("wrong output");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
    state.counters["ratio"] = double(s.compressed.size()) / double(s.plain.size());
}

void unreduce_text(benchmark::State& state) { unreduce_in_test_mode(state, unreduce_member); }
void unreduce_plain_text(benchmark::State& state) { unreduce_in_test_mode(state, unreduce_member_plain); }

}  // namespace

BENCHMARK(unreduce_text)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(unreduce_plain_text)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);
