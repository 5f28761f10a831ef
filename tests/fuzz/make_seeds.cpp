// Writes the seed corpora of the fuzz targets with the tests' own archive
// builder and encoders: small archives of every method and of the defects
// the readers must survive, raw compressed data for each decompressor, and
// (name, pattern) pairs for the matcher.
//   make_seeds <folder>   creates <folder>/archive, /unshrink, /unreduce,
//                         /explode, /interface and /wildcard
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/implode_encoder.h"
#include "support/reduce_encoder.h"
#include "support/sample_bytes.h"
#include "support/shrink_encoder.h"
#include "support/zip_builder.h"

// Must be set before the first put; main does so from its argument.
static std::string out_root;

// Makes the folder of this kind on demand. From the second file on mkdir finds it there already,
// so its result is not looked at. Names have to differ within a kind.
static void put(const std::string& kind, const std::string& name, const Bytes& bytes)
{
    std::string dir = out_root + "/" + kind;
    mkdir(dir.c_str(), 0755);
    write_file(dir + "/" + name, bytes);
}

// Takes the plain bytes and their encoded form side by side; the caller must see that data really
// is plain encoded with that method and those flags.
static ZipEntry member(const std::string& name, uint16_t method, uint16_t flags, const Bytes& plain, const Bytes& data)
{
    ZipEntry e;
    e.name = name;
    e.method = method;
    e.flags = flags;
    e.plain = plain;
    e.data = data;
    return e;
}

// Ten members with the same contents: stored, shrunk, reduced with factors 1 to 4 (methods 2 to
// 5), and imploded in four variants.
static std::vector<ZipEntry> every_method_members(const Bytes& plain)
{
    std::vector<ZipEntry> m;
    m.push_back(member("stored.txt", 0, 0, plain, plain));
    m.push_back(member("shrunk.txt", 1, 0, plain, shrink_bytes(plain)));
    for (int factor = 1; factor <= 4; factor++)
        m.push_back(member("reduced" + std::to_string(factor) + ".txt", uint16_t(1 + factor), 0, plain,
                           reduce_encode(plain, factor)));
    // The two bits of variant run through all pairs of dictionary size and literal tree: 0 has
    // neither, 1 the large dictionary, 2 the literal tree, 3 both.
    for (int variant = 0; variant < 4; variant++) {
        ImplodeOptions o;
        o.large_dictionary = variant & 1;
        o.literal_tree = variant & 2;
        m.push_back(member("imploded" + std::to_string(variant) + ".txt", 6, implode_flags(o), plain, implode(plain, o)));
    }
    return m;
}

// Returns the finished bytes of the archive, ready for put.
static Bytes archive_of(const std::vector<ZipEntry>& entries)
{
    ZipArchive a;
    a.entries = entries;
    return a.build();
}

// Most seeds carry a single peculiarity, so that the fuzzer can combine them itself. The archive a
// is reused from seed to seed, so what one seed sets must be undone before the next that should
// not have it.
static void archive_seeds()
{
    const Bytes text = sample_text(700, 7);
    const std::vector<ZipEntry> all = every_method_members(text);
    put("archive", "every_method", archive_of(all));
    for (const ZipEntry& e : all) put("archive", "one_" + e.name, archive_of({e}));

    ZipArchive a;
    a.entries = {stored_entry("a.txt", "alpha\n")};
    put("archive", "empty_archive", ZipArchive{}.build());
    a.comment = to_bytes("an archive comment\r\nof two lines\n");
    put("archive", "comment", a.build());
    a.comment.clear();
    a.prefix = to_bytes("#!/bin/sh\nexit 0\n");
    put("archive", "prefix", a.build());
    // The prefix stays from the seed before; just the flag differs between the two.
    a.prefix_shifts_offsets = true;
    put("archive", "prefix_counted", a.build());
    // Starting afresh drops the prefix and its flag together, which is why the entry has to be
    // given again.
    a = ZipArchive{};
    a.entries = {stored_entry("a.txt", "alpha\n")};
    a.disk_number = 1;
    put("archive", "disk_two", a.build());
    // Without the reset, the next seed would have a wrong disk number as well as the wrong offset.
    a.disk_number.reset();
    a.central_dir_offset = 0;
    put("archive", "null_central_offset", a.build());
    a.central_dir_offset.reset();
    a.omit_central = true;
    put("archive", "no_central", a.build());

    ZipEntry bad = stored_entry("crc.txt", "contents\n");
    bad.crc32 = 0x12345678;
    put("archive", "bad_crc", archive_of({bad}));
    ZipEntry encrypted = stored_entry("secret.txt", "xx\n");
    // Bit 0 of the flags marks a ZIP member as encrypted; the data here are plain all the same.
    // The other three members likewise differ from ordinary stored ones in one header field each.
    encrypted.flags = 1;
    ZipEntry unknown = stored_entry("tokenized.bin", "yy\n");
    unknown.method = 7;
    ZipEntry deflated = stored_entry("deflated.bin", "zz\n");
    deflated.method = 8;
    ZipEntry newer = stored_entry("newer.txt", "ww\n");
    newer.needed_version = 45;
    put("archive", "refused_members", archive_of({encrypted, unknown, deflated, newer}));

    // Names that need care when turned into paths: a parent step, a leading slash, a bare folder,
    // a version suffix, a backslash.
    ZipEntry names[] = {stored_entry("dir/sub/file.txt", "n\n"), stored_entry("../up.txt", "u\n"),
                        stored_entry("/abs.txt", "a\n"), stored_entry("dir/", ""),
                        stored_entry("UPPER.TXT", "U\n"), stored_entry("spaced name.txt", "s\n"),
                        stored_entry("ver.txt;3", "v\n"), stored_entry("back\\slash.txt", "b\n")};
    // Index 4 is UPPER.TXT, so keep the order of the list. System 0 is MS-DOS in the ZIP format,
    // where names in capitals are common.
    names[4].made_by_system = 0;
    put("archive", "names", archive_of({std::begin(names), std::end(names)}));
    ZipEntry longname = stored_entry(std::string(1100, 'n'), "l\n");
    put("archive", "long_name", archive_of({longname}));
    ZipEntry extra = stored_entry("extra.txt", "e\n");
    // An extended timestamp field: the letters UT, a little-endian length of 5, then a flags byte
    // and four bytes of time. The central copy has length 1 and so holds the flags byte alone.
    extra.local_extra = {'U', 'T', 5, 0, 1, 2, 3, 4, 5};
    extra.central_extra = {'U', 'T', 1, 0, 1};
    extra.comment = to_bytes("a member comment");
    put("archive", "extra_and_comment", archive_of({extra}));
    ZipEntry shifted = stored_entry("shifted.txt", "s\n");
    // The whole archive is far shorter than 5000 bytes, so this offset points beyond its end.
    shifted.local_header_offset = 5000;
    put("archive", "local_offset_past_end", archive_of({shifted}));
    ZipEntry missing = stored_entry("missing.txt", "m\n");
    missing.omit_local = true;
    put("archive", "no_local_header", archive_of({missing}));

    Bytes whole = archive_of(all);
    put("archive", "cut_in_half", first_bytes(whole, whole.size() / 2));
    // With no archive comment the end record has 22 bytes. Losing 10 leaves its signature and
    // counts but removes the directory's size and offset and the comment length.
    put("archive", "cut_before_end", first_bytes(whole, whole.size() - 10));

    std::vector<ZipEntry> many;
    for (int i = 0; i < 70; i++) many.push_back(stored_entry("m" + std::to_string(i), "x"));
    put("archive", "seventy_members", archive_of(many));
}

// Builds the four header bytes that fuzz_decoder reads. A size of 3000 is 0BB8 hex and becomes B8
// 0B 00. Variants below 4 leave the upper six bits 0, so the explode seeds start with all input
// and room in one call.
static Bytes with_header(uint8_t variant, uint32_t size, const Bytes& data)
{
    Bytes b = {variant, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16)};
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// For fuzz_interface: method, flags, size and the seed of the pieces.
static Bytes interface_input(uint8_t method, uint16_t flags, uint32_t size, const Bytes& data)
{
    // The last four header bytes seed the cutting; the low byte of the size is among them, so a
    // size of 3000 gives the seed B8030201 hex. The low byte of flags suffices, as the target
    // reads no more.
    Bytes b = {method, uint8_t(flags), uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), 1, 2, 3, uint8_t(size)};
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Encodes four kinds of contents for the decompressor targets and again for the C interface. The
// number k in the file names keeps the seeds of different contents apart.
static void decoder_seeds()
{
    // Text, bytes with little to compress, one long run, and an input of three bytes.
    const Bytes inputs[] = {sample_text(3000, 1), sample_random(600, 2), Bytes(2000, 'a'), to_bytes("abc")};
    int n = 0;
    for (const Bytes& plain : inputs) {
        const std::string k = std::to_string(n++);
        const uint32_t size = uint32_t(plain.size());
        put("unshrink", "plain" + k, with_header(0, size, shrink_bytes(plain)));
        ShrinkOptions often;
        often.clear_after_codes = 40;
        put("unshrink", "clears" + k, with_header(0, size, shrink_bytes(plain, often)));
        // The header holds factor - 1 because the target adds 1 to the variant.
        for (int factor = 1; factor <= 4; factor++)
            put("unreduce", "f" + std::to_string(factor) + "_" + k,
                with_header(uint8_t(factor - 1), size, reduce_encode(plain, factor)));
        for (int variant = 0; variant < 4; variant++) {
            ImplodeOptions o;
            o.large_dictionary = variant & 1;
            o.literal_tree = variant & 2;
            put("explode", "v" + std::to_string(variant) + "_" + k, with_header(uint8_t(variant), size, implode(plain, o)));
            put("interface", "implode" + std::to_string(variant) + "_" + k,
                interface_input(6, implode_flags(o), size, implode(plain, o)));
        }
        put("interface", "shrink" + k, interface_input(1, 0, size, shrink_bytes(plain)));
        // The interface target takes the method number itself, so factors 1 to 4 are written as 2
        // to 5.
        for (int factor = 1; factor <= 4; factor++)
            put("interface", "reduce" + std::to_string(factor) + "_" + k,
                interface_input(uint8_t(factor + 1), 0, size, reduce_encode(plain, factor)));
    }
}

// The pairs cover stars, ranges, negated classes, escapes, an empty class and an empty name. The
// one with six stars is over the limit for the plain recursion, so there the fast path runs alone.
static void wildcard_seeds()
{
    const char* pairs[][2] = {{"readme.txt", "*.txt"}, {"dir/file.c", "dir/*"}, {"a.b", "?.?"},
                              {"abc", "[a-c]b[!x]"}, {"x]", "[\\]]*"}, {"Name", "NAME"},
                              {"aaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*c"}, {"star*", "star\\*"},
                              {"A", "[\\101]"}, {"q", "[]"}, {"", "*"}};
    int n = 0;
    for (const auto& p : pairs) {
        // The fold flag follows the parity of the pair's position. "Name" against "NAME" is pair
        // 5, so it is matched with folding on; inserting a pair before it would turn that off.
        Bytes b = {uint8_t(n & 1)};
        Bytes name = to_bytes(p[0]), pattern = to_bytes(p[1]);
        b.insert(b.end(), name.begin(), name.end());
        // The target splits at the first zero byte, so a name must not contain one.
        b.push_back(0);
        b.insert(b.end(), pattern.begin(), pattern.end());
        put("wildcard", "pair" + std::to_string(n++), b);
    }
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    out_root = argv[1];
    // An existing folder is fine, but its parent must exist, as mkdir makes a single level.
    mkdir(out_root.c_str(), 0755);
    archive_seeds();
    decoder_seeds();
    wildcard_seeds();
    return 0;
}
