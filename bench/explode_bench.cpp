// Explode throughput for the four variants over 16 MiB of text-like data, in
// test mode (CRC taken, nothing written), the way member extraction runs it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "common/archive_input.h"
#include "common/crc32.h"
#include "common/zip_records.h"
#include "extractor/decompress/bit_input.h"
#include "extractor/decompress/decompressors.h"
#include "extractor/options.h"
#include "extractor/output_sink.h"
#include "support/implode_encoder.h"

namespace {

constexpr size_t MEMBER_SIZE = 16u << 20;

struct Prepared {
    Bytes plain;
    Bytes compressed;
    uint32_t crc = 0;
};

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

void run_member(benchmark::State& state, bool large_dictionary, bool literal_tree)
{
    const Prepared& p = prepared(large_dictionary, literal_tree);
    static uint8_t block[BLOCK_SIZE + CARRY_SIZE];
    static uint8_t out[OUTPUT_SIZE + 1];
    char name[] = "/tmp/explode_bench_XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    write_file(name, p.compressed);
    snprintf(archive_name, sizeof archive_name, "%s", name);
    input.block = block;
    output_buffer = out;
    offset_bias = 0;
    options = Options{};
    options.test = true;
    int opened = open_archive();
    unlink(name);  // the open handle keeps the data until the archive is closed
    if (opened != 0) {
        state.SkipWithError("cannot open the compressed data");
        return;
    }
    uint16_t flags = uint16_t((large_dictionary ? 2 : 0) | (literal_tree ? 4 : 0));
    for (auto _ : state) {
        local_header = LocalFileHeader{};
        local_header.method = 6;
        local_header.flags = flags;
        compressed_left = int64_t(p.compressed.size());
        expected_size = uint32_t(p.plain.size());
        input.block_offset = -BLOCK_SIZE;
        input.next_byte = 0;
        input.avail = 0;
        lseek(input.handle, 0, SEEK_SET);
        write_error_state = 0;
        reset_bit_input();
        reset_output_sink();
        explode_member();
        drain_output();
        benchmark::DoNotOptimize(running_crc);
    }
    if (~running_crc != p.crc || flushed_total != int64_t(p.plain.size())) state.SkipWithError("wrong output");
    close_archive();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.plain.size()));
    state.counters["ratio"] = double(p.compressed.size()) / double(p.plain.size());
}

void BM_Explode4kTwoTrees(benchmark::State& s) { run_member(s, false, false); }
void BM_Explode8kTwoTrees(benchmark::State& s) { run_member(s, true, false); }
void BM_Explode4kThreeTrees(benchmark::State& s) { run_member(s, false, true); }
void BM_Explode8kThreeTrees(benchmark::State& s) { run_member(s, true, true); }

}  // namespace

BENCHMARK(BM_Explode4kTwoTrees)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Explode8kTwoTrees)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Explode4kThreeTrees)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Explode8kThreeTrees)->Unit(benchmark::kMillisecond);
