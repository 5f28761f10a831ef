/*
 * Compresses in two stages. The first walks the input greedily and writes literals and copies as a
 * byte stream in which 144 marks a copy. The second codes each stage byte in the context of the
 * byte before it, by an index when that context's follower set holds it. The sets are chosen from
 * the finished stage, so the first stage must be complete before packing starts. Factors index
 * factor_rows unchecked and must be 1 to 4.
 */
#include "support/reduce_encoder.h"

#include <algorithm>
#include <array>

#include "support/bit_writer.h"

namespace {

// How the byte after the escape is divided for a factor: length in the bits of length_mask, the
// high part of the distance from distance_shift up. Row 0 just fills the place below factor 1.
struct FactorRow {
    int length_mask;
    int distance_shift;
};
const FactorRow factor_rows[5] = {{0, 0}, {127, 7}, {63, 6}, {31, 5}, {15, 4}};

constexpr int SHORTEST = 3;
constexpr int WINDOW = 8192;  // above every farthest distance
constexpr int HASH_BITS = 15;
constexpr int CHAIN_DEPTH = 48;

// Bits that index n followers, at least 1 even for a single one: 1 and 2 give 1, 3 gives 2, 63
// gives 6.
int index_width(int n)
{
    int b = 1;
    while ((1 << b) < n) b++;
    return b;
}

// Reads three bytes, so both callers first check that many are left. Different triples may share a
// value, which is harmless because the finder compares the bytes themselves.
uint32_t hash3(const uint8_t* p)
{
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return (v * 2654435761u) >> (32 - HASH_BITS);
}

}  // namespace

int reduce_longest_copy(int factor) { return factor_rows[factor].length_mask + 255 + SHORTEST; }
int reduce_farthest_distance(int factor) { return 256 << factor; }

void append_reduce_literal(Bytes& stage, uint8_t byte)
{
    stage.push_back(byte);
    if (byte == REDUCE_ESCAPE) stage.push_back(0);
}

bool append_reduce_copy(Bytes& stage, int factor, int length, int distance)
{
    const FactorRow& row = factor_rows[factor];
    if (length < SHORTEST || length > reduce_longest_copy(factor)) return false;
    if (distance < 1 || distance > reduce_farthest_distance(factor)) return false;
    int len = length - SHORTEST;
    int high = (distance - 1) >> 8;
    int low_length = len < row.length_mask ? len : row.length_mask;
    // Factor 1, length 130, distance 300: len is 127 and high is 1, so this byte is 128 | 127 =
    // 255. The full length field calls for an extra byte, here 0, and the low distance byte is 299
    // & 255 = 43.
    int match_byte = (high << row.distance_shift) | low_length;
    if (match_byte == 0) return false;
    stage.push_back(REDUCE_ESCAPE);
    stage.push_back(uint8_t(match_byte));
    if (low_length == row.length_mask) stage.push_back(uint8_t(len - row.length_mask));
    stage.push_back(uint8_t((distance - 1) & 0xFF));
    return true;
}

Bytes reduce_first_stage(const Bytes& plain, int factor, ReduceStats* stats)
{
    const int longest = reduce_longest_copy(factor);
    const int farthest = reduce_farthest_distance(factor);
    std::vector<int32_t> head(size_t(1) << HASH_BITS, -1);
    std::vector<int32_t> prev(WINDOW, -1);
    const int32_t n = int32_t(plain.size());
    ReduceStats local;
    Bytes stage;
    stage.reserve(plain.size() + plain.size() / 8);

    auto insert = [&](int32_t pos) {
        if (pos + SHORTEST > n) return;
        uint32_t h = hash3(&plain[size_t(pos)]);
        prev[size_t(pos % WINDOW)] = head[h];
        head[h] = pos;
    };

    int32_t pos = 0;
    while (pos < n) {
        int best_len = 0, best_dist = 0;
        if (pos + SHORTEST <= n) {
            int32_t cand = head[hash3(&plain[size_t(pos)])];
            int limit = std::min(longest, int(n - pos));
            // Candidates come newest first, so distances grow along the chain and the first one
            // too far ends the search. A candidate may run on into the bytes at pos, which gives a
            // copy longer than its distance.
            for (int depth = 0; depth < CHAIN_DEPTH && cand >= 0 && pos - cand <= farthest; depth++) {
                int len = 0;
                while (len < limit && plain[size_t(cand + len)] == plain[size_t(pos + len)]) len++;
                int dist = pos - cand;
                bool codable = len > SHORTEST || (len == SHORTEST && dist > 256);
                if (codable && len > best_len) {
                    best_len = len;
                    best_dist = dist;
                    if (len == limit) break;
                }
                int32_t older = prev[size_t(cand % WINDOW)];
                if (older >= cand) break;  // the slot was reused by a newer position
                cand = older;
            }
        }
        if (best_len >= SHORTEST && append_reduce_copy(stage, factor, best_len, best_dist)) {
            local.copies++;
            local.longest = std::max(local.longest, best_len);
            local.farthest = std::max(local.farthest, best_dist);
            // Positions inside the copy are entered too, so that later copies can start from them.
            for (int k = 0; k < best_len; k++) insert(pos + k);
            pos += best_len;
        } else {
            append_reduce_literal(stage, plain[size_t(pos)]);
            insert(pos);
            pos++;
        }
    }
    if (stats) *stats = local;
    return stage;
}

// Each context keeps the number of followers that codes its pairs in the
// fewest bits, the set's own storage counted.
ReduceFollowers choose_followers(const Bytes& stage)
{
    std::vector<std::array<uint32_t, 256>> pairs(256);
    for (auto& row : pairs) row.fill(0);
    // The first byte counts in context 0, as reduce_pack codes it; the two must agree for the
    // costs to hold.
    int last = 0;
    for (uint8_t b : stage) {
        pairs[size_t(last)][b]++;
        last = b;
    }
    ReduceFollowers f;
    for (int c = 0; c < 256; c++) {
        std::vector<int> order(256);
        for (int v = 0; v < 256; v++) order[size_t(v)] = v;
        const auto& counts = pairs[size_t(c)];
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return counts[size_t(a)] > counts[size_t(b)]; });
        uint64_t total = 0;
        for (uint32_t k : counts) total += k;
        uint64_t best_cost = total * 8;
        int best_k = 0;
        uint64_t covered = 0;
        for (int k = 1; k <= REDUCE_MAX_FOLLOWERS && counts[size_t(order[size_t(k - 1)])] > 0; k++) {
            covered += counts[size_t(order[size_t(k - 1)])];
            // 8 bits store each follower, a covered byte takes a flag and an index, any other a
            // flag and 8 bits. With 100 pairs, 60 of them on the top follower, k = 1 costs 8 + 120
            // + 360 = 488 against 800 without a set.
            uint64_t cost = 8 * uint64_t(k) + covered * uint64_t(1 + index_width(k)) + (total - covered) * 9;
            if (cost < best_cost) {
                best_cost = cost;
                best_k = k;
            }
        }
        for (int k = 0; k < best_k; k++) f.sets[c].push_back(uint8_t(order[size_t(k)]));
    }
    return f;
}

Bytes reduce_pack(const Bytes& stage, const ReduceFollowers& followers)
{
    std::vector<std::array<int16_t, 256>> where(256);
    BitWriter w;
    for (int v = 255; v >= 0; v--) {
        const auto& set = followers.sets[v];
        where[size_t(v)].fill(-1);
        int n = int(std::min<size_t>(set.size(), REDUCE_MAX_FOLLOWERS));
        w.put(uint32_t(n), 6);
        for (int j = 0; j < n; j++) {
            w.put(set[size_t(j)], 8);
            // A value listed twice keeps its first index.
            if (where[size_t(v)][set[size_t(j)]] < 0) where[size_t(v)][set[size_t(j)]] = int16_t(j);
        }
    }
    int last = 0;
    for (uint8_t b : stage) {
        int n = int(std::min<size_t>(followers.sets[last].size(), REDUCE_MAX_FOLLOWERS));
        // An empty set means no flag bit, which is why choose_followers starts from 8 bits a byte
        // and not 9.
        if (n == 0) {
            w.put(b, 8);
        } else if (where[size_t(last)][b] >= 0) {
            w.put(0, 1);
            w.put(uint32_t(where[size_t(last)][b]), index_width(n));
        } else {
            w.put(1, 1);
            w.put(b, 8);
        }
        last = b;
    }
    return w.finish();
}

Bytes reduce_encode(const Bytes& plain, int factor, ReduceStats* stats)
{
    Bytes stage = reduce_first_stage(plain, factor, stats);
    return reduce_pack(stage, choose_followers(stage));
}
