// The filespec matcher on (name, pattern). Input: one byte whose low bit is
// the fold flag, then the name, a zero byte, and the pattern. A pattern in
// which the matcher could reach an unclosed class is passed over, as that
// ends the program by design. The fast path is compared with the plain
// recursion wherever the latter stays small.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/wildcard.h"

// The plain recursion branches at every star: keep it to small cases.
constexpr size_t PLAIN_MAX_STARS = 3;
constexpr size_t PLAIN_MAX_NAME = 32;

// Whether any pattern position the matcher can reach starts a class that has
// no closing "]". Follows every way through the pattern: escapes, classes
// with their miss ending and their hit endings (the first "]" after each item).
static bool class_can_be_unclosed(const std::string& pattern)
{
    const char* base = pattern.c_str();
    const size_t n = pattern.size();
    std::vector<bool> seen(n + 1, false);
    std::vector<size_t> todo{0};
    while (!todo.empty()) {
        size_t at = todo.back();
        todo.pop_back();
        if (at > n || seen[at]) continue;
        seen[at] = true;
        const char c = base[at];
        if (c == '\0') continue;
        if (c == '\\' && base[at + 1] != '\0') {
            todo.push_back(at + 2);
            continue;
        }
        if (c != '[') {
            todo.push_back(at + 1);
            continue;
        }
        const char* p = base + at + 1;
        if (*p == '!') ++p;
        while (*p != ']' && *p != '\0') {
            uint8_t lo, hi;
            parse_class_range(&p, &lo, &hi);
            const char* q = p;
            while (*q != ']' && *q != '\0') ++q;
            if (*q == ']') todo.push_back(size_t(q - base) + 1);
        }
        if (*p != ']') return true;
        todo.push_back(size_t(p - base) + 1);
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const bool fold = data[0] & 1;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t text_size = size - 1;
    const void* zero = memchr(text, 0, text_size);
    if (zero == nullptr) return 0;
    const size_t name_length = size_t(static_cast<const char*>(zero) - text);
    std::string name(text, name_length);
    std::string pattern(text + name_length + 1, text_size - name_length - 1);
    pattern = pattern.c_str();  // up to a second zero byte, as a C string would end
    if (class_can_be_unclosed(pattern)) return 0;

    const bool fast = wildcard_match(name.c_str(), pattern.c_str(), fold);
    size_t stars = 0;
    for (char c : pattern) stars += c == '*';
    if (stars <= PLAIN_MAX_STARS && name.size() <= PLAIN_MAX_NAME) {
        const bool plain = wildcard_match_plain(name.c_str(), pattern.c_str(), fold);
        if (fast != plain) {
            fprintf(stderr, "matcher paths differ on name \"%s\" pattern \"%s\" fold %d: fast %d plain %d\n",
                    name.c_str(), pattern.c_str(), int(fold), int(fast), int(plain));
            abort();
        }
    }
    return 0;
}
