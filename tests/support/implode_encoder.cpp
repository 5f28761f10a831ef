/*
 * Compresses bytes with the ZIP implode method and makes sample input for it. implode_parse turns
 * plain bytes into literals and copies. implode_items then counts the symbols, builds a code for
 * each tree the caller left empty, and writes the tables followed by the items. expand_items
 * rebuilds the plain bytes straight from the items, with no bit stream between. The sample makers
 * depend on size and seed alone, so a given call repeats its bytes.
 */
#include "support/implode_encoder.h"

#include <algorithm>
#include <queue>

// Also the most a table byte can hold, since bit_length_table stores length - 1 in four bits.
constexpr int MAX_CODE_LENGTH = 16;
constexpr uint32_t LONG_LENGTH_SYMBOL = 63;

uint16_t implode_flags(const ImplodeOptions& o)
{
    return uint16_t((o.large_dictionary ? 2 : 0) | (o.literal_tree ? 4 : 0));
}
int implode_window(const ImplodeOptions& o) { return o.large_dictionary ? 8192 : 4096; }
int implode_min_match(const ImplodeOptions& o) { return o.literal_tree ? 3 : 2; }
// Symbol 63 plus an extra byte of up to 255 is the longest length that can be written: 3 + 63 +
// 255 = 321 with a literal tree, 320 without.
int implode_max_match(const ImplodeOptions& o) { return implode_min_match(o) + 63 + 255; }
static int low_bits(const ImplodeOptions& o) { return o.large_dictionary ? 7 : 6; }

// Joins the two lightest nodes until one root is left; a symbol's code length is its depth below
// that root. Leaves are 0 to n - 1 and joined nodes follow, so 2 * n parents are enough. Equal
// weights are ordered by node number, which keeps the result repeatable.
static std::vector<uint8_t> huffman_lengths(const std::vector<uint64_t>& weights)
{
    size_t n = weights.size();
    std::vector<uint64_t> weight(weights);
    std::vector<int> parent(2 * n, -1);
    using Slot = std::pair<uint64_t, int>;
    std::priority_queue<Slot, std::vector<Slot>, std::greater<Slot>> queue;
    for (size_t i = 0; i < n; i++) queue.push({weight[i], int(i)});
    int next = int(n);
    while (queue.size() > 1) {
        Slot a = queue.top();
        queue.pop();
        Slot b = queue.top();
        queue.pop();
        parent[size_t(a.second)] = next;
        parent[size_t(b.second)] = next;
        weight.push_back(a.first + b.first);
        queue.push({a.first + b.first, next});
        next++;
    }
    std::vector<uint8_t> lengths(n);
    for (size_t i = 0; i < n; i++) {
        int depth = 0;
        for (int k = int(i); parent[size_t(k)] >= 0; k = parent[size_t(k)]) depth++;
        lengths[i] = uint8_t(depth);
    }
    return lengths;
}

std::vector<uint8_t> limited_code_lengths(const std::vector<uint32_t>& counts, int max_length)
{
    std::vector<uint64_t> weights(counts.size());
    // The added 1 gives symbols that never occur a weight too, so the tree stays complete. The
    // counts must not be empty.
    for (size_t i = 0; i < counts.size(); i++) weights[i] = uint64_t(counts[i]) + 1;
    for (;;) {
        std::vector<uint8_t> lengths = huffman_lengths(weights);
        if (*std::max_element(lengths.begin(), lengths.end()) <= max_length) return lengths;
        // Weights of 1000 and 1 become 501 and 1. Repeated, this brings every weight down to 1 or
        // 2, a nearly even tree, so the loop ends for the 64 and 256 symbols used here.
        for (uint64_t& w : weights) w = w / 2 + 1;  // flatter counts give shorter longest codes
    }
}

// Hands out codes from the longest length to the shortest, and from the highest symbol down within
// a length. value is kept left-aligned in 16 bits, and step is the room taken by the code before.
// Lengths 1, 2, 2 give symbol 2 the code 00, symbol 1 the code 01 and symbol 0 the code 1.
std::vector<PrefixCode> codes_from_lengths(const std::vector<uint8_t>& lengths)
{
    std::vector<int> order(lengths.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lengths[size_t(a)] < lengths[size_t(b)]; });
    std::vector<PrefixCode> codes(lengths.size());
    uint32_t value = 0, step = 0;
    int previous = -1;
    for (size_t i = order.size(); i-- > 0;) {
        int symbol = order[i];
        int length = lengths[size_t(symbol)];
        value += step;
        if (length != previous) step = 1u << (MAX_CODE_LENGTH - length);
        previous = length;
        codes[size_t(symbol)] = {(value & 0xFFFF) >> (MAX_CODE_LENGTH - length), length};
    }
    return codes;
}

Bytes bit_length_table(const std::vector<uint8_t>& lengths)
{
    Bytes stream{0};  // the size byte, set below
    for (size_t i = 0; i < lengths.size();) {
        size_t run = 1;
        while (run < 16 && i + run < lengths.size() && lengths[i + run] == lengths[i]) run++;
        // Low four bits hold length - 1, high four the run - 1. Sixty-four lengths of 6 make four
        // bytes of 0xF5, and the size byte, one less than their number, is 3.
        stream.push_back(uint8_t((lengths[i] - 1) | (run - 1) << 4));
        i += run;
    }
    stream[0] = uint8_t(stream.size() - 2);
    return stream;
}

// Greedy search: head holds the newest position for each hash of three bytes, and previous links
// it to older ones.
std::vector<ImplodeItem> implode_parse(const Bytes& plain, const ImplodeOptions& o)
{
    constexpr int HASH_BITS = 15;
    const int window = implode_window(o), min_match = implode_min_match(o), max_match = implode_max_match(o);
    std::vector<int> head(1u << HASH_BITS, -1), previous(plain.size(), -1);
    auto hash_at = [&](size_t p) {
        uint32_t h = uint32_t(plain[p]) << 16 | uint32_t(plain[p + 1]) << 8 | plain[p + 2];
        return (h * 2654435761u) >> (32 - HASH_BITS);
    };
    auto insert = [&](size_t p) {
        // The hash reads three bytes, so the last two positions are never entered.
        if (p + 3 > plain.size()) return;
        uint32_t h = hash_at(p);
        previous[p] = head[h];
        head[h] = int(p);
    };
    std::vector<ImplodeItem> items;
    size_t p = 0;
    while (p < plain.size()) {
        int best_length = 0, best_distance = 0;
        if (o.matches && p + 3 <= plain.size()) {
            int limit = int(std::min<size_t>(size_t(max_match), plain.size() - p));
            int tries = o.max_chain;
            for (int c = head[hash_at(p)]; c >= 0 && int(p) - c <= window && tries-- > 0; c = previous[size_t(c)]) {
                int length = 0;
                while (length < limit && plain[size_t(c) + size_t(length)] == plain[p + size_t(length)]) length++;
                // The chain runs from near to far, so on equal lengths the nearest copy stays.
                if (length > best_length) {
                    best_length = length;
                    best_distance = int(p) - c;
                    if (length == limit) break;
                }
            }
        }
        // Hash collisions can offer matches shorter than three bytes; these become literals even
        // where the format allows a copy of two.
        if (best_length >= min_match && best_length >= 3) {
            items.push_back({true, 0, uint32_t(best_distance), uint32_t(best_length)});
            // Positions inside the copy are entered as well, so later matches can start there.
            for (int i = 0; i < best_length; i++) insert(p + size_t(i));
            p += size_t(best_length);
        } else {
            items.push_back({false, plain[p], 0, 0});
            insert(p);
            p++;
        }
    }
    return items;
}

// Items must keep to the window and the match lengths of the same options: a length below the
// minimum would wrap in the subtraction, and a distance past the window would index beyond the 64
// distance symbols.
Bytes implode_items(const std::vector<ImplodeItem>& items, const ImplodeOptions& o, const ImplodeTrees& given)
{
    const int low = low_bits(o);
    const uint32_t min_match = uint32_t(implode_min_match(o));
    std::vector<uint32_t> literal_counts(256), length_counts(64), distance_counts(64);
    for (const ImplodeItem& item : items) {
        if (!item.is_copy) {
            literal_counts[item.literal]++;
            continue;
        }
        uint32_t length = item.length - min_match;
        length_counts[std::min(length, LONG_LENGTH_SYMBOL)]++;
        distance_counts[(item.distance - 1) >> low]++;
    }
    ImplodeTrees trees = given;
    if (trees.literal.empty()) trees.literal = limited_code_lengths(literal_counts, MAX_CODE_LENGTH);
    if (trees.length.empty()) trees.length = limited_code_lengths(length_counts, MAX_CODE_LENGTH);
    if (trees.distance.empty()) trees.distance = limited_code_lengths(distance_counts, MAX_CODE_LENGTH);
    std::vector<PrefixCode> literal_codes = codes_from_lengths(trees.literal);
    std::vector<PrefixCode> length_codes = codes_from_lengths(trees.length);
    std::vector<PrefixCode> distance_codes = codes_from_lengths(trees.distance);

    BitWriter w;
    if (o.literal_tree) w.put_bytes(bit_length_table(trees.literal));
    w.put_bytes(bit_length_table(trees.length));
    w.put_bytes(bit_length_table(trees.distance));
    for (const ImplodeItem& item : items) {
        if (!item.is_copy) {
            w.put(1, 1);
            if (o.literal_tree)
                w.put_code(literal_codes[item.literal]);
            else
                w.put(item.literal, 8);
            continue;
        }
        uint32_t distance_value = item.distance - 1;
        uint32_t length = item.length - min_match;
        w.put(0, 1);
        // The low bits go out as they are, and only the upper six are coded. With six low bits,
        // distance 300 is stored as 299: low part 43, symbol 4.
        w.put(distance_value & ((1u << low) - 1), low);
        w.put_code(distance_codes[distance_value >> low]);
        w.put_code(length_codes[std::min(length, LONG_LENGTH_SYMBOL)]);
        // The byte follows even when it is 0, because symbol 63 always announces it. With a
        // minimum of 3, length 70 gives symbol 63 and then 4.
        if (length >= LONG_LENGTH_SYMBOL) w.put(length - LONG_LENGTH_SYMBOL, 8);
    }
    return w.finish();
}

Bytes implode(const Bytes& plain, const ImplodeOptions& options)
{
    return implode_items(implode_parse(plain, options), options);
}

Bytes expand_items(const std::vector<ImplodeItem>& items)
{
    Bytes out;
    for (const ImplodeItem& item : items) {
        if (!item.is_copy) {
            out.push_back(item.literal);
            continue;
        }
        for (uint32_t i = 0; i < item.length; i++) {
            // Copying one byte at a time lets a copy overlap its own output: distance 1 repeats
            // the last byte. Positions before the start read as zero.
            int64_t from = int64_t(out.size()) - int64_t(item.distance);
            out.push_back(from < 0 ? 0 : out[size_t(from)]);
        }
    }
    return out;
}

// A state of zero would stay zero; the constants added to the seeds keep seed 0 clear of it.
static uint32_t next_random(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

Bytes implode_sample_random(size_t size, uint32_t seed)
{
    uint32_t state = seed * 2654435761u + 1;
    Bytes out(size);
    for (uint8_t& b : out) b = uint8_t(next_random(state) >> 11);
    return out;
}

Bytes implode_sample_text(size_t size, uint32_t seed)
{
    static const char* const syllables[] = {"ka", "re", "mon", "ti", "ve", "sor", "al", "un", "pe", "dis",
                                            "ho", "lu", "ster", "in", "ga", "o", "bri", "fen", "qua", "mi"};
    constexpr int SYLLABLES = sizeof syllables / sizeof syllables[0];
    // Fixed, so every seed draws from the same 600 words and changes only their order and the
    // marks.
    uint32_t vocabulary_state = 12345;
    std::vector<std::string> words;
    for (int i = 0; i < 600; i++) {
        std::string word;
        int parts = 1 + int(next_random(vocabulary_state) % 3);
        for (int k = 0; k < parts; k++) word += syllables[next_random(vocabulary_state) % SYLLABLES];
        words.push_back(word);
    }
    uint32_t state = seed * 2654435761u + 7;
    Bytes out;
    out.reserve(size + 32);
    int line = 0;
    while (out.size() < size) {
        // Skewed choice: small indices far more often, as in prose.
        uint32_t r = next_random(state);
        // The cube favours low indices: a draw of 500 gives word 75, and the highest, 999, gives
        // 599, the last word.
        size_t index = size_t((uint64_t(r % 1000) * (r % 1000) * (r % 1000)) / 1662000);
        const std::string& word = words[std::min(index, words.size() - 1)];
        out.insert(out.end(), word.begin(), word.end());
        line += int(word.size()) + 1;
        uint32_t mark = next_random(state) % 20;
        if (mark == 0) out.push_back(','), line++;
        if (mark == 1) out.push_back('.'), line++;
        if (line > 68) {
            out.push_back('\n');
            line = 0;
        } else {
            out.push_back(' ');
        }
    }
    // The last word and its marks can run past size, so the text is cut to fit.
    out.resize(size);
    return out;
}
