// ovrel's usage screen: when it is shown, on which stream, with which status,
// and the combination message that precedes it.
#include <gtest/gtest.h>

#include "support/run_program.h"

namespace {

// Runs the built program with command lines that lead to the usage screen and compares standard
// output, standard error and exit status in full. The expected texts come first, usage_cases()
// pairs them with argument lists, and the parameterised test turns each case into one run.
// Acceptable options without an archive name give the screen on standard output with status 0;
// rejected options give it on standard error with status 10.
const std::string usage_screen =
    "ovrel 0.1.0 (2026-12-22): extracts, tests and lists ZIP archives\n"
    "Maintained by the ovrel developers.\n"
    "\n"
    "Usage: ovrel [ -options[modifiers] ] file[.zip] [filespec...]\n"
    "  -x  extract files (default)                -l  list files (short format)\n"
    "  -c  extract files to stdout/screen (CRT)   -v  list files (verbose format)\n"
    "  -f  freshen existing files, create none    -p  extract to pipe, no messages\n"
    "  -u  update files, create if necessary      -t  test archive integrity\n"
    "                                             -z  display archive comment\n"
    "modifiers:\n"
    "  -n  never overwrite existing files         -s  allow spaces in filenames\n"
    "  -o  overwrite files WITHOUT prompting      -a  convert text (LF => CR LF)\n"
    "  -j  junk paths (don't make directories)    -U  don't make names lowercase\n"
    "  -q  quiet mode (-qq => quieter)            -V  retain VMS version numbers\n"
    "\n"
    "Examples: (See manual for more information)\n"
    "  ovrel data1 Readme   => extracts file Readme from zipfile data1.zip\n"
    "  ovrel -p foo | more  => send contents of foo.zip via pipe into program more\n"
    "  ovrel -fo foo        => quietly replace existing files if archive files newer\n";

const std::string combination_error =
    "error:  -at, -av, -ct, -cu, -cv, -fn, -tu, -tv, -uv combinations not allowed\n";

const std::string both_n_and_o = "caution:  both -n and -o specified; ignoring -o\n";

struct UsageCase {
    // Empty for the generated pairs, whose test name is then built from args at the instantiation.
    const char* name;
    std::vector<std::string> args;
    std::string out;
    // Compared whole, like out, so an empty string demands that the stream stays silent.
    std::string err;
    int status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UsageCase; without it a failure would dump the raw bytes of the struct.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

std::vector<UsageCase> usage_cases()
{
    std::vector<UsageCase> c = {
        {"no_arguments", {}, usage_screen, "", 0},
        {"options_only", {"-t"}, usage_screen, "", 0},
        {"several_option_groups_only", {"-q", "-j"}, usage_screen, "", 0},
        {"dash_alone", {"-"}, usage_screen, "", 0},
        {"unknown_letter", {"-k", "archive"}, "", usage_screen, 10},
        {"unknown_letter_without_archive", {"-k"}, "", usage_screen, 10},
        {"unknown_letter_among_good_ones", {"-qkt", "archive"}, "", usage_screen, 10},
        {"upper_case_other_than_U_and_V", {"-X", "archive"}, "", usage_screen, 10},
        {"both_n_and_o_without_archive", {"-no"}, usage_screen, both_n_and_o, 0},
        {"fn_and_o", {"-fno", "archive"}, "", combination_error + both_n_and_o + usage_screen, 10},
    };
    // Every forbidden pair, with and without an archive name, also spread over two arguments.
    const std::vector<std::string> pairs = {"at", "al", "av", "ct", "pt", "cu", "cf", "pu", "cl", "cv", "pl",
                                            "tu", "tf", "tl", "tv", "ul", "uv", "fl", "fn"};
    // The message names fewer pairs than are rejected: "al", "pt" and "cf", for instance, are
    // missing from its text yet must produce it. "at" becomes "-at archive", "-at" and "-a -t
    // archive".
    for (const std::string& p : pairs) {
        std::string shown = combination_error + usage_screen;
        c.push_back({"", {"-" + p, "archive"}, "", shown, 10});
        c.push_back({"", {"-" + p}, "", shown, 10});
        // p[0] is a char, so the dash must be a std::string first; adding a char to a literal
        // would move the pointer instead of joining text.
        c.push_back({"", {std::string("-") + p[0], std::string("-") + p[1], "archive"}, "", shown, 10});
    }
    return c;
}

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, ShownOnTheRightStream)
{
    const UsageCase& c = GetParam();
    RunResult r = run_program(OVREL_BIN, c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, Usage, ::testing::ValuesIn(usage_cases()), [](const auto& info) {
    std::string n = info.param.name;
    if (!n.empty()) return n;
    // GoogleTest requires unique names made of letters, digits and underscores. {"-a", "-t",
    // "archive"} joins to "-a_-t_archive" and ends as "forbidden_a__t_archive", distinct from
    // "forbidden_at_archive".
    for (const std::string& a : info.param.args) n += (n.empty() ? "" : "_") + a;
    std::string clean;
    for (char ch : n) clean += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return "forbidden" + clean;
});

}  // namespace
