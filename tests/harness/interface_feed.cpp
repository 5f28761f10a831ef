#include "harness/interface_feed.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "support/implode_encoder.h"
#include "support/reduce_encoder.h"
#include "support/sample_bytes.h"
#include "support/shrink_encoder.h"

namespace {

constexpr size_t MAX_PIECE = 65536;
constexpr uint8_t GUARD = 0xA5;  // around the room: must stay as it is
constexpr size_t GUARD_SIZE = 64;

// Of eight equally likely draws, one gives 0, three give 1 to 8, two give up to 512, one up to
// 8192 and one up to MAX_PIECE.
size_t random_size(std::mt19937& rng)
{
    // Mostly small pieces, where the splits fall inside codes and steps,
    // now and then large ones, and empty ones.
    switch (rng() % 8) {
    case 0: return 0;
    case 1: case 2: case 3: return 1 + rng() % 8;
    case 4: case 5: return 1 + rng() % 512;
    case 6: return 1 + rng() % 8192;
    default: return 1 + rng() % MAX_PIECE;
    }
}

}  // namespace

FeedResult feed_decoder(unsigned method, unsigned flags, const Bytes& data, uint64_t size, Split split,
                        uint32_t seed, unsigned options)
{
    FeedResult r;
    ovrel_decoder* d;
    r.status = ovrel_decoder_open(&d, method, flags, size, options);
    if (r.status != OVREL_OK) return r;
    std::mt19937 rng(seed);
    std::vector<uint8_t> room_block;
    size_t offset = 0;
    bool done_given = false;
    // The unused part of a piece is given again at the start of the next.
    for (;;) {
        size_t piece = 0, room = 0;
        // With the size as a hint the output may go past it, far for shrink.
        size_t whole_room = options & OVREL_OPT_SIZE_HINT ? std::max(size_t(size), 8 * data.size()) + 1024 : size_t(size) + 1;
        if (split == Split::whole || split == Split::single_byte_room) {
            piece = data.size() - offset;
            room = split == Split::whole ? whole_room : 1;
        } else if (split == Split::single_bytes || split == Split::single_byte_input) {
            piece = offset < data.size() ? 1 : 0;
            room = split == Split::single_bytes ? 1 : whole_room;
        } else {
            piece = random_size(rng);
            room = random_size(rng);
        }
        // Once in_done is said, every call gives all the input not used yet.
        if (piece > data.size() - offset || done_given) piece = data.size() - offset;
        // in_done with the last piece, or (randomly) only in a later empty call.
        bool last = offset + piece == data.size();
        bool in_done = last && (split != Split::random || done_given || rng() % 2 == 0);

        // Each piece in a block of its own, so that the sanitizers see a read
        // past either end; the whole input is passed where it lies.
        std::unique_ptr<uint8_t[]> copy;
        const uint8_t* in_start = data.data() + offset;
        if (split != Split::whole && split != Split::single_byte_room) {
            copy.reset(new uint8_t[piece > 0 ? piece : 1]);
            if (piece > 0) memcpy(copy.get(), data.data() + offset, piece);
            in_start = copy.get();
        }
        room_block.assign(room + 2 * GUARD_SIZE, GUARD);
        uint8_t* out_start = room_block.data() + GUARD_SIZE;

        const uint8_t* in = piece > 0 ? in_start : nullptr;
        size_t in_left = piece;
        uint8_t* out = room > 0 ? out_start : nullptr;
        size_t out_left = room;
        ovrel_status s = ovrel_decode(d, &in, &in_left, in_done ? 1 : 0, &out, &out_left);
        r.calls++;
        if (in_done) done_given = true;

        size_t used = piece - in_left, wrote = room - out_left;
        if (in_left > piece || out_left > room) r.fault = "a count went up";
        else if (piece > 0 && in != in_start + used) r.fault = "the input pointer moved otherwise than its count";
        else if (room > 0 && out != out_start + wrote) r.fault = "the output pointer moved otherwise than its count";
        for (size_t i = 0; i < GUARD_SIZE && r.fault.empty(); i++)
            if (room_block[i] != GUARD || room_block[GUARD_SIZE + room + i] != GUARD)
                r.fault = "a byte outside the room was written";
        if (!r.fault.empty()) break;
        r.output.insert(r.output.end(), out_start, out_start + wrote);
        offset += used;
        r.unused = data.size() - offset;
        r.status = s;
        if (ovrel_decoder_produced(d) != r.output.size()) r.fault = "produced counts other bytes than were given out";
        if (r.output.size() > size && !(options & OVREL_OPT_SIZE_HINT)) r.fault = "more output than the member's size";
        if (!r.fault.empty() || s != OVREL_OK) break;
        // OK asks for input (all of it used, none promised to be missing)
        // or for room (all of it filled); so a call moves something, and
        // once in_done is said, every call with room does.
        if (out_left > 0 && (in_left > 0 || in_done)) {
            r.fault = in_done ? "OK after in_done with room left" : "OK with input and room left";
            break;
        }
    }
    r.produced = ovrel_decoder_produced(d);
    ovrel_decoder_free(d);
    return r;
}

FeedResult decode_all(unsigned method, unsigned flags, const Bytes& data, uint64_t size)
{
    FeedResult r;
    std::vector<uint8_t> zeros(size_t(size) + 1, 0x00), ones(size_t(size) + 1, 0xFF);
    // Room for exactly `size` bytes: the one beyond must stay as it is.
    ovrel_status s0 = ovrel_decode_all(method, flags, data.data(), data.size(), zeros.data(), size);
    ovrel_status s1 = ovrel_decode_all(method, flags, data.data(), data.size(), ones.data(), size);
    if (s0 != s1) r.fault = "two runs gave different statuses";
    if (zeros[size_t(size)] != 0x00 || ones[size_t(size)] != 0xFF) r.fault = "a byte past the size was written";
    // An unwritten byte is 0x00 in one buffer and 0xFF in the other, so the first difference marks
    // the end of what both runs wrote.
    size_t written = 0;
    while (written < size && zeros[written] == ones[written]) written++;
    r.output.assign(zeros.begin(), zeros.begin() + long(written));
    r.status = s0;
    return r;
}

Bytes damaged_copy(const Bytes& data, int round, uint32_t& state)
{
    Bytes bad = data;
    state = state * 1103515245u + 12345u;
    if (round % 3 == 0) bad.resize(bad.size() * size_t(round + 1) / 13);
    else bad[(state >> 8) % bad.size()] ^= uint8_t(1u << ((state >> 4) % 8));
    return bad;
}

static Bytes joined(const Bytes& a, const Bytes& b)
{
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

static std::vector<GeneratedMember> make_generated_members()
{
    std::vector<GeneratedMember> m;
    Bytes text = sample_text(40000, 7);
    Bytes mixed = joined(sample_text(20000, 8), sample_random(3000, 9));

    m.push_back({"shrink_text", 1, 0, text, shrink_bytes(text)});
    m.push_back({"shrink_partial_clears", 1, 0, mixed, shrink_bytes(mixed, {400, true})});
    Bytes random = sample_random(5000, 10);
    m.push_back({"shrink_random", 1, 0, random, shrink_bytes(random)});
    m.push_back({"shrink_one_byte", 1, 0, to_bytes("x"), shrink_bytes(to_bytes("x"))});
    // Factor 1 to 4 is method 2 to 5.
    for (int factor = 1; factor <= 4; factor++)
        m.push_back({"reduce_factor_" + std::to_string(factor), unsigned(factor + 1), 0, mixed,
                     reduce_encode(mixed, factor)});
    const char* variants[] = {"implode_4k_two_trees", "implode_8k_two_trees", "implode_4k_three_trees",
                              "implode_8k_three_trees"};
    // Bit 0 of v picks the 8K dictionary and bit 1 the literal tree, in the order of the names
    // above: v = 2 gives the small dictionary with three trees.
    for (int v = 0; v < 4; v++) {
        ImplodeOptions o;
        o.large_dictionary = (v & 1) != 0;
        o.literal_tree = (v & 2) != 0;
        Bytes plain = implode_sample_text(30000, uint32_t(v + 20));
        m.push_back({variants[v], 6, implode_flags(o), plain, implode(plain, o)});
    }
    ImplodeOptions literals;
    literals.literal_tree = true;
    literals.matches = false;
    Bytes noise = implode_sample_random(4000, 30);
    m.push_back({"implode_literals_only", 6, implode_flags(literals), noise, implode(noise, literals)});
    return m;
}

const std::vector<GeneratedMember>& generated_members()
{
    // Built on the first call and kept until the program ends, so references to members stay valid
    // across tests.
    static const std::vector<GeneratedMember> members = make_generated_members();
    return members;
}
