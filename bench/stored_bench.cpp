#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "common/archive_input.h"
#include "extractor/running_crc.h"
#include "extractor/options.h"
#include "extractor/output_sink.h"
#include "harness/decode_harness.h"
#include "support/sample_bytes.h"

namespace {

// The stored copy of a member in test mode: each byte from the archive input
// into the sink, the CRC over every block.
void stored_copy_in_test_mode(benchmark::State& state)
{
    static uint8_t buffer[OUTPUT_SIZE + 1];
    Bytes plain = sample_random(16u << 20, 3);
    CompressedSource source(plain);
    output_buffer = buffer;
    options = Options{};
    options.test = 1;
    for (auto _ : state) {
        source.rewind();
        write_error_state = 0;
        reset_output_sink();
        uint16_t byte;
        while (write_error_state == 0 && next_compressed_byte(&byte) == 8) put_output_byte(uint8_t(byte));
        drain_output();
        benchmark::DoNotOptimize(running_crc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}

// The same through the stored copy's fast path: large reads past the input
// block, the CRC over each stretch.
void stored_copy_fast_in_test_mode(benchmark::State& state)
{
    static uint8_t buffer[OUTPUT_SIZE + 1];
    Bytes plain = sample_random(16u << 20, 3);
    CompressedSource source(plain);
    output_buffer = buffer;
    options = Options{};
    options.test = 1;
    for (auto _ : state) {
        source.rewind();
        write_error_state = 0;
        reset_output_sink();
        copy_stored_member();
        drain_output();
        benchmark::DoNotOptimize(running_crc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}

// Extraction of the same member into a file, rewritten from its start each time.
void stored_copy_fast_to_file(benchmark::State& state)
{
    static uint8_t buffer[OUTPUT_SIZE + 1];
    Bytes plain = sample_random(16u << 20, 3);
    CompressedSource source(plain);
    TempDir dir;
    std::string path = dir.file("out.bin");
    output_buffer = buffer;
    options = Options{};
    output_handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (auto _ : state) {
        source.rewind();
        lseek(output_handle, 0, SEEK_SET);
        write_error_state = 0;
        reset_output_sink();
        copy_stored_member();
        drain_output();
        benchmark::DoNotOptimize(running_crc);
    }
    close(output_handle);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}

}  // namespace

BENCHMARK(stored_copy_in_test_mode)->Unit(benchmark::kMillisecond);
BENCHMARK(stored_copy_fast_in_test_mode)->Unit(benchmark::kMillisecond);
BENCHMARK(stored_copy_fast_to_file)->Unit(benchmark::kMillisecond);
