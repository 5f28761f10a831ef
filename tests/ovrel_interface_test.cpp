// The C interface's statuses: each is reached by some input and tested, with
// what the decoder gives out and keeps after it.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "harness/interface_feed.h"
#include "ovrel.h"
#include "support/hostile_suite.h"
#include "support/implode_encoder.h"
#include "support/reduce_encoder.h"
#include "support/sample_bytes.h"
#include "support/shrink_encoder.h"

#ifndef PACKAGE_VERSION
// Keeps the file compiling when the build defines no PACKAGE_VERSION. VersionIsTheProjects
// compares ovrel_version() with this macro.
#define PACKAGE_VERSION ""
#endif

namespace {

// Finds a member by a linear search on its name. The result refers into the list that
// generated_members() gives, so that list has to outlive the call.
const GeneratedMember& member(const std::string& name)
{
    for (const GeneratedMember& m : generated_members())
        if (m.name == name) return m;
    // ADD_FAILURE marks the test as failed but carries on. The fatal assertions cannot be used
    // here, because they return without a value and this function must return one.
    ADD_FAILURE() << "no generated member " << name;
    // Just something to return after the failure is recorded; it needs a list that is not empty.
    return generated_members().front();
}

// One call with the given input and room; the counts and pointers after it.
struct Call {
    ovrel_status status;
    // Worked out as the input size less *in_left, so used and left add up to the size of the input
    // given.
    size_t used;
    Bytes output;
    size_t left;  // *in_left after the call
};

// Makes exactly one ovrel_decode call, with no loop around it, so a test sees the status and
// counts of that call alone. Empty input or a room of 0 may hand over null pointers with a count
// of zero, which EmptyBuffersMayBeNullPointers requires the decoder to accept.
Call call(ovrel_decoder* d, const Bytes& in, size_t room, bool in_done)
{
    const uint8_t* next = in.data();
    size_t in_left = in.size();
    Bytes out(room);
    uint8_t* at = out.data();
    size_t out_left = room;
    ovrel_status s = ovrel_decode(d, &next, &in_left, in_done ? 1 : 0, &at, &out_left);
    // The decoder lowers out_left by what it writes, so the difference is the number of bytes
    // given out: a room of 1000 with 950 left keeps 50. Without the cut, comparisons would include
    // the untouched zeros.
    out.resize(room - out_left);
    return {s, in.size() - in_left, out, in_left};
}

// A copy of the first n bytes. An n past the end is clamped, so 9 bytes asked of a 5-byte buffer
// give all 5.
Bytes prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(n < b.size() ? n : b.size())); }

// Damaged data that each decoder detects, after some output for the two
// that can have given any.
struct DamageCase {
    std::string name;
    unsigned method, flags;
    Bytes data;
    // The size the decoder is told. It is larger than `before` in each case, so the member cannot
    // end before the damage is met.
    uint64_t size;
    Bytes before;  // what is given out before the damage
};

// Builds nine cases: one shrunk, one for each of the four reduce factors and one for each of four
// implode flag values. The tests with an exact size and those with the size as a hint share them.
std::vector<DamageCase> damage_cases()
{
    std::vector<DamageCase> cases;
    // 'A', then the width raised from 9 bits up past 13.
    std::vector<Code> codes = {{65, 9}};
    // Each pair is written at the width then in force, and 256 followed by 1 asks for one bit
    // more. The pairs at 9, 10, 11 and 12 bring the width to 13; the fifth, at 13, asks for a
    // fourteenth bit and is the damage.
    for (int w = 9; w <= 13; w++) {
        codes.push_back({256, w});
        codes.push_back({1, w});
    }
    // This would decode to 'B'. The expected output is 'A' alone, so a decoder that went on past
    // the damage would be noticed.
    codes.push_back({66, 13});
    cases.push_back({"shrink_width_past_thirteen_bits", 1, 0, pack_codes(codes), 100, to_bytes("A")});

    // Every set empty but that of 0, which holds 'a', 'b', 'c': a literal 'Z'
    // through the empty set of 'c' is fine, index 3 of three is not.
    for (int factor = 1; factor <= 4; factor++) {
        BitWriter w;
        // The sets are written from 255 down to 0, each as a 6-bit count followed by its 8-bit
        // entries. An empty set is thus six zero bits, and the set of 0 comes last.
        for (int v = 255; v > 0; v--) w.put(0, 6);
        w.put(3, 6);
        for (uint32_t b : {'a', 'b', 'c'}) w.put(b, 8);
        // Decoding starts as if the last byte were 0, so the set of 0 applies first. A 0 bit
        // announces an index instead of a literal, and three entries need two bits: index 2 is
        // 'c'.
        w.put(0, 1);
        w.put(2, 2);  // 'c'
        // No flag bit goes before this byte, nor before the next one: after a byte whose set is
        // empty, eight bits are read straight away.
        w.put('Z', 8);
        w.put(0, 8);  // back in the set of 0
        w.put(0, 1);
        w.put(3, 2);  // no fourth entry
        // More bits follow the bad index, so the data does not run out at that point and the
        // answer has to be damage rather than truncation.
        w.put(0, 16);
        std::string name = "reduce_factor_" + std::to_string(factor) + "_index_past_its_set";
        // Factors 1 to 4 are methods 2 to 5. The expected bytes are the three decoded before the
        // bad index, including the 0 that led back to the set of 0.
        cases.push_back({name, unsigned(factor + 1), 0, w.finish(), 100, Bytes{'c', 'Z', 0}});
    }

    // A bit-length table of one symbol where 64 or 256 are needed.
    for (unsigned flags : {0u, 2u, 4u, 6u}) {
        // The first byte, 0, says that one byte of table follows. In 0x05 the high four bits give
        // a run of 0 + 1 = 1 symbol and the low four a length of 5 + 1 = 6 bits. Flags 4 and 6
        // start with the literal table of 256 symbols, flags 0 and 2 with the length table of 64.
        Bytes data = {0x00, 0x05};
        Bytes tail = implode_sample_random(200, 22);
        data.insert(data.end(), tail.begin(), tail.end());
        std::string name = "implode_flags_" + std::to_string(flags) + "_table_of_too_few_symbols";
        // Nothing is expected before the error, since the tables are read ahead of any output.
        cases.push_back({name, 6, flags, data, 1000, {}});
    }
    return cases;
}

}  // namespace

// Passes one bad argument at a time, then decodes the whole member with the same decoder and the
// same pointers. That last decode succeeds only if no refused call used input, wrote a count or
// left an error behind.
TEST(InterfaceArguments, NullPointersAreRefusedAndChangeNothing)
{
    const GeneratedMember& m = member("implode_8k_three_trees");
    ovrel_decoder* d = ovrel_decoder_new(m.method, m.flags, m.plain.size());
    ASSERT_NE(d, nullptr);
    const uint8_t* in = m.data.data();
    size_t in_left = m.data.size();
    Bytes out(m.plain.size());
    uint8_t* at = out.data();
    size_t out_left = out.size();
    const uint8_t* no_in = nullptr;
    size_t some = 5;
    uint8_t* no_out = nullptr;

    struct Row {
        const char* name;
        ovrel_decoder* d;
        const uint8_t** in;
        size_t* in_left;
        uint8_t** out;
        size_t* out_left;
    };
    // Apart from the one named, the arguments of each row are good. In the last two rows the
    // pointer variables exist but hold null beside a count of 5, which is an error; with a count
    // of zero the same null is allowed.
    const Row rows[] = {
        {"decoder", nullptr, &in, &in_left, &at, &out_left},
        {"in", d, nullptr, &in_left, &at, &out_left},
        {"in_left", d, &in, nullptr, &at, &out_left},
        {"out", d, &in, &in_left, nullptr, &out_left},
        {"out_left", d, &in, &in_left, &at, nullptr},
        {"input_pointer_with_a_count", d, &no_in, &some, &at, &out_left},
        {"output_pointer_with_a_count", d, &in, &in_left, &no_out, &some},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ovrel_decode(row.d, row.in, row.in_left, 1, row.out, row.out_left), OVREL_ERR_ARGUMENT) << row.name;
        EXPECT_EQ(in, m.data.data()) << row.name;
        EXPECT_EQ(in_left, m.data.size()) << row.name;
        EXPECT_EQ(out_left, out.size()) << row.name;
        EXPECT_EQ(some, 5u) << row.name;
    }
    // The decoder is as it was made.
    EXPECT_EQ(ovrel_decode(d, &in, &in_left, 1, &at, &out_left), OVREL_END);
    EXPECT_EQ(out, m.plain);
    ovrel_decoder_free(d);
    // A null decoder has to be accepted here too; there is nothing to check but that the call
    // returns.
    ovrel_decoder_free(nullptr);
}

// ovrel_decoder_open says why it made no decoder, and leaves none behind.
TEST(InterfaceArguments, OpenSaysWhyNoDecoderWasMade)
{
    struct Row {
        const char* name;
        unsigned method, flags, options;
        ovrel_status status;
    };
    // The last row has both a bad option and a bad method and expects the argument error, so
    // options are checked before the method. The row above it shows that a known option does not
    // excuse an unknown bit beside it.
    const Row rows[] = {
        {"plain", 6, 6, 0, OVREL_OK},
        {"size_as_a_hint", 1, 0, OVREL_OPT_SIZE_HINT, OVREL_OK},
        {"method_0", 0, 0, 0, OVREL_ERR_METHOD},
        {"method_7", 7, 0, OVREL_OPT_SIZE_HINT, OVREL_ERR_METHOD},
        {"encrypted", 2, 1, 0, OVREL_ERR_METHOD},
        {"unknown_option", 6, 0, 0x2, OVREL_ERR_ARGUMENT},
        {"hint_and_an_unknown_option", 6, 0, OVREL_OPT_SIZE_HINT | 0x80000000u, OVREL_ERR_ARGUMENT},
        {"unknown_option_before_the_method", 0, 0, 0x4, OVREL_ERR_ARGUMENT},
    };
    for (const Row& row : rows) {
        // Starting from a pointer that is not null shows that a failed open really stores null,
        // instead of leaving the variable as it was.
        ovrel_decoder* d = reinterpret_cast<ovrel_decoder*>(&d);  // anything but NULL
        EXPECT_EQ(ovrel_decoder_open(&d, row.method, row.flags, 10, row.options), row.status) << row.name;
        EXPECT_EQ(d == nullptr, row.status != OVREL_OK) << row.name;
        // In the refused rows d is null by now, so this also requires ovrel_decoder_produced to
        // answer 0 for a null decoder, and the free below to accept one.
        EXPECT_EQ(ovrel_decoder_produced(d), 0u) << row.name;
        ovrel_decoder_free(d);
    }
    EXPECT_EQ(ovrel_decoder_open(nullptr, 6, 0, 10, 0), OVREL_ERR_ARGUMENT);
}

// A call with nothing to read and no room is not an error: it answers OVREL_OK and leaves the null
// pointers alone. The full decode afterwards shows that the decoder's state was not disturbed.
TEST(InterfaceArguments, EmptyBuffersMayBeNullPointers)
{
    const GeneratedMember& m = member("reduce_factor_2");
    ovrel_decoder* d = ovrel_decoder_new(m.method, m.flags, m.plain.size());
    ASSERT_NE(d, nullptr);
    const uint8_t* none = nullptr;
    size_t zero_in = 0, zero_out = 0;
    uint8_t* nowhere = nullptr;
    EXPECT_EQ(ovrel_decode(d, &none, &zero_in, 0, &nowhere, &zero_out), OVREL_OK);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(nowhere, nullptr);
    Call c = call(d, m.data, m.plain.size(), true);
    EXPECT_EQ(c.status, OVREL_END);
    EXPECT_EQ(c.output, m.plain);
    ovrel_decoder_free(d);
}

// ovrel_decode_all follows the same rule as the streaming call: a null buffer is refused when its
// size is not zero and accepted when it is.
TEST(InterfaceArguments, WholeMemberBuffers)
{
    const GeneratedMember& m = member("shrink_text");
    Bytes out(m.plain.size());
    EXPECT_EQ(ovrel_decode_all(1, 0, nullptr, 10, out.data(), out.size()), OVREL_ERR_ARGUMENT);
    EXPECT_EQ(ovrel_decode_all(1, 0, m.data.data(), m.data.size(), nullptr, out.size()), OVREL_ERR_ARGUMENT);
    EXPECT_EQ(ovrel_decode_all(1, 0, nullptr, 0, nullptr, 0), OVREL_END) << "an empty member needs no buffers";
    EXPECT_EQ(ovrel_decode_all(1, 0, m.data.data(), m.data.size(), out.data(), out.size()), OVREL_END);
    EXPECT_EQ(out, m.plain);
}

TEST(InterfaceMethods, UnknownMethodsAndEncryptionAreRefused)
{
    uint8_t byte = 0;
    // 0x10001 has 1 in its low 16 bits, so a method number cut to 16 bits would pass for method 1.
    for (unsigned method : {0u, 7u, 8u, 9u, 12u, 14u, 98u, 0x10001u, 0xFFFFFFFFu}) {
        EXPECT_EQ(ovrel_decoder_new(method, 0, 10), nullptr) << method;
        EXPECT_EQ(ovrel_decode_all(method, 0, &byte, 1, &byte, 1), OVREL_ERR_METHOD) << method;
        EXPECT_EQ(ovrel_decoder_memory(method), 0u) << method;
    }
    for (unsigned method = 1; method <= 6; method++) {
        EXPECT_EQ(ovrel_decoder_new(method, 1, 10), nullptr) << method;
        // 0xFFFF includes bit 0, the encryption bit, which must be refused whatever other flags
        // are set with it.
        EXPECT_EQ(ovrel_decoder_new(method, 0xFFFF, 10), nullptr) << method;
        EXPECT_EQ(ovrel_decode_all(method, 1, &byte, 1, &byte, 1), OVREL_ERR_METHOD) << method;
    }
}

// Flag bits a method does not use make no difference to its output.
TEST(InterfaceMethods, FlagsTheMethodDoesNotUseAreIgnored)
{
    for (const GeneratedMember& m : generated_members()) {
        // For method 6 the mask 0xFFF8 sets bits 3 to 15 and leaves bits 1 and 2, which select its
        // window and trees, as the member has them. The other methods get bits 1 to 15. Bit 0 is
        // in neither mask, because it would have the member refused as encrypted.
        unsigned unused = m.method == 6 ? 0xFFF8u : 0xFFFEu;
        FeedResult r = decode_all(m.method, m.flags | unused, m.data, m.plain.size());
        EXPECT_EQ(r.status, OVREL_END) << m.name;
        EXPECT_TRUE(r.output == m.plain) << m.name;
    }
}

TEST(InterfaceMethods, MemoryPerMethodIsWithinTheStatedBound)
{
    std::set<size_t> sizes;
    for (unsigned method = 1; method <= 6; method++) {
        size_t bytes = ovrel_decoder_memory(method);
        // A real figure is well above the 0 that an unknown method gives.
        EXPECT_GT(bytes, 1000u) << method;
        EXPECT_LE(bytes, size_t(OVREL_DECODER_MEMORY)) << method;
        sizes.insert(bytes);
    }
    EXPECT_EQ(ovrel_decoder_memory(2), ovrel_decoder_memory(5)) << "one record for every factor";
}

// The header states each method's figure; on the machine it names they
// must be the library's.
TEST(InterfaceMethods, MemoryFiguresInTheHeaderAreTheLibrarys)
{
#if defined(__x86_64__) && defined(__linux__)
    std::string header = to_string(read_file(std::string(SOURCE_DIR) + "/libovrel/include/ovrel.h"));
    struct Row {
        const char* line_start;
        unsigned method;
    };
    for (const Row& row : {Row{"method 1 (shrink)", 1}, Row{"methods 2 to 5 (reduce)", 2}, Row{"method 6 (implode)", 6}}) {
        // The figure is whatever stands between the label and the next " bytes"; std::stoul skips
        // the spaces before it and stops at the first character that is not a digit. Rewording
        // these header lines, or grouping the digits with commas, breaks the test. The ASSERTs
        // stop it before substr is given a position that was not found.
        size_t at = header.find(row.line_start);
        ASSERT_NE(at, std::string::npos) << row.line_start;
        size_t end = header.find(" bytes", at);
        ASSERT_NE(end, std::string::npos) << row.line_start;
        std::string figure = header.substr(at + strlen(row.line_start), end - at - strlen(row.line_start));
        EXPECT_EQ(std::stoul(figure), ovrel_decoder_memory(row.method)) << row.line_start;
    }
#else
    GTEST_SKIP() << "the header's figures are those of x86-64 Linux";
#endif
}

HOSTILE_INPUT_SUITE(InterfaceDamage);

// The bytes before the damage must come out whatever the split, and the error must not take them
// back. The one-call decode has to give the same status and bytes as the fed ones.
TEST(InterfaceDamage, DamageIsAnErrorAfterTheOutputBeforeIt)
{
    for (const DamageCase& c : damage_cases()) {
        for (Split split : {Split::whole, Split::single_bytes, Split::random}) {
            FeedResult r = feed_decoder(c.method, c.flags, c.data, c.size, split, 5);
            EXPECT_EQ(r.fault, "") << c.name;
            EXPECT_EQ(r.status, OVREL_ERR_DATA) << c.name;
            EXPECT_EQ(r.output, c.before) << c.name;
            EXPECT_EQ(r.produced, c.before.size()) << c.name;
        }
        FeedResult all = decode_all(c.method, c.flags, c.data, c.size);
        EXPECT_EQ(all.status, OVREL_ERR_DATA) << c.name;
        EXPECT_EQ(all.output, c.before) << c.name;
    }
}

TEST(InterfaceDamage, ErrorsAreKeptAndUseNothingMore)
{
    for (const DamageCase& c : damage_cases()) {
        ovrel_decoder* d = ovrel_decoder_new(c.method, c.flags, c.size);
        Call first = call(d, c.data, size_t(c.size), true);
        EXPECT_EQ(first.status, OVREL_ERR_DATA) << c.name;
        // The same data is offered again from its start: a decoder that had reset itself would use
        // some of it and give out `before` a second time.
        Call again = call(d, c.data, size_t(c.size), true);
        EXPECT_EQ(again.status, OVREL_ERR_DATA) << c.name;
        EXPECT_EQ(again.used, 0u) << c.name;
        EXPECT_TRUE(again.output.empty()) << c.name;
        ovrel_decoder_free(d);
    }
}

HOSTILE_INPUT_SUITE(InterfaceTruncation);

// Data cut short: with in_done the member is truncated after a prefix of its
// bytes; without it, the decoder waits for more, having used all it got.
constexpr size_t LAST_STEP = 512;  // more than any one step of any method gives out
TEST(InterfaceTruncation, CutDataEndsAfterMostlyAPrefixOfTheOutput)
{
    for (const GeneratedMember& m : generated_members()) {
        for (size_t cut : {size_t(0), size_t(1), m.data.size() / 3}) {
            // Leaves out cuts that keep half of the data or more. For 2 bytes a cut at 1 is
            // skipped (2 >= 2); for 3 bytes it is tested (2 < 3). The cut at 0 is tested for all
            // members.
            if (cut > 0 && 2 * cut >= m.data.size()) continue;
            SCOPED_TRACE(m.name + " cut at " + std::to_string(cut));
            Bytes part = prefix(m.data, cut);
            FeedResult all = decode_all(m.method, m.flags, part, m.plain.size());
            // Either error will do: the zero bits that complete the last step may themselves
            // decode to something invalid.
            EXPECT_TRUE(all.status == OVREL_ERR_TRUNCATED || all.status == OVREL_ERR_DATA) << all.status;
            EXPECT_LT(all.output.size(), m.plain.size());
            // The step under way when the data ran out is completed with
            // zero bits: only its bytes may differ.
            size_t same = 0;
            while (same < all.output.size() && all.output[same] == m.plain[same]) same++;
            // With 300 bytes out and the first 250 right, 250 + 512 >= 300 passes; a wrong byte
            // more than one step before the end fails.
            EXPECT_GE(same + LAST_STEP, all.output.size());
            for (Split split : {Split::single_bytes, Split::random}) {
                FeedResult r = feed_decoder(m.method, m.flags, part, m.plain.size(), split, 3);
                EXPECT_EQ(r.fault, "");
                EXPECT_EQ(r.status, all.status);
                EXPECT_TRUE(r.output == all.output);
            }

            ovrel_decoder* d = ovrel_decoder_new(m.method, m.flags, m.plain.size());
            Call waiting = call(d, part, m.plain.size(), false);
            EXPECT_EQ(waiting.status, OVREL_OK);
            // Bits of an unfinished step are held in the decoder, not left with the caller. That
            // is why the next call can pass no input and still finish the step.
            EXPECT_EQ(waiting.left, 0u);
            Call ended = call(d, {}, m.plain.size(), true);
            EXPECT_EQ(ended.status, all.status);
            Bytes given = waiting.output;
            given.insert(given.end(), ended.output.begin(), ended.output.end());
            EXPECT_TRUE(given == all.output);
            // Offering the full data now must not revive the decoder.
            EXPECT_EQ(call(d, m.data, m.plain.size(), true).status, all.status) << "the status is kept";
            ovrel_decoder_free(d);
        }
    }
}

TEST(InterfaceTruncation, ShrinkDataThatEndsBeforeTheSize)
{
    const GeneratedMember& m = member("shrink_random");
    // Ten bytes more are promised than the data holds. All the real bytes are given out before the
    // shortage is reported.
    FeedResult r = decode_all(1, 0, m.data, m.plain.size() + 10);
    EXPECT_EQ(r.status, OVREL_ERR_TRUNCATED);
    EXPECT_TRUE(r.output == m.plain);
}

// END: exactly `size` bytes out, and the input behind the member's data
// counted as not needed; later calls answer END and use nothing.
TEST(InterfaceEnd, UnusedInputIsCountedAndEndIsKept)
{
    Bytes trailer(100, 0x5A);
    for (const GeneratedMember& m : generated_members()) {
        SCOPED_TRACE(m.name);
        Bytes in = m.data;
        in.insert(in.end(), trailer.begin(), trailer.end());
        ovrel_decoder* d = ovrel_decoder_new(m.method, m.flags, m.plain.size());
        // The input goes on behind the member, there are 50 bytes of room too many and in_done is
        // not set, so reaching the size is the only thing that can end the member.
        Call c = call(d, in, m.plain.size() + 50, false);
        EXPECT_EQ(c.status, OVREL_END);
        EXPECT_TRUE(c.output == m.plain);
        EXPECT_EQ(c.left, trailer.size());
        Call again = call(d, in, 10, true);
        EXPECT_EQ(again.status, OVREL_END);
        EXPECT_EQ(again.used, 0u);
        EXPECT_TRUE(again.output.empty());
        ovrel_decoder_free(d);
    }
}

// The member ends at its size, not where its data would go on: the output is
// the first `size` bytes, even where a copy runs past them.
TEST(InterfaceEnd, OutputStopsAtTheSize)
{
    for (const GeneratedMember& m : generated_members()) {
        for (size_t size : {size_t(1), size_t(2), size_t(3), m.plain.size() / 2 + 1, m.plain.size() - 1}) {
            // Small members make some of these sizes useless. For an empty one, size() - 1 wraps
            // round to the largest size_t and is skipped here; for a member of one byte it is 0,
            // which is tested.
            if (size >= m.plain.size()) continue;
            SCOPED_TRACE(m.name + " size " + std::to_string(size));
            for (Split split : {Split::whole, Split::single_bytes, Split::random}) {
                FeedResult r = feed_decoder(m.method, m.flags, m.data, size, split, 9);
                EXPECT_EQ(r.fault, "");
                EXPECT_EQ(r.status, OVREL_END);
                EXPECT_TRUE(r.output == prefix(m.plain, size));
            }
            FeedResult all = decode_all(m.method, m.flags, m.data, size);
            EXPECT_EQ(all.status, OVREL_END);
            EXPECT_TRUE(all.output == prefix(m.plain, size));
        }
    }
}

// With an exact size of 0 the end comes before any table is read, even without in_done. With the
// size as a hint the tables are read first, as WhereEachMethodStops checks.
TEST(InterfaceEnd, EmptyMemberNeedsNoInput)
{
    for (unsigned method = 1; method <= 6; method++) {
        ovrel_decoder* d = ovrel_decoder_new(method, 0, 0);
        Call c = call(d, to_bytes("any bytes"), 4, false);
        EXPECT_EQ(c.status, OVREL_END) << method;
        EXPECT_EQ(c.used, 0u) << method;
        EXPECT_TRUE(c.output.empty()) << method;
        ovrel_decoder_free(d);
    }
}

// Room for part of the output: OK with the room filled, then the rest.
TEST(InterfaceEnd, FullRoomAsksForMore)
{
    const GeneratedMember& m = member("reduce_factor_4");
    ovrel_decoder* d = ovrel_decoder_new(m.method, m.flags, m.plain.size());
    Call first = call(d, m.data, 1000, true);
    EXPECT_EQ(first.status, OVREL_OK);
    EXPECT_EQ(first.output.size(), 1000u);
    // The second call must start behind what the first one used. Those bytes are already inside
    // the decoder, and giving them again would decode them twice.
    Bytes rest_of_input(m.data.begin() + long(first.used), m.data.end());
    Call second = call(d, rest_of_input, m.plain.size(), true);
    EXPECT_EQ(second.status, OVREL_END);
    Bytes all = first.output;
    all.insert(all.end(), second.output.begin(), second.output.end());
    EXPECT_TRUE(all == m.plain);
    ovrel_decoder_free(d);
}

TEST(InterfaceTexts, EveryStatusHasItsOwnText)
{
    std::set<std::string> texts;
    // Relies on the statuses being consecutive numbers from OVREL_ERR_ARGUMENT up to OVREL_END.
    // Both 2 and -6 below lie outside that range, so a new status means changing the count of 7
    // and perhaps those two.
    for (int s = OVREL_ERR_ARGUMENT; s <= OVREL_END; s++) {
        std::string text = ovrel_status_text(ovrel_status(s));
        EXPECT_FALSE(text.empty()) << s;
        EXPECT_NE(text, "unknown status") << s;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 7u);
    EXPECT_STREQ(ovrel_status_text(ovrel_status(2)), "unknown status");
    EXPECT_STREQ(ovrel_status_text(ovrel_status(-6)), "unknown status");
}

TEST(InterfaceTexts, VersionIsTheProjects)
{
    EXPECT_STREQ(ovrel_version(), PACKAGE_VERSION);
}

TEST(InterfaceCrc, ZipCrcContinuedOverPieces)
{
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(ovrel_crc32(0, check, sizeof check), 0xCBF43926u);
    // The finished CRC of the first piece is the starting value for the next, so "1234" and then
    // "56789" must give the CRC of the whole.
    EXPECT_EQ(ovrel_crc32(ovrel_crc32(0, check, 4), check + 4, 5), 0xCBF43926u);
    EXPECT_EQ(ovrel_crc32(0, check, 0), 0u);
    // A null pointer returns the starting value unchanged, even with a length that is not zero.
    EXPECT_EQ(ovrel_crc32(0x1234u, nullptr, 10), 0x1234u);
    Bytes big = sample_random(100000, 3);
    uint32_t pieces = 0;
    // 100000 is not a multiple of 777: after 128 full pieces, 99456 bytes, the last piece has 544.
    // This covers a short piece at the end.
    for (size_t at = 0; at < big.size(); at += 777)
        pieces = ovrel_crc32(pieces, big.data() + at, at + 777 < big.size() ? 777 : big.size() - at);
    EXPECT_EQ(pieces, reference_crc32(big));
    EXPECT_EQ(ovrel_crc32(0, big.data(), big.size()), reference_crc32(big));
}

// With the size as a hint the decoder stops where the program's decoding
// stops: a shrunk member at the end of its data whatever the size, a reduced
// or imploded one at the first stop between steps at or past the size, the
// last copy whole. The data ending short of the size is told apart.
HOSTILE_INPUT_SUITE(InterfaceSizeHint);

TEST(InterfaceSizeHint, WhereEachMethodStops)
{
    constexpr size_t LONGEST_STEP_PAST = 384;  // a reduce copy of 385 bytes begun one byte short
    for (const GeneratedMember& m : generated_members()) {
        const size_t n = m.plain.size();
        for (size_t size : {n, n / 2 + 1, n + 10, size_t(0)}) {
            SCOPED_TRACE(m.name + " size " + std::to_string(size));
            FeedResult first;
            // Split::whole has to stay first in this list, because its result is kept in `first`
            // and the other splits are compared with it.
            for (Split split : {Split::whole, Split::single_bytes, Split::random}) {
                FeedResult r = feed_decoder(m.method, m.flags, m.data, size, split, 7, OVREL_OPT_SIZE_HINT);
                EXPECT_EQ(r.fault, "");
                EXPECT_EQ(r.produced, r.output.size());
                if (split == Split::whole) {
                    first = r;
                    continue;
                }
                EXPECT_EQ(r.status, first.status);
                EXPECT_TRUE(r.output == first.output);
            }
            if (m.method == 1) {
                EXPECT_TRUE(first.output == m.plain) << "the size makes no difference";
                // Only n + 10, or a size above n for a very small member, asks for more than the
                // data gives; the output is the same in either case.
                EXPECT_EQ(first.status, size > n ? OVREL_ERR_TRUNCATED : OVREL_END);
            } else if (size > n) {
                // The data ends first, however far its last bits decode.
                EXPECT_EQ(first.status, OVREL_ERR_TRUNCATED);
                EXPECT_TRUE(prefix(first.output, n) == m.plain) << "the member, then what its last bits decode to";
            } else {
                EXPECT_EQ(first.status, OVREL_END);
                EXPECT_GE(first.output.size(), size);
                EXPECT_LE(first.output.size(), size == 0 ? 0 : size + LONGEST_STEP_PAST);
                // prefix stops at the end of the plain data, so this also fails if the output runs
                // past the member.
                EXPECT_TRUE(first.output == prefix(m.plain, first.output.size()));
                if (size == 0) {
                    EXPECT_LT(first.unused, m.data.size()) << "the tables are read all the same";
                }
            }
        }
    }
}

TEST(InterfaceSizeHint, DamageIsAnErrorAfterEveryByteBeforeIt)
{
    for (const DamageCase& c : damage_cases()) {
        for (Split split : {Split::whole, Split::single_bytes, Split::random}) {
            // `before` is shorter than the hinted size in each case, so the hint cannot stop the
            // decoder ahead of the damage.
            FeedResult r = feed_decoder(c.method, c.flags, c.data, c.size, split, 5, OVREL_OPT_SIZE_HINT);
            EXPECT_EQ(r.fault, "") << c.name;
            EXPECT_EQ(r.status, OVREL_ERR_DATA) << c.name;
            EXPECT_EQ(r.output, c.before) << c.name;
            EXPECT_EQ(r.produced, c.before.size()) << c.name;
        }
    }
}

// A member cut short: with in_done the decoder gives out what the data gives
// and says that it ended before the size; without it, it waits for more.
TEST(InterfaceSizeHint, CutDataIsToldApartAfterAllItGives)
{
    for (const GeneratedMember& m : generated_members()) {
        if (m.data.size() < 4) continue;
        SCOPED_TRACE(m.name);
        Bytes part = prefix(m.data, m.data.size() / 2);
        ovrel_decoder* d;
        ASSERT_EQ(ovrel_decoder_open(&d, m.method, m.flags, m.plain.size(), OVREL_OPT_SIZE_HINT), OVREL_OK);
        // Twice the member's size is more room than half of the data is expected to fill, so the
        // decoder stops for want of input and not for want of room.
        Call waiting = call(d, part, 2 * m.plain.size(), false);
        EXPECT_EQ(waiting.status, OVREL_OK);
        EXPECT_EQ(waiting.left, 0u);
        Call ended = call(d, {}, 2 * m.plain.size(), true);
        // Only truncation is accepted here, while the test with an exact size also allows a data
        // error after a cut.
        EXPECT_EQ(ended.status, OVREL_ERR_TRUNCATED);
        Bytes given = waiting.output;
        given.insert(given.end(), ended.output.begin(), ended.output.end());
        EXPECT_EQ(ovrel_decoder_produced(d), given.size());
        EXPECT_LT(given.size(), m.plain.size());
        FeedResult fed = feed_decoder(m.method, m.flags, part, m.plain.size(), Split::single_bytes, 1, OVREL_OPT_SIZE_HINT);
        EXPECT_EQ(fed.fault, "");
        EXPECT_EQ(fed.status, OVREL_ERR_TRUNCATED);
        EXPECT_TRUE(fed.output == given);
        EXPECT_EQ(call(d, m.data, 10, true).status, OVREL_ERR_TRUNCATED) << "the status is kept";
        ovrel_decoder_free(d);
    }
}
