#include "common/wildcard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/standard_output.h"

// Format notes:
// - Characters are unsigned bytes; "/" is an ordinary character.
// - "*" matches any run, the empty run first; "?" one character; "[...]" one
//   character of a class, "[!...]" one character outside it; "\c" is c.
// - Letters are folded only in the literal rule, never inside a class.
// - A class is checked for its closing "]" only when the matcher reaches it
//   with a name character left; the error then ends the whole run.

[[noreturn]] static void class_error()
{
    printf("Character class error\n");
    exit(finish_standard_output(1));
}

static uint8_t fold_letter(uint8_t c, bool fold)
{
    return fold && c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : c;
}

// The literal at pattern[0], which may be escaped; *width is its length in
// the pattern. A backslash at the end of the pattern stands for itself, so
// that nothing is read behind the terminator.
static uint8_t literal_at(const uint8_t* pattern, int* width)
{
    if (pattern[0] == '\\' && pattern[1] != '\0') {
        *width = 2;
        return pattern[1];
    }
    *width = 1;
    return pattern[0];
}

uint8_t parse_class_char(const char** cursor)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*cursor);
    uint8_t c = *p;
    // A range written as "a-" at the end of the pattern asks for one more
    // character: the terminator is not stepped over.
    if (c == '\0') return 0;
    ++p;
    if (c == '\\' && *p != '\0') {
        c = *p++;
        if (c >= '0' && c <= '7') {
            unsigned value = c - '0';
            for (int digits = 1; digits < 3 && *p >= '0' && *p <= '7'; ++digits) value = value * 8 + (*p++ - '0');
            c = uint8_t(value);
        }
    }
    *cursor = reinterpret_cast<const char*>(p);
    return c;
}

void parse_class_range(const char** cursor, uint8_t* lo, uint8_t* hi)
{
    *lo = parse_class_char(cursor);
    if (**cursor == '-') {
        ++*cursor;
        *hi = parse_class_char(cursor);
    } else {
        *hi = *lo;
    }
}

// Whether c passes the class that starts at pattern's "["; *rest is set to
// the pattern behind the closing "]".
static int class_answer(uint8_t c, const char* pattern, const char** rest)
{
    const char* p = pattern + 1;
    int answer = 0;
    if (*p == '!') {
        answer = 1;
        ++p;
    }
    const int on_hit = !answer;
    while (*p != ']' && *p != '\0') {
        uint8_t lo, hi;
        parse_class_range(&p, &lo, &hi);
        if (lo <= c && c <= hi) {
            answer = on_hit;
            while (*p != ']' && *p != '\0') ++p;
        }
    }
    if (*p != ']') class_error();
    *rest = p + 1;
    return answer;
}

int16_t match_char_class(const char* name, const char* pattern, bool fold)
{
    const char* rest;
    if (!class_answer(uint8_t(name[0]), pattern, &rest)) return 0;
    return wildcard_match_plain(name + 1, rest, fold) ? 1 : 0;
}

bool wildcard_match_plain(const char* name, const char* pattern, bool fold)
{
    const uint8_t* n = reinterpret_cast<const uint8_t*>(name);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pattern);
    switch (*p) {
    case '\0':
        return *n == '\0';
    case '*':
        for (const char* from = name;; ++from) {
            if (wildcard_match_plain(from, pattern + 1, fold)) return true;
            if (*from == '\0') return false;
        }
    case '?':
        return *n != '\0' && wildcard_match_plain(name + 1, pattern + 1, fold);
    case '[':
        return *n != '\0' && match_char_class(name, pattern, fold) == 1;
    default: {
        int width;
        uint8_t c = fold_letter(literal_at(p, &width), fold);
        return *n == c && wildcard_match_plain(name + 1, pattern + width, fold);
    }
    }
}

// Fast path.
//
// Format notes:
// - The plain form above is a depth-first search whose only choice points
//   are the stars. Here each star is a record on an explicit stack (so long
//   patterns cost no machine stack), and the pairs (star, name position)
//   whose continuation already failed are remembered, so that no pair is
//   searched twice: the work is bounded by stars x name length x pattern
//   length instead of growing exponentially with the stars.
// - A run of stars is one choice point: the plain form's later stars of the
//   run only retry, in the same order, positions the first one has tried.
// - The search tries the same pairs in the same order as the plain form and
//   skips only pairs known to fail (a pair that reached a class error would
//   have ended the run), so the answers and the class errors are the same.

struct StarPoint {
    size_t at;       // pattern index of the star (the first of a run)
    size_t rest;     // pattern index behind the star
    size_t ordinal;  // stars in the pattern before this one: its row in the memory
    size_t current;  // name position being tried, NOT_TRIED before the first
    size_t next;     // name position to try after it
};

constexpr size_t NOT_TRIED = SIZE_MAX;

// Kept from call to call, so that matching a long member list allocates
// only when a pattern or name is larger than any before.
static std::vector<StarPoint> star_points;
static std::vector<uint64_t> failed_pairs;

static size_t count_stars(const char* pattern, size_t from, size_t to)
{
    size_t count = 0;
    for (size_t k = from; k < to; ++k) count += pattern[k] == '*';
    return count;
}

bool wildcard_match(const char* name, const char* pattern, bool fold)
{
    const uint8_t* n = reinterpret_cast<const uint8_t*>(name);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pattern);
    const size_t name_length = strlen(name);
    const size_t row_width = name_length + 1;
    const size_t star_total = count_stars(pattern, 0, strlen(pattern));
    if (star_points.size() < star_total) star_points.resize(star_total);
    failed_pairs.assign((star_total * row_width + 63) / 64, 0);

    size_t depth = 0;
    size_t i = 0, j = 0;  // name and pattern positions
    for (;;) {
        bool backtrack = false;
        switch (p[j]) {
        case '\0':
            if (i == name_length) return true;
            backtrack = true;
            break;
        case '*': {
            size_t ordinal = depth == 0 ? count_stars(pattern, 0, j)
                                        : star_points[depth - 1].ordinal +
                                              count_stars(pattern, star_points[depth - 1].at, j);
            // A run of stars matches what one star matches, tried in the same order.
            size_t rest = j + 1;
            while (p[rest] == '*') ++rest;
            star_points[depth++] = StarPoint{j, rest, ordinal, NOT_TRIED, i};
            backtrack = true;  // take the star's first untried position below
            break;
        }
        case '?':
            if (i == name_length) {
                backtrack = true;
            } else {
                ++i;
                ++j;
            }
            break;
        case '[': {
            const char* rest;
            if (i == name_length || !class_answer(n[i], pattern + j, &rest)) {
                backtrack = true;
            } else {
                ++i;
                j = size_t(rest - pattern);
            }
            break;
        }
        default: {
            int width;
            uint8_t c = fold_letter(literal_at(p + j, &width), fold);
            if (n[i] != c) {
                backtrack = true;
            } else {
                ++i;
                j += size_t(width);
            }
            break;
        }
        }
        if (!backtrack) continue;

        for (;;) {
            if (depth == 0) return false;
            StarPoint& top = star_points[depth - 1];
            const size_t row = top.ordinal * row_width;
            if (top.current != NOT_TRIED) {
                size_t bit = row + top.current;
                failed_pairs[bit / 64] |= uint64_t(1) << (bit % 64);
            }
            while (top.next <= name_length) {
                size_t bit = row + top.next;
                if (!(failed_pairs[bit / 64] >> (bit % 64) & 1)) break;
                ++top.next;
            }
            if (top.next <= name_length) {
                top.current = top.next++;
                i = top.current;
                j = top.rest;
                break;
            }
            --depth;
        }
    }
}
