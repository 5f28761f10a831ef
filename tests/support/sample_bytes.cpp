/*
 * Generates test bytes from a seeded std::mt19937, so a size and seed give the same result on each
 * run with a given library. The two text generators append whole words and separators until they
 * reach the size, then cut to it exactly, so the last word may be incomplete. The standard fixes
 * the generator's sequence but not the distributions', so text may differ between standard
 * libraries, while sample_random does not.
 */
#include "support/sample_bytes.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

Bytes sample_text(size_t size, uint32_t seed)
{
    static const char* const words[] = {
        "the",     "archive", "member", "of",      "and",   "a",       "to",     "data",   "in",
        "is",      "file",    "name",   "that",    "with",  "for",     "each",   "code",   "table",
        "stream",  "byte",    "block",  "header",  "size",  "central", "local",  "offset", "entry",
        "when",    "not",     "it",     "be",      "by",    "from",    "output", "input",  "bits",
        "string",  "length",  "first",  "last",    "next",  "value",   "count",  "error",  "then",
        "written", "read",    "at",     "or",      "this"};
    constexpr size_t word_count = sizeof words / sizeof words[0];
    std::mt19937 rng(seed);
    // A skewed choice, as in prose: a few words are common, most are rare.
    std::geometric_distribution<size_t> pick(0.12);
    Bytes out;
    out.reserve(size + 16);
    size_t line = 0;
    while (out.size() < size) {
        // The geometric draw has no upper bound, so the remainder keeps it inside the table. The
        // first word comes up about 12% of the time, the second about 10.6%.
        const char* w = words[pick(rng) % word_count];
        for (const char* p = w; *p; p++) out.push_back(uint8_t(*p));
        line += std::char_traits<char>::length(w) + 1;
        // The limit is drawn again after each word, between 60 and 74, so line lengths vary.
        if (line > 60 + rng() % 15) {
            out.push_back('.');
            out.push_back('\n');
            line = 0;
        } else {
            out.push_back(' ');
        }
    }
    out.resize(size);
    return out;
}

Bytes sample_random(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out) b = uint8_t(rng());
    return out;
}

Bytes sample_prose(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    // A vocabulary of made-up words; their use follows a log-uniform rank, so
    // that few are frequent and most are rare.
    constexpr size_t vocabulary = 6000;
    static const char letters[] = "etaoinshrdlcumwfgypbvkjxqz";
    std::vector<std::string> words(vocabulary);
    std::geometric_distribution<int> letter(0.18);
    for (auto& w : words) {
        // Gives 1 to 11 letters, about 6 on average; the sum of three draws favours middle
        // lengths. The 1 matters: capitalising below needs a first letter.
        size_t length = 1 + rng() % 4 + rng() % 5 + rng() % 4;
        for (size_t i = 0; i < length; i++) w.push_back(letters[letter(rng) % 26]);
    }
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Bytes out;
    out.reserve(size + 32);
    size_t line = 0;
    bool sentence_start = true;
    while (out.size() < size) {
        std::string w;
        if (rng() % 40 == 0) {
            w = std::to_string(rng() % 100000);
        } else {
            // exp(u * ln 6000) runs from 1 to 6000 as u goes from 0 to 1. At u = 0.5 it is about
            // 77, so half the picks come from the first 77 or so words. The remainder guards the
            // index should rounding reach 6000.
            w = words[size_t(std::exp(unit(rng) * std::log(double(vocabulary)))) % vocabulary];
            if (sentence_start || rng() % 25 == 0) w[0] = char(w[0] - 'a' + 'A');
        }
        sentence_start = false;
        out.insert(out.end(), w.begin(), w.end());
        line += w.size() + 1;
        // One word in 16 on average ends a sentence and one in 16 takes a comma.
        uint32_t r = rng() % 16;
        if (r == 0) {
            out.push_back('.');
            sentence_start = true;
        } else if (r == 1) {
            out.push_back(',');
        }
        if (line > 58 + rng() % 18) {
            out.push_back('\n');
            line = 0;
        } else {
            out.push_back(' ');
        }
    }
    out.resize(size);
    return out;
}
