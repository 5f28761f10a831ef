// Writes the archives that bench/run_bench.sh times the built programs on:
//   stored_256m.zip, stored_128m.zip   one stored member of random bytes
//   small.zip                          one stored member of 100 bytes
//   shrink_16m.zip, shrink_8m.zip      method 1
//   reduce<f>_16m.zip, reduce<f>_8m.zip  methods 2 to 5 (factor f = 1 to 4)
//   implode_<variant>_16m.zip, _8m.zip  method 6, each of the four variants
//   prose_<method>_16m.zip            16 MiB of ordinary text (it compresses to
//                                      about half): shrink, reduce1-4, implode_<variant>
//   many_60000.zip, many_30000.zip     that many stored members of 10 bytes
// Usage: make_bench_archives DIR [which...]; with no "which", every archive.
// A "which" is a name prefix ("stored", "shrink", "reduce", "implode", "many", "small").
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/implode_encoder.h"
#include "support/reduce_encoder.h"
#include "support/sample_bytes.h"
#include "support/shrink_encoder.h"
#include "support/zip_builder.h"

namespace {

constexpr size_t MIB = size_t(1) << 20;

// main fills both from the command line before the first generator runs; save and is_wanted read
// them.
std::string out_dir;
std::vector<std::string> wanted;

// An empty list selects everything. Otherwise the name must begin with one of the words:
// "implode_4k2" selects implode_4k2_16m.zip and implode_4k2_8m.zip, but not
// prose_implode_4k2_16m.zip, which begins differently.
bool is_wanted(const std::string& name)
{
    if (wanted.empty()) return true;
    for (const std::string& w : wanted)
        if (name.compare(0, w.size(), w) == 0) return true;
    return false;
}

void save(const std::string& name, const ZipArchive& archive)
{
    std::string path = out_dir + "/" + name;
    write_file(path, archive.build());
    printf("%s\n", path.c_str());
    // Without the flush, a path written to a pipe could stay in the buffer until much later.
    fflush(stdout);
}

// Takes both byte buffers by value so that callers can move them in, which avoids another copy of
// up to 256 MiB each.
ZipEntry member(const std::string& name, Bytes plain, Bytes data, uint16_t method, uint16_t flags = 0)
{
    ZipEntry e;
    e.name = name;
    e.plain = std::move(plain);
    e.data = std::move(data);
    e.method = method;
    e.flags = flags;
    // The ZIP header counts this version in tenths: 1.0 is enough for a stored member, and the
    // compressed ones here ask for 2.0.
    e.needed_version = method == 0 ? 10 : 20;
    return e;
}

void one_member(const std::string& name, ZipEntry entry)
{
    ZipArchive a;
    a.entries.push_back(std::move(entry));
    save(name, a);
}

void stored(size_t size, const std::string& name)
{
    // Tested before any bytes are made, here and in the other generators, so an archive that
    // wasn't asked for costs no generating or encoding time.
    if (!is_wanted(name)) return;
    Bytes plain = sample_random(size, 7);
    // A stored member's data is its plain content, so the entry holds the same bytes twice: 512
    // MiB for the largest archive.
    Bytes data = plain;
    one_member(name, member("stored.bin", std::move(plain), std::move(data), 0));
}

void shrunk(size_t size, const std::string& name, bool prose = false)
{
    if (!is_wanted(name)) return;
    Bytes plain = prose ? sample_prose(size, 1) : sample_text(size, 1);
    Bytes data = shrink_bytes(plain);
    one_member(name, member("shrunk.txt", std::move(plain), std::move(data), 1));
}

void reduced(size_t size, int factor, const std::string& name, bool prose = false)
{
    if (!is_wanted(name)) return;
    Bytes plain = prose ? sample_prose(size, 1) : sample_text(size, 1);
    Bytes data = reduce_encode(plain, factor);
    // Factors 1 to 4 map to methods 2 to 5, so the method is always one above the factor.
    one_member(name, member("reduced.txt", std::move(plain), std::move(data), uint16_t(1 + factor)));
}

void imploded(size_t size, bool large_dictionary, bool literal_tree, const std::string& name, bool prose = false)
{
    if (!is_wanted(name)) return;
    ImplodeOptions o;
    o.large_dictionary = large_dictionary;
    o.literal_tree = literal_tree;
    Bytes plain = prose ? sample_prose(size, 2024) : implode_sample_text(size, 2024);
    Bytes data = implode(plain, o);
    // Taken from the same options as the encoding, because a decoder learns the dictionary size
    // and the number of trees from the member's flags alone.
    uint16_t flags = implode_flags(o);
    one_member(name, member("imploded.txt", std::move(plain), std::move(data), 6, flags));
}

void many(int count, const std::string& name)
{
    if (!is_wanted(name)) return;
    ZipArchive a;
    a.entries.reserve(size_t(count));
    for (int i = 0; i < count; i++) {
        char path[64];
        // Puts 1000 members in each folder: number 12345 becomes dir012/member012345.txt.
        snprintf(path, sizeof path, "dir%03d/member%06d.txt", i / 1000, i);
        char text[16];
        // Nine digits and a newline give every member exactly 10 bytes, which fit in the buffer
        // with the terminator.
        snprintf(text, sizeof text, "%09d\n", i);
        a.entries.push_back(stored_entry(path, text));
    }
    save(name, a);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: make_bench_archives DIR [which...]\n");
        return 2;
    }
    out_dir = argv[1];
    for (int i = 2; i < argc; i++) wanted.push_back(argv[i]);

    stored(256 * MIB, "stored_256m.zip");
    stored(128 * MIB, "stored_128m.zip");
    // one_member doesn't look at the wanted list, so the test is made here.
    if (is_wanted("small.zip")) one_member("small.zip", stored_entry("small.txt", std::string(100, 'x')));
    shrunk(16 * MIB, "shrink_16m.zip");
    shrunk(8 * MIB, "shrink_8m.zip");
    for (int f = 1; f <= 4; f++) {
        reduced(16 * MIB, f, "reduce" + std::to_string(f) + "_16m.zip");
        reduced(8 * MIB, f, "reduce" + std::to_string(f) + "_8m.zip");
    }
    const char* variants[4] = {"4k2", "4k3", "8k2", "8k3"};  // window, trees
    for (int v = 0; v < 4; v++) {
        // Has to agree with the order of the labels above: v = 2 gives a large dictionary without
        // a literal tree, which is "8k2".
        bool large = v >= 2, literal = v % 2 == 1;
        imploded(16 * MIB, large, literal, std::string("implode_") + variants[v] + "_16m.zip");
        imploded(8 * MIB, large, literal, std::string("implode_") + variants[v] + "_8m.zip");
    }
    shrunk(16 * MIB, "prose_shrink_16m.zip", true);
    for (int f = 1; f <= 4; f++) reduced(16 * MIB, f, "prose_reduce" + std::to_string(f) + "_16m.zip", true);
    for (int v = 0; v < 4; v++)
        imploded(16 * MIB, v >= 2, v % 2 == 1, std::string("prose_implode_") + variants[v] + "_16m.zip", true);
    many(60000, "many_60000.zip");
    many(30000, "many_30000.zip");
    return 0;
}
