// The C interface with the size as a hint gives the program's answers: for
// every member of the demo archive and of ../shared/fixtures/, as they are
// and damaged (the header's size off by one and by a hundred either way, the
// data cut short, bits flipped), every split gives the bytes `ovrel -p`
// writes for it, and the CRC over them gives `ovrel -t`'s verdict.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "harness/interface_feed.h"
#include "ovrel.h"
#include "support/hostile_suite.h"
#include "support/local_members.h"
#include "support/run_program.h"

namespace {

struct Variant {
    std::string name;
    Bytes data;
    uint32_t size;  // what the header says
};

std::vector<Variant> variants_of(const LocalMember& m, uint32_t seed)
{
    std::vector<Variant> v = {{"as_is", m.data, m.size}};
    for (int delta : {1, -1, 100, -100})
        if (int64_t(m.size) + delta >= 0)
            v.push_back({std::string("size") + (delta > 0 ? "_plus_" : "_minus_") + std::to_string(delta > 0 ? delta : -delta),
                         m.data, uint32_t(int64_t(m.size) + delta)});
    v.push_back({"cut_by_one", Bytes(m.data.begin(), m.data.end() - 1), m.size});
    v.push_back({"cut_to_two_thirds", Bytes(m.data.begin(), m.data.begin() + long(m.data.size() * 2 / 3)), m.size});
    std::mt19937 rng(seed);
    for (const char* where : {"bit_flipped", "bits_flipped"}) {
        Bytes bad = m.data;
        int flips = where[3] == 's' ? 3 : 1;
        for (int k = 0; k < flips; k++) bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
        v.push_back({where, bad, m.size});
    }
    return v;
}

struct Case {
    std::string name;  // the member's name in the archive made of the variants
    LocalMember source;
    Variant variant;
};

// What `ovrel -t` says after each member's progress text.
std::map<std::string, std::string> verdicts(const std::string& out)
{
    std::map<std::string, std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::string lead = "  Testing: ";
        if (line.rfind(lead, 0) != 0) continue;
        size_t end = line.find(' ', lead.size());
        found[line.substr(lead.size(), end - lead.size())] = line.substr(lead.size());
    }
    return found;
}

char* hex(char (&text)[9], uint32_t value)
{
    snprintf(text, sizeof text, "%08x", value);
    return text;
}

void check_archive(const std::string& path)
{
    SCOPED_TRACE(path);
    std::vector<Case> cases;
    ZipArchive zip;
    uint32_t seed = 1;
    for (const LocalMember& m : local_members(read_file(path))) {
        if (m.method < 1 || m.method > 6 || m.data.size() < 3) continue;
        for (const Variant& v : variants_of(m, seed++)) {
            char number[16];
            snprintf(number, sizeof number, "m%zu_", cases.size());
            Case c{number + v.name, m, v};
            ZipEntry e;
            e.name = c.name;
            e.data = v.data;
            e.method = m.method;
            e.flags = m.flags;
            e.crc32 = m.crc;
            e.uncompressed_size = v.size;
            zip.entries.push_back(e);
            cases.push_back(c);
        }
    }
    ASSERT_FALSE(cases.empty());
    TempDir dir;
    const std::string archive = dir.file("variants.zip");
    write_file(archive, zip.build());
    RunResult tested = run_program(OVREL_BIN, {"-t", archive});
    std::map<std::string, std::string> said = verdicts(tested.out);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LocalMember& m = c.source;
        FeedResult first;
        for (Split split : {Split::whole, Split::single_bytes, Split::random}) {
            FeedResult r = feed_decoder(m.method, m.flags, c.variant.data, c.variant.size, split, seed++,
                                        OVREL_OPT_SIZE_HINT);
            EXPECT_EQ(r.fault, "");
            EXPECT_NE(r.status, OVREL_OK);
            if (split == Split::whole) {
                first = r;
                continue;
            }
            EXPECT_EQ(r.status, first.status);
            EXPECT_TRUE(r.output == first.output);
        }
        // The program's verdict, and with -p its bytes and then the bad CRC line.
        char got[9], want[9];
        uint32_t crc = ovrel_crc32(0, first.output.data(), first.output.size());
        bool good = crc == m.crc;
        char padded[64];
        snprintf(padded, sizeof padded, "%-22s ", c.name.c_str());
        std::string bad_crc = std::string(" Bad CRC ") + hex(got, crc) + "  (should be " + hex(want, m.crc) + ")";
        EXPECT_EQ(said[c.name], padded + (good ? std::string(" OK") : bad_crc));
        RunResult printed = run_program(OVREL_BIN, {"-p", archive, c.name});
        std::string expected = to_string(first.output);
        if (!good) expected += std::string(padded, 22) + ": " + bad_crc + "\n";
        EXPECT_TRUE(printed.out == expected) << "ovrel -p writes " << printed.out.size() << " bytes, the interface "
                                             << first.output.size() << " and the verdict " << (good ? "OK" : "bad");
        EXPECT_EQ(printed.status, good ? 0 : 1);
        // The status tells a member whose data ended first from one that ended
        // where it should; the member as it stands decodes whole.
        if (c.variant.name == "as_is") {
            EXPECT_EQ(first.status, OVREL_END);
            EXPECT_TRUE(good);
        }
        if (first.status == OVREL_ERR_TRUNCATED && m.method == 1) {
            EXPECT_LT(first.output.size(), c.variant.size);
        }
        if (first.status == OVREL_END) {
            EXPECT_GE(first.output.size(), c.variant.size);
        }
    }
}

}  // namespace

HOSTILE_INPUT_SUITE(InterfaceHintDamage);

TEST(InterfaceHintDamage, DemoArchiveAsTheProgramDecodesIt)
{
    check_archive(std::string(SOURCE_DIR) + "/examples/demo.zip");
}

TEST(InterfaceHintDamage, FixturesAsTheProgramDecodesThem)
{
    REQUIRE_FIXTURES();
    for (const char* name : LEGACY_FIXTURES)
        check_archive(std::string(FIXTURES_DIR) + "/" + name);
}
