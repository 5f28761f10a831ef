// The native side of scripts/bench.mjs: decodes one member's compressed
// bytes with the C library into a new buffer, fed in 64 KiB pieces like the
// package feeds the WebAssembly module, and prints the best time of the
// rounds in nanoseconds.
//   native_decode METHOD FLAGS SIZE FILE ROUNDS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "libovrel/include/ovrel.h"

// Into a new buffer, as the package's decode returns a new array. The C
// allocator hands the freed buffer's pages back on the next round, while
// the engine frees the package's arrays in batches at a collection and its
// new arrays often start on fresh pages: the share this costs the package
// changes from run to run.
static bool decode_once(unsigned method, unsigned flags, const std::vector<uint8_t>& in, uint64_t size)
{
    std::vector<uint8_t> out(size);
    constexpr size_t PIECE = 64 * 1024;
    ovrel_decoder* d = ovrel_decoder_new(method, flags, size);
    if (!d) return false;
    size_t given = 0;
    size_t made = 0;
    ovrel_status status = OVREL_OK;
    // With in_done set the decoder ends or reports the cut, as the library
    // promises that every such call moves on; until then each call has a new
    // piece or new room.
    while (status == OVREL_OK) {
        size_t piece = in.size() - given < PIECE ? in.size() - given : PIECE;
        const uint8_t* p = in.data() + given;
        size_t left = piece;
        int done = given + piece == in.size();
        uint8_t* o = out.data() + made;
        size_t room = out.size() - made < PIECE ? out.size() - made : PIECE;
        size_t before = room;
        status = ovrel_decode(d, &p, &left, done, &o, &room);
        made += before - room;
        given += piece - left;
    }
    ovrel_decoder_free(d);
    return status == OVREL_END && made == size;
}

int main(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: native_decode METHOD FLAGS SIZE FILE ROUNDS\n");
        return 2;
    }
    unsigned method = unsigned(strtoul(argv[1], nullptr, 0));
    unsigned flags = unsigned(strtoul(argv[2], nullptr, 0));
    uint64_t size = strtoull(argv[3], nullptr, 0);
    int rounds = atoi(argv[5]);
    FILE* f = fopen(argv[4], "rb");
    if (!f) return 2;
    std::vector<uint8_t> in;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) in.insert(in.end(), buffer, buffer + n);
    fclose(f);
    long long best = -1;
    for (int r = 0; r < rounds; r++) {
        auto start = std::chrono::steady_clock::now();
        if (!decode_once(method, flags, in, size)) {
            fprintf(stderr, "native_decode: the member did not decode\n");
            return 1;
        }
        long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        if (best < 0 || ns < best) best = ns;
    }
    printf("%lld\n", best);
    return 0;
}
