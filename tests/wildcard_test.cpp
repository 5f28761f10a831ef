// The filespec matcher: pattern language, folding, class errors, and the
// fast path against the plain recursive form.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "common/wildcard.h"

namespace {

// Checks wildcard_match, the fast matcher, against expected answers and against
// wildcard_match_plain, which serves as the reference. A table covers patterns that yield an
// answer, and a second one covers broken classes, which end the process with status 1 and so need
// a child process. Random patterns can do either, so outcome_in_child turns both results into a
// number that can be compared. The last tests give the fast matcher alone inputs chosen for search
// time and stack depth.
struct MatchCase {
    const char* label;
    const char* name;
    const char* pattern;
    bool fold;
    bool expected;
};

// Folding lowers literals of the pattern only, so "README" fails against "readme" even with fold
// set, and class members keep their case. In a class, "\501" is octal 321, which modulo 256 gives
// 65, 'A'. A bracket right after a dash is the end of the range: "[a-]x]" holds the empty range
// from 97 down to 93, then 'x', and closes at the second bracket. After a hit the rest of the
// class is skipped up to the first ']', escaped or not, which is why "ab" matches "[a\]b".
const MatchCase MATCH_CASES[] = {
    {"star_matches_empty", "", "*", false, true},
    {"star_matches_any", "dir/sub/file.c", "*", false, true},
    {"star_slash_star", "dir/file", "*/*", false, true},
    {"star_slash_star_needs_slash", "dirfile", "*/*", false, false},
    {"two_stars_backtrack", "abcabc", "*b*c", false, true},
    {"two_stars_no_match", "abcab", "*b*c", false, false},
    {"consecutive_stars", "abc", "**", false, true},
    {"star_suffix", "readme.txt", "*.txt", false, true},
    {"star_suffix_differs", "readme.txz", "*.txt", false, false},
    {"question_not_empty", "", "?", false, false},
    {"question_one_char", "ab", "a?", false, true},
    {"question_needs_char", "a", "a?", false, false},
    {"question_high_byte", "\xe9", "?", false, true},
    {"empty_pattern_empty_name", "", "", false, true},
    {"empty_pattern_name_left", "a", "", false, false},
    {"literal_prefix_only", "abc", "ab", false, false},
    {"fold_capitals", "readme.txt", "README.TXT", true, true},
    {"no_fold_capitals", "readme.txt", "README.TXT", false, false},
    {"no_fold_same_case", "README.TXT", "README.TXT", false, true},
    {"fold_leaves_name_capitals", "README", "readme", true, false},
    {"fold_escaped_literal", "a", "\\A", true, true},
    {"class_not_folded", "readme", "[A-Z]*", true, false},
    {"class_letter_not_folded", "a", "[A]", true, false},
    {"class_range", "m", "[a-z]", false, true},
    {"class_list", "c", "[abc]", false, true},
    {"class_list_miss", "d", "[abc]", false, false},
    {"negated_range_outside", "dx", "[!a-c]x", false, true},
    {"negated_range_inside", "bx", "[!a-c]x", false, false},
    {"negated_at_name_end", "", "[!a]", false, false},
    {"class_then_rest", "ab", "[a]b", false, true},
    {"class_then_rest_differs", "ac", "[a]b", false, false},
    {"class_star_ordinary", "*", "[*?]", false, true},
    {"class_question_ordinary", "?", "[*?]", false, true},
    {"class_star_not_wild", "x", "[*?]", false, false},
    {"class_bracket_ordinary", "[", "[[]", false, true},
    {"class_bang_not_first", "!", "[a!]", false, true},
    {"dash_first", "-", "[-a]", false, true},
    {"dash_after_bang", "-", "[!-a]", false, false},
    {"dash_after_bang_other", "b", "[!-a]", false, true},
    {"range_up_to_bracket", "]", "[A-]]", false, true},
    {"range_up_to_bracket_inside", "Z", "[A-]]", false, true},
    {"range_up_to_bracket_outside", "a", "[A-]]", false, false},
    {"reversed_range_empty", "]", "[a-]x]", false, false},
    {"item_after_range_to_bracket", "x", "[a-]x]", false, true},
    {"empty_class", "a", "[]", false, false},
    {"negated_empty_class_any", "a", "[!]", false, true},
    {"negated_empty_class_one_only", "ab", "[!]", false, false},
    {"octal_escape", "A", "[\\101]", false, true},
    {"octal_modulo_256", "A", "[\\501]", false, true},
    {"octal_three_digits_at_most", "1", "[\\1011]", false, true},
    {"octal_stops_at_non_digit", "\x01", "[\\18]", false, true},
    {"escaped_letter_in_class", "n", "[\\n]", false, true},
    {"escaped_bracket_in_class", "]", "[\\]]", false, true},
    {"unsigned_range", "\xe9", "[\\300-\\377]", false, true},
    {"unsigned_range_outside", "z", "[\\300-\\377]", false, false},
    {"escaped_star", "*", "\\*", false, true},
    {"escaped_star_not_wild", "ab", "\\*", false, false},
    {"escaped_question", "?", "\\?", false, true},
    {"escaped_question_not_wild", "a", "\\?", false, false},
    {"hit_skips_to_first_bracket", "ab", "[a\\]b", false, true},
    {"broken_class_not_reached", "b", "a[bc", false, false},
    {"broken_class_at_name_end", "a", "a[bc", false, false},
    {"trailing_backslash_is_itself", "a\\", "a\\", false, true},
    {"trailing_backslash_needs_char", "a", "a\\", false, false},
};

TEST(WildcardMatch, Table)
{
    // Both matchers run inside the test process, so a row whose pattern ends in a class error
    // would stop the whole test program; such rows belong in CLASS_ERROR_CASES. A broken class may
    // stand here only if the match never gets to it or the name is used up first.
    for (const MatchCase& c : MATCH_CASES) {
        EXPECT_EQ(wildcard_match(c.name, c.pattern, c.fold), c.expected) << c.label;
        EXPECT_EQ(wildcard_match_plain(c.name, c.pattern, c.fold), c.expected) << c.label << " (plain)";
    }
}

struct ClassErrorCase {
    const char* label;
    const char* name;
    const char* pattern;
};

// Each row reaches the broken class with a character of the name left. In the last one, 'a' hits
// the class at first, but no 'x' follows; the first star then takes 'a', and 'b' is tried against
// the class. It misses 'a', reads "\]" as an ordinary member and runs into the end of the pattern.
const ClassErrorCase CLASS_ERROR_CASES[] = {
    {"unclosed_class", "ax", "a[bc"},
    {"unclosed_after_hit", "b", "[abc"},
    {"unclosed_negated", "x", "[!abc"},
    {"lone_bracket", "x", "["},
    {"range_at_end", "x", "[a-"},
    {"class_ends_in_backslash", "\\", "[\\"},
    {"escaped_bracket_does_not_close", "c", "[a\\]"},
    // The search reaches the broken class only after the second star has
    // failed everywhere; a matcher that forgot the first star would answer 0.
    {"reached_by_backtracking", "ab", "*[a\\]*x"},
};

// The message on standard output is checked against the built program in
// listing_filespec_test; here only the exit of both forms.
void match_quietly(bool (*matcher)(const char*, const char*, bool), const char* name, const char* pattern)
{
    // Returning early makes the test fail, since EXPECT_EXIT expects the child to exit by itself.
    // The same holds if the matcher returns an answer, which is why its result is dropped.
    if (!freopen("/dev/null", "w", stdout)) return;
    matcher(name, pattern, false);
}

TEST(WildcardMatch, ClassErrorEndsProgram)
{
    for (const ClassErrorCase& c : CLASS_ERROR_CASES) {
        // EXPECT_EXIT looks at standard error only, and the empty expression accepts whatever is
        // there, so just the status is tested.
        EXPECT_EXIT(match_quietly(wildcard_match, c.name, c.pattern), testing::ExitedWithCode(1), "") << c.label;
        EXPECT_EXIT(match_quietly(wildcard_match_plain, c.name, c.pattern), testing::ExitedWithCode(1), "")
            << c.label << " (plain)";
    }
}

TEST(ParseClassChar, EscapesAndCursor)
{
    // advance counts the bytes consumed, backslash included: "\1234" takes three octal digits,
    // moves by 4 and leaves the '4' for the next call. At the end of the text the result is 0 and
    // the cursor stays put, so it cannot step over the terminator.
    struct Row {
        const char* label;
        const char* text;
        uint8_t value;
        int advance;
    } rows[] = {
        {"plain", "ab", 'a', 1},
        {"escaped", "\\]x", ']', 2},
        {"octal_three", "\\1234", 0123, 4},
        {"octal_two", "\\12x", 012, 3},
        {"octal_modulo", "\\777", 0377, 4},
        {"trailing_backslash", "\\", '\\', 1},
        {"at_end", "", 0, 0},
    };
    for (const Row& r : rows) {
        const char* cursor = r.text;
        EXPECT_EQ(parse_class_char(&cursor), r.value) << r.label;
        EXPECT_EQ(cursor - r.text, r.advance) << r.label;
    }
}

// Runs one matcher in a child: 0 or 1 for its answer, 2 for a class error.
int outcome_in_child(bool (*matcher)(const char*, const char*, bool), const std::string& name,
                     const std::string& pattern, bool fold)
{
    // The child inherits buffered output, and its freopen would write that out a second time.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(99);
        // The codes 10 and 11 keep an answer apart from the 1 with which a class error exits.
        // _exit skips the exit handlers copied from the test process.
        _exit(matcher(name.c_str(), pattern.c_str(), fold) ? 11 : 10);
    }
    // Should waitpid fail, status remains 0, which reads as exit code 0 and falls through to -1
    // below.
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return -1;
    switch (WEXITSTATUS(status)) {
    case 10: return 0;
    case 11: return 1;
    case 1: return 2;
    default: return -1;
    }
}

TEST(WildcardMatch, FastPathAgreesWithPlainOnRandomInputs)
{
    // The fixed seed gives the same inputs on each run, so a reported failure can be repeated.
    std::mt19937 random(12345);
    const std::string name_chars = "abA]-*\\";
    // The star is listed twice to make it twice as likely as the other characters, which brings
    // more backtracking.
    const std::string pattern_chars = "ab*?*[]!-\\A";
    for (int round = 0; round < 1500; ++round) {
        std::string name, pattern;
        int name_length = int(random() % 7);
        int pattern_length = 1 + int(random() % 8);
        for (int k = 0; k < name_length; ++k) name += name_chars[random() % name_chars.size()];
        for (int k = 0; k < pattern_length; ++k) pattern += pattern_chars[random() % pattern_chars.size()];
        bool fold = random() % 2;
        int plain = outcome_in_child(wildcard_match_plain, name, pattern, fold);
        int fast = outcome_in_child(wildcard_match, name, pattern, fold);
        // Checked first, because two children that both broke down would otherwise count as
        // agreement.
        ASSERT_NE(plain, -1) << "'" << name << "' '" << pattern << "'";
        ASSERT_EQ(fast, plain) << "'" << name << "' '" << pattern << "' fold " << fold;
    }
}

TEST(WildcardMatch, FastPathAgreesWithPlainOnStarHeavyPatterns)
{
    // No pattern here has a bracket, so no class error can arise and both matchers can run without
    // a child. "aaaa" has just enough letters for the first pattern and one too few for the
    // second.
    const char* names[] = {"aaaa", "aaab", "abab", "baaa", "", "ab/ab"};
    const char* patterns[] = {"*a*a*a*a*", "*a*a*a*a*a*", "*a*?*b", "**a**b**", "*b*", "*/*", "*a", "a*"};
    for (const char* n : names)
        for (const char* p : patterns)
            EXPECT_EQ(wildcard_match(n, p, false), wildcard_match_plain(n, p, false)) << n << " " << p;
}

// Without memory of failed attempts this search takes about 200^40 steps.
TEST(WildcardMatch, many_stars_long_name_finish)
{
    std::string name(200, 'a');
    std::string pattern;
    for (int k = 0; k < 40; ++k) pattern += "*a";
    // The name has no 'b', so the answer is false only once every way to share 200 letters among
    // 40 stars is ruled out.
    EXPECT_FALSE(wildcard_match(name.c_str(), (pattern + "b").c_str(), false));
    EXPECT_TRUE(wildcard_match(name.c_str(), pattern.c_str(), false));
    // Here the last star has to stretch until its 'a' is the one right before the final 'b'.
    EXPECT_TRUE(wildcard_match((name + "b").c_str(), (pattern + "b").c_str(), false));
}

// The fast path keeps its search off the machine stack.
TEST(WildcardMatch, very_long_pattern_no_stack_overflow)
{
    std::string name(1024, 'x');
    std::string stars(20000, '*');
    EXPECT_TRUE(wildcard_match(name.c_str(), stars.c_str(), false));
    EXPECT_FALSE(wildcard_match(name.c_str(), (stars + "y").c_str(), false));
    std::string star_letters;
    // These 2000 pairs ask for 2000 letters, while the name has 1024.
    for (int k = 0; k < 2000; ++k) star_letters += "*x";
    EXPECT_FALSE(wildcard_match(name.c_str(), (star_letters + "y").c_str(), false));
    // Every question mark needs a character, so the match fails when the name runs out, long
    // before the end of the pattern.
    std::string questions(200000, '?');
    EXPECT_FALSE(wildcard_match(name.c_str(), questions.c_str(), false));
}

}  // namespace
