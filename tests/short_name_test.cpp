// make_short_name: names and paths rewritten into 8.3 form in place.
#include <gtest/gtest.h>

#include <string>

#include "extractor/names/short_name.h"

namespace {

struct ShortNameCase {
    const char* label;
    const char* in;
    const char* out;
};
void PrintTo(const ShortNameCase& c, std::ostream* os) { *os << c.label; }

// Several rows differ only in what decides the outcome. foo.html has eight characters and keeps
// them all as foo_html, while index.html has ten and is split into index.htm.
const ShortNameCase cases[] = {
    {"long_stem_long_extension", "LongFileName.text", "LongFile.tex"},
    {"four_letter_extension", "index.html", "index.htm"},
    {"short_name_long_extension", "foo.html", "foo_html"},
    {"last_dot_wins", "archive.tar.gz", "archive_.gz"},
    {"inner_dots", "a.b.c", "a_b.c"},
    {"underscore_serves_as_dot", "data_txt", "data.txt"},
    {"underscore_kept_in_short_name", "my_file", "my_file"},
    {"underscore_in_long_name", "my_long_filename", "my_long.fil"},
    {"cut_to_eight", "averyveryverylongname", "averyver"},
    {"leading_dot", ".profile", "_profile"},
    {"two_dots", "..", "_."},
    {"specials", "a+b=c.txt", "a_b_c.txt"},
    {"spaces", "a b c", "a_b_c"},
    {"all_specials", ":;,=+\"[]<>| \t", "________"},
    {"path_by_components", "Program Files/Long Directory", "Program_/Long_Dir"},
    {"backslash_separator", "Program Files\\Long Directory", "Program_\\Long_Dir"},
    {"leading_separator_kept", "/averyveryverylongname.text", "/averyver.tex"},
    {"drive_prefix_kept", "c:LongFileName.text", "c:LongFile.tex"},
    {"trailing_separator", "averyveryverylongname/", "averyver/"},
    {"already_short", "README.TXT", "README.TXT"},
    {"one_character_dot", "x/.", "x/."},
    {"wildcards_left_alone", "a*b?.txt", "a*b?.txt"},
    {"empty", "", ""},
};

class ShortName : public testing::TestWithParam<ShortNameCase> {};

TEST_P(ShortName, Rewrites)
{
    std::string buffer = GetParam().in;
    // Makes the terminator an element of the string, so the function has a writable, terminated
    // buffer even for the empty name.
    buffer.push_back(0);
    make_short_name(buffer.data());
    // Compares up to the first zero byte. The string object keeps its old size when the name gets
    // shorter, so comparing whole strings would fail.
    EXPECT_STREQ(buffer.c_str(), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortName, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ShortNameLength, NeverGrows)
{
    // Every byte value in every position of a short text: the result fits in place.
    for (int c = 1; c < 256; c++) {
        // The text has 13 characters. Position 2 replaces its dot and position 11 its underscore,
        // so texts without either are tried too.
        for (int at = 0; at < 12; at++) {
            std::string text = "ab.cdefghij_k";
            text[at] = char(c);
            // The guard text starts at offset 14, right behind the terminator, and shows any write
            // past the original text.
            std::string buffer = text + '\0' + "guard";
            make_short_name(buffer.data());
            EXPECT_LE(strlen(buffer.c_str()), text.size());
            EXPECT_EQ(buffer.substr(text.size() + 1), "guard");
        }
    }
}

}  // namespace
