// Members written with a data descriptor (flag bit 3): their local header
// may hold zeros for the CRC and the sizes, which follow the data; the
// central directory holds the real ones, and every action of the extraction
// pass takes them from there.
#include <gtest/gtest.h>

#include <string>

#include "extract_run.h"
#include "support/implode_encoder.h"
#include "support/sample_bytes.h"
#include "support/shrink_encoder.h"

namespace {

constexpr uint16_t DATA_DESCRIPTOR = 0x0008;

void put32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

// The record behind the data, with or without its optional signature.
Bytes descriptor(const ZipEntry& e, bool with_signature)
{
    Bytes d;
    if (with_signature) d = {'P', 'K', 7, 8};
    put32(d, reference_crc32(e.plain));
    put32(d, uint32_t(e.data.size()));
    put32(d, uint32_t(e.plain.size()));
    return d;
}

ZipEntry member_of(uint16_t method, const std::string& name)
{
    ZipEntry e;
    e.name = name;
    e.method = method;
    e.plain = sample_text(method == 0 ? 170 : 3000, 7);
    if (method == 0) e.data = e.plain;
    if (method == 1) e.data = shrink_bytes(e.plain);
    if (method == 6) {
        ImplodeOptions o;
        o.literal_tree = true;
        e.data = implode(e.plain, o);
        e.flags = implode_flags(o);
    }
    return e;
}

// Bit 3 set where asked, the local CRC and sizes zero, the descriptor behind.
ZipEntry streamed(ZipEntry e, bool in_local, bool in_central, bool with_signature)
{
    uint16_t plain_flags = e.flags;
    e.flags = plain_flags | (in_central ? DATA_DESCRIPTOR : 0);
    e.local_flags = uint16_t(plain_flags | (in_local ? DATA_DESCRIPTOR : 0));
    e.local_crc32 = 0;
    e.local_compressed_size = 0;
    e.local_uncompressed_size = 0;
    e.after_data = descriptor(e, with_signature);
    return e;
}

std::string testing(const std::string& name) { return "  Testing: " + padded(name) + " "; }

struct StreamedCase {
    const char* label;
    uint16_t method;
    bool in_local, in_central, with_signature;
};

const StreamedCase streamed_cases[] = {
    {"stored_signed", 0, true, true, true},
    {"stored_unsigned", 0, true, true, false},
    {"shrunk_signed", 1, true, true, true},
    {"shrunk_unsigned", 1, true, true, false},
    {"imploded_signed", 6, true, true, true},
    {"imploded_unsigned", 6, true, true, false},
    // A writer that set the bit in one header only: the central values are
    // the real ones in either case.
    {"bit_in_local_only", 0, true, false, true},
    {"bit_in_central_only", 1, false, true, true},
};

// Each member is followed by another, so a descriptor misread as data or a
// wrong position after it would show in the second one too.
ZipArchive archive_with(const ZipEntry& e)
{
    return archive_of({e, stored_entry("after.txt", "the member behind\n")});
}

TEST(DataDescriptor, EveryActionTakesTheCentralValues)
{
    for (const StreamedCase& c : streamed_cases) {
        SCOPED_TRACE(c.label);
        ZipEntry e = streamed(member_of(c.method, "member.txt"), c.in_local, c.in_central, c.with_signature);
        const std::string plain = to_string(e.plain);
        ExtractDir place;
        place.write(archive_with(e));

        RunResult t = place.run({"-t"});
        EXPECT_EQ(t.out, testing("member.txt") + " OK\n" + testing("after.txt") + " OK\n");
        EXPECT_EQ(t.err, "");
        EXPECT_EQ(t.status, 0);

        // The whole member is decoded and its CRC compared with the central one.
        ZipEntry bad = e;
        const uint32_t real = reference_crc32(e.plain);
        bad.crc32 = real ^ 1;
        ExtractDir bad_place;
        bad_place.write(archive_with(bad));
        RunResult b = bad_place.run_specs({"-t"}, {"member.txt"});
        char verdict[80];
        snprintf(verdict, sizeof verdict, " Bad CRC %08x  (should be %08x)\n", unsigned(real), unsigned(real ^ 1));
        EXPECT_EQ(b.out, testing("member.txt") + verdict);
        EXPECT_EQ(b.status, 1);

        RunResult p = place.run_specs({"-p"}, {"member.txt"});
        EXPECT_EQ(p.out, plain);
        EXPECT_EQ(p.status, 0);

        RunResult x = place.run({"-q"});
        EXPECT_EQ(x.status, 0);
        EXPECT_EQ(place.contents("member.txt"), plain);
        EXPECT_EQ(place.contents("after.txt"), "the member behind\n");

        // Freshen replaces the older file with the whole member.
        write_file(place.dir.file("member.txt"), to_bytes("old"));
        place.set_mtime("member.txt", 0);
        RunResult f = place.run({"-foq"});
        EXPECT_EQ(f.status, 0);
        EXPECT_EQ(place.contents("member.txt"), plain);
    }
}

TEST(DataDescriptor, DeflatedIsStillSkipped)
{
    ZipEntry e = streamed(stored_entry("packed.bin", "deflated bytes"), true, true, true);
    e.method = 8;
    ExtractDir place;
    place.write(archive_with(e));
    RunResult r = place.run({"-t"});
    EXPECT_EQ(r.err, " skipping: " + padded("packed.bin") + "  compression method 8\n");
    EXPECT_EQ(r.out, testing("after.txt") + " OK\n");
    EXPECT_EQ(r.status, 1);
}

// Without bit 3 the local header's values stand, even where the central
// directory says otherwise.
TEST(DataDescriptor, WithoutTheBitTheLocalValuesStand)
{
    ZipEntry e = member_of(0, "member.txt");
    e.crc32 = 0;
    e.compressed_size = 0;
    e.uncompressed_size = 0;
    e.local_crc32 = reference_crc32(e.plain);
    e.local_compressed_size = uint32_t(e.data.size());
    e.local_uncompressed_size = uint32_t(e.plain.size());
    ExtractDir place;
    place.write(archive_with(e));
    RunResult r = place.run_specs({"-p"}, {"member.txt"});
    EXPECT_EQ(r.out, to_string(e.plain));
    EXPECT_EQ(r.status, 0);
}

}  // namespace
