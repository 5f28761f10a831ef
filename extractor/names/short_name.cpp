#include "extractor/names/short_name.h"

#include <cstring>

static bool is_separator(char c) { return c == '/' || c == '\\'; }

static bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

static size_t smaller(size_t a, size_t b) { return a < b ? a : b; }

// Format notes:
// - Every "." of a component becomes "_"; the last one is the dot that may
//   come back as the extension's dot. Without any ".", the last "_" serves
//   as the dot (so "data_txt" becomes "data.txt").
// - With B characters before the dot and E from the dot on (dot included),
//   the dot is kept when B > 0 and either the extension is short (E <= 4) or
//   the name is long with a real stem (L > 8 and B > 3); the output is then
//   the first 8 of the stem and the first 4 of the extension. Otherwise the
//   component is cut to 8 characters with its dots as "_".
// - Output never outruns input, so the rewrite can run in place from the
//   front with overlapping moves.
static char* shorten_component(char* in, char* end, char* out)
{
    size_t length = size_t(end - in);
    char* dot = nullptr;
    for (char* p = in; p < end; p++)
        if (*p == '.') *p = '_', dot = p;
    if (!dot)
        for (char* p = in; p < end; p++)
            if (*p == '_') dot = p;

    if (dot) {
        size_t before = size_t(dot - in);
        size_t from_dot = size_t(end - dot);
        if (before > 0 && (from_dot <= 4 || (length > 8 && before > 3))) {
            *dot = '.';
            size_t stem = smaller(before, 8);
            memmove(out, in, stem);
            out += stem;
            size_t extension = smaller(from_dot, 4);
            memmove(out, dot, extension);
            return out + extension;
        }
        if (length == 1) *in = '.';
    }
    size_t kept = smaller(length, 8);
    memmove(out, in, kept);
    return out + kept;
}

void make_short_name(char* text)
{
    char* work = text;
    if (is_ascii_letter(work[0]) && work[1] == ':') work += 2;
    char* specials_from = work;
    if (is_separator(*work)) work++;

    char* out = work;
    char* in = work;
    while (*in) {
        char* end = in;
        while (*end && !is_separator(*end)) end++;
        char separator = *end;
        out = shorten_component(in, end, out);
        if (separator == 0) break;
        *out++ = separator;
        in = end + 1;
    }
    *out = 0;

    for (char* p = specials_from; *p; p++)
        if (strchr(SHORT_NAME_SPECIALS, *p)) *p = '_';
}
