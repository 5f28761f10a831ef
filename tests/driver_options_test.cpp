// What each option letter does to ovrel's options, where option parsing
// stops, and the adjustments made after it (-z and quiet, -n against -o).
#include <gtest/gtest.h>

#include "extractor/driver.h"
#include "extractor/options.h"

namespace {

// One command line and the state it must leave. The options and the archive index are compared in
// error cases too, so a row with error set still needs both filled in.
struct OptionCase {
    const char* name;
    std::vector<std::string> args;  // after the program name
    Options expected;
    // Counts from the program name at 0, so {"-n", "-o", "z"} gives 3. With no arguments it is 1,
    // which equals argc and so names no argument.
    int archive_arg;  // index of the archive name in argv
    bool error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OptionCase.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

// Starts from default options, so a row spells out just the fields that differ. The plain function
// pointer accepts lambdas without captures only.
Options with(void (*set)(Options&))
{
    Options o;
    set(o);
    return o;
}

std::vector<OptionCase> option_cases()
{
    // Repeated letters can add up: -l, -ll and -lv expect list levels 1, 2 and 3, and -fu expects
    // update 2, one from each letter.
    return {
        {"nothing", {}, Options{}, 1, false},
        {"archive_only", {"a.zip"}, Options{}, 1, false},
        {"ignored_letters", {"-dex", "a.zip"}, Options{}, 2, false},
        {"dash_alone", {"-", "a.zip"}, Options{}, 2, false},
        {"a", {"-a", "z"}, with([](Options& o) { o.convert_text = 1; }), 2, false},
        {"c", {"-c", "z"}, with([](Options& o) { o.to_stdout = 1; }), 2, false},
        {"p", {"-p", "z"}, with([](Options& o) { o.to_stdout = 1, o.quiet = 99; }), 2, false},
        {"f_implies_update", {"-f", "z"}, with([](Options& o) { o.freshen = 1, o.update = 1; }), 2, false},
        {"u", {"-u", "z"}, with([](Options& o) { o.update = 1; }), 2, false},
        {"fu", {"-fu", "z"}, with([](Options& o) { o.freshen = 1, o.update = 2; }), 2, false},
        {"j", {"-j", "z"}, with([](Options& o) { o.junk_paths = 1; }), 2, false},
        {"l", {"-l", "z"}, with([](Options& o) { o.list_level = 1; }), 2, false},
        {"ll_is_verbose", {"-ll", "z"}, with([](Options& o) { o.list_level = 2; }), 2, false},
        {"lv", {"-lv", "z"}, with([](Options& o) { o.list_level = 3; }), 2, false},
        {"n", {"-n", "z"}, with([](Options& o) { o.keep_existing = 1; }), 2, false},
        {"nn_sets_once", {"-nn", "z"}, with([](Options& o) { o.keep_existing = 1; }), 2, false},
        {"o", {"-o", "z"}, with([](Options& o) { o.replace_existing = 1, o.no_prompt = 1; }), 2, false},
        {"no_drops_o", {"-n", "-o", "z"}, with([](Options& o) { o.keep_existing = 1; }), 3, false},
        {"qq", {"-qq", "z"}, with([](Options& o) { o.quiet = 2; }), 2, false},
        {"s", {"-s", "z"}, with([](Options& o) { o.allow_spaces = 1; }), 2, false},
        {"t", {"-t", "z"}, with([](Options& o) { o.test = 1; }), 2, false},
        {"z_resets_quiet", {"-qqz", "z"}, with([](Options& o) { o.comment_only = 1; }), 2, false},
        {"pz", {"-pz", "z"}, with([](Options& o) { o.to_stdout = 1, o.comment_only = 1; }), 2, false},
        {"U", {"-U", "z"}, with([](Options& o) { o.keep_case = 1; }), 2, false},
        {"V", {"-V", "z"}, with([](Options& o) { o.keep_vms_versions = 1; }), 2, false},
        {"after_the_archive_all_are_filespecs", {"-q", "z", "-t", "-k"}, with([](Options& o) { o.quiet = 1; }), 2,
         false},
        {"unknown_letter_others_still_count", {"-qkq", "z"}, with([](Options& o) { o.quiet = 2; }), 2, true},
        {"forbidden_pair", {"-tl", "z"}, with([](Options& o) { o.test = 1, o.list_level = 1; }), 2, true},
    };
}

class DriverOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(DriverOptions, Parsed)
{
    const OptionCase& c = GetParam();
    // The strings are writable copies that outlive the call. All are in place before their
    // addresses are taken, since growing the vector later could leave argv dangling.
    std::vector<std::string> storage = {"ovrel"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    // Ends argv with a null as main's does; the count passed below leaves it out.
    argv.push_back(nullptr);

    // Parsing writes to the global options, and values left from an earlier case would spoil the
    // comparison.
    options = Options{};
    // No row expects -1, so an index left unset shows up as a failure.
    int archive_arg = -1;
    testing::internal::CaptureStderr();
    bool error = parse_options(int(storage.size()), argv.data(), &archive_arg);
    // Ends the capture and drops the text: messages are not compared here.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(archive_arg, c.archive_arg);
    // Comparing field by field names the one that differs. A field added to Options goes unchecked
    // until it gets a line here.
    const Options& o = options;
    const Options& e = c.expected;
    EXPECT_EQ(o.convert_text, e.convert_text);
    EXPECT_EQ(o.to_stdout, e.to_stdout);
    EXPECT_EQ(o.freshen, e.freshen);
    EXPECT_EQ(o.update, e.update);
    EXPECT_EQ(o.junk_paths, e.junk_paths);
    EXPECT_EQ(o.list_level, e.list_level);
    EXPECT_EQ(o.keep_existing, e.keep_existing);
    EXPECT_EQ(o.replace_existing, e.replace_existing);
    EXPECT_EQ(o.no_prompt, e.no_prompt);
    EXPECT_EQ(o.quiet, e.quiet);
    EXPECT_EQ(o.allow_spaces, e.allow_spaces);
    EXPECT_EQ(o.test, e.test);
    EXPECT_EQ(o.comment_only, e.comment_only);
    EXPECT_EQ(o.keep_case, e.keep_case);
    EXPECT_EQ(o.keep_vms_versions, e.keep_vms_versions);
    // Gives later tests in this process the defaults again. The checks above are EXPECT, not
    // ASSERT, so a mismatch still reaches this line.
    options = Options{};
}

// Row names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Letters, DriverOptions, ::testing::ValuesIn(option_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
