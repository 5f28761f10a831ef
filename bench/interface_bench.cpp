// The C interface's streaming path on the members of ../shared/bench/ (made
// by another compressor), against `ovrel -tq ARCHIVE MEMBER` on the same
// member: input handed over in 64 KiB pieces, output taken from 64 KiB of
// room and folded into the CRC, as a caller that reads a file and checks the
// member would. The target: the stream at least 90 % of the program's speed.
// Both report the member's uncompressed bytes per second of real time.
//   build/bench/ovrel_bench --benchmark_filter='Interface|OvrelTest'
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ovrel.h"
#include "support/run_program.h"
#include "support/local_members.h"

namespace {

constexpr size_t PIECE = 65536;

struct BenchMember {
    std::string archive;  // path
    LocalMember member;
};

void stream_member(benchmark::State& state, const BenchMember& b)
{
    const LocalMember& m = b.member;
    static uint8_t room[PIECE];
    for (auto _ : state) {
        ovrel_decoder* d = ovrel_decoder_new(m.method, m.flags, m.size);
        uint32_t crc = 0;
        ovrel_status s = OVREL_OK;
        for (size_t offset = 0; s == OVREL_OK;) {
            size_t piece = std::min(PIECE, m.data.size() - offset);
            const uint8_t* in = m.data.data() + offset;
            size_t in_left = piece;
            bool done = offset + piece == m.data.size();
            do {
                uint8_t* out = room;
                size_t out_left = sizeof room;
                s = ovrel_decode(d, &in, &in_left, done, &out, &out_left);
                crc = ovrel_crc32(crc, room, sizeof room - out_left);
            } while (s == OVREL_OK && (in_left > 0 || done));
            offset += piece - in_left;
        }
        ovrel_decoder_free(d);
        if (s != OVREL_END || crc != m.crc) state.SkipWithError("wrong output");
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.size));
}

void program_member(benchmark::State& state, const BenchMember& b)
{
    for (auto _ : state) {
        RunResult r = run_program(OVREL_BIN, {"-tq", b.archive, b.member.name});
        if (r.status != 0) state.SkipWithError("ovrel -tq failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.member.size));
}

std::vector<BenchMember>& bench_members()
{
    static std::vector<BenchMember> members;
    return members;
}

// Registered before main runs; without the folder there are no cases.
int register_members()
{
    std::vector<std::string> archives;
    if (DIR* d = opendir(BENCH_ARCHIVES_DIR)) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0) archives.push_back(name);
        }
        closedir(d);
    }
    std::sort(archives.begin(), archives.end());
    std::vector<BenchMember>& all = bench_members();
    for (const std::string& name : archives) {
        std::string path = std::string(BENCH_ARCHIVES_DIR) + "/" + name;
        for (LocalMember& m : local_members(read_file(path)))
            if (m.method >= 1 && m.method <= 6) all.push_back({path, std::move(m)});
    }
    for (const BenchMember& b : all) {
        std::string archive = b.archive.substr(b.archive.rfind('/') + 1);
        std::string label = archive + "/" + b.member.name;
        benchmark::RegisterBenchmark(("Interface64K/" + label).c_str(), stream_member, b)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("OvrelTest/" + label).c_str(), program_member, b)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return 0;
}

const int registered = register_members();

}  // namespace
