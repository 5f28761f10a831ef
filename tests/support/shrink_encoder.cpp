/*
 * Compresses with a table of strings that grows as codes are sent. For each byte the longest known
 * string is extended; when that fails, its code is sent, the table may be partly cleared, and the
 * extended string is added, in that order. Control codes tell the decoder of wider codes and of
 * clears.
 */
#include "support/shrink_encoder.h"

#include "support/bit_writer.h"

namespace {

constexpr int CONTROL = 256;
constexpr int FIRST_STRING = 257;
constexpr int LIMIT = 8192;
constexpr int MAX_WIDTH = 13;
constexpr uint16_t NONE = 0;  // no child: code 0 is never a child

// The encoder keeps the same table as the decoder: a code from 257 up is its
// prefix code plus one byte; children[prefix * 256 + byte] finds it again.
struct Encoder {
    ShrinkOptions options;
    BitWriter bits;
    int width = 9;
    int next_free = FIRST_STRING;
    std::vector<int> prefix = std::vector<int>(LIMIT, -1);
    std::vector<uint8_t> suffix = std::vector<uint8_t>(LIMIT, 0);
    // One slot for each pair of code and byte, 4 MB in all, so a string is extended with a single
    // lookup.
    std::vector<uint16_t> children = std::vector<uint16_t>(size_t(LIMIT) * 256, NONE);
    size_t codes_since_clear = 0;
    ShrinkStats stats;

    void emit(int code)
    {
        // The width grows just when a code needs it: code 512 at width 9 first sends 256 and 1 in
        // 9 bits, then goes out in 10. LIMIT keeps codes below 8192, so 13 bits suffice.
        while (code >= (1 << width) && width < MAX_WIDTH) {
            bits.put(CONTROL, width);
            bits.put(1, width);
            width++;
            stats.widenings++;
        }
        bits.put(uint32_t(code), width);
        codes_since_clear++;
        stats.codes++;
    }

    // The codes a partial clear frees: the leaves among 257..next_free-1.
    std::vector<int> leaves() const
    {
        std::vector<bool> has_child(LIMIT, false);
        // A prefix below 257 is a plain byte, which is not in the table and is not marked.
        for (int c = FIRST_STRING; c < next_free; c++)
            if (prefix[c] >= FIRST_STRING) has_child[size_t(prefix[c])] = true;
        std::vector<int> out;
        for (int c = FIRST_STRING; c < next_free; c++)
            if (!has_child[size_t(c)]) out.push_back(c);
        return out;
    }

    // The decoder builds the next string on the code just sent, so a clear
    // must not free that code.
    bool clear_is_safe(int last_sent) const
    {
        // Plain bytes are not freed, and codes from next_free up are outside the range that
        // leaves() looks at.
        if (last_sent < FIRST_STRING || last_sent >= next_free) return true;
        for (int c : leaves())
            if (c == last_sent) return false;
        return true;
    }

    void partial_clear()
    {
        bits.put(CONTROL, width);
        bits.put(2, width);
        // The list is complete before anything is freed, so a code that loses its last child here
        // stays. If 258 extends 257, this clear frees 258 and keeps 257. The code width does not
        // shrink.
        for (int c : leaves()) {
            size_t slot = size_t(prefix[size_t(c)]) * 256 + suffix[size_t(c)];
            if (children[slot] == c) children[slot] = NONE;
            prefix[size_t(c)] = -1;
        }
        next_free = FIRST_STRING;
        while (next_free < LIMIT && prefix[size_t(next_free)] != -1) next_free++;
        codes_since_clear = 0;
        stats.clears++;
    }

    bool wants_clear() const
    {
        if (options.clear_after_codes != 0 && codes_since_clear >= options.clear_after_codes) return true;
        return options.clear_when_full && next_free == LIMIT;
    }

    void add(int code, uint8_t byte)
    {
        // A full table takes no more strings, but those in it stay in use.
        if (next_free >= LIMIT) return;
        prefix[size_t(next_free)] = code;
        suffix[size_t(next_free)] = byte;
        children[size_t(code) * 256 + byte] = uint16_t(next_free);
        // After a clear, codes still in use can lie between the free ones and are stepped over.
        next_free++;
        while (next_free < LIMIT && prefix[size_t(next_free)] != -1) next_free++;
    }
};

}  // namespace

Bytes shrink_bytes(const Bytes& plain, const ShrinkOptions& options, ShrinkStats* stats)
{
    if (stats) *stats = ShrinkStats{};
    if (plain.empty()) return {};
    Encoder e;
    e.options = options;
    int w = plain[0];
    for (size_t i = 1; i < plain.size(); i++) {
        uint8_t c = plain[i];
        uint16_t child = e.children[size_t(w) * 256 + c];
        if (child != NONE) {
            w = child;
            continue;
        }
        e.emit(w);
        // A clear that would free the code just sent is put off; the wish still stands after the
        // next code. For four equal bytes 97 the codes are 97, 257, 97.
        if (e.wants_clear() && e.clear_is_safe(w)) e.partial_clear();
        e.add(w, c);
        w = c;
    }
    e.emit(w);
    if (stats) *stats = e.stats;
    return e.bits.finish();
}

// Writes the codes exactly as given, each in its own width; no control codes are added.
Bytes pack_codes(const std::vector<Code>& codes)
{
    BitWriter w;
    for (const Code& c : codes) w.put(c.value, c.width);
    return w.finish();
}
