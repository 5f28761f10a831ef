#include "support/sample_bytes.h"

#include <random>
#include <string>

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
        const char* w = words[pick(rng) % word_count];
        for (const char* p = w; *p; p++) out.push_back(uint8_t(*p));
        line += std::char_traits<char>::length(w) + 1;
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
