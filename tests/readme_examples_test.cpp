// The README's examples are run with the built programs and their output
// compared with what the README shows, so that the manual cannot drift from
// the programs.
//
// An example is checked when the line before its fenced block is a marker:
//
//   <!-- checked -->                      run in the source folder
//   <!-- checked in an empty folder -->   run in an empty folder beside a copy
//                                         of examples/ (reached as ../examples)
//   <!-- checked stderr -->               compare standard error, not output
//   <!-- checked status 9 -->             the last command's exit status
//
// The words may be combined. In the block every line that starts with "$ "
// is a command (NAME=VALUE words first set variables, then ovrel or quovane
// and its arguments, 'quoted' where they hold blanks or patterns; or
// "touch -d YYYY-MM-DD FILE", done here, which prints nothing); the lines
// up to the next command are what it prints. A line holding only "…" stands
// for one or more lines that the README leaves out. The commands of a block
// run one after the other in the same folder, with standard input closed,
// TZ=UTC and LC_ALL=C unless the command sets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "support/run_program.h"

namespace {

const std::string CUT = "…";

std::vector<std::string> lines_of_file(const std::string& path)
{
    std::ifstream f(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
}

// The lines of a program's output; a last line without its line feed counts.
std::vector<std::string> lines_of_text(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Whether the actual lines from a on match the expected lines from e on; a
// cut line takes one or more actual lines.
bool lines_match(const std::vector<std::string>& expected, size_t e, const std::vector<std::string>& actual, size_t a)
{
    if (e == expected.size()) return a == actual.size();
    if (expected[e] == CUT) {
        for (size_t taken = a + 1; taken <= actual.size(); taken++)
            if (lines_match(expected, e + 1, actual, taken)) return true;
        return false;
    }
    return a < actual.size() && expected[e] == actual[a] && lines_match(expected, e + 1, actual, a + 1);
}

bool output_matches(const std::vector<std::string>& expected, const std::string& actual)
{
    return lines_match(expected, 0, lines_of_text(actual), 0);
}

// Words split at blanks; single quotes keep blanks and are taken away.
std::vector<std::string> words_of(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (char c : line) {
        if (c == '\'') {
            quoted = !quoted;
            in_word = true;
        } else if (c == ' ' && !quoted) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

struct Command {
    std::string line;  // as the README shows it, without "$ "
    std::vector<std::string> expected;
};

struct Example {
    size_t line_number = 0;  // of the marker, counted from 1
    bool empty_folder = false;
    bool stderr_stream = false;
    int status = 0;
    std::vector<Command> commands;
};

Example example_at(const std::vector<std::string>& readme, size_t marker)
{
    Example x;
    x.line_number = marker + 1;
    const std::string& m = readme[marker];
    x.empty_folder = m.find("in an empty folder") != std::string::npos;
    x.stderr_stream = m.find("stderr") != std::string::npos;
    size_t status = m.find("status ");
    if (status != std::string::npos) x.status = std::stoi(m.substr(status + 7));
    size_t open = marker + 1;
    if (open >= readme.size() || readme[open] != "```") return x;  // no block: reported by the caller
    for (size_t i = open + 1; i < readme.size() && readme[i] != "```"; i++) {
        if (readme[i].rfind("$ ", 0) == 0) x.commands.push_back({readme[i].substr(2), {}});
        else if (!x.commands.empty()) x.commands.back().expected.push_back(readme[i]);
    }
    return x;
}

std::vector<Example> checked_examples()
{
    std::vector<std::string> readme = lines_of_file(std::string(SOURCE_DIR) + "/README.md");
    std::vector<Example> examples;
    for (size_t i = 0; i < readme.size(); i++)
        if (readme[i].rfind("<!-- checked", 0) == 0) examples.push_back(example_at(readme, i));
    return examples;
}

std::string program_path(const std::string& name)
{
    if (name == "ovrel") return OVREL_BIN;
    if (name == "quovane") return QUOVANE_BIN;
    return "";
}

std::string quoted_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += "  |" + line + "\n";
    return text;
}

// "touch -d YYYY-MM-DD FILE": the file's modification time becomes midnight
// UTC of that day, as the command does under TZ=UTC.
void touch_file(const std::vector<std::string>& words, const std::string& cwd)
{
    ASSERT_EQ(words.size(), 4u);
    ASSERT_EQ(words[1], "-d");
    struct tm day = {};
    ASSERT_EQ(sscanf(words[2].c_str(), "%d-%d-%d", &day.tm_year, &day.tm_mon, &day.tm_mday), 3);
    day.tm_year -= 1900;
    day.tm_mon -= 1;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = timegm(&day);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, (cwd + "/" + words[3]).c_str(), times, 0), 0) << words[3];
}

void run_example(const Example& x)
{
    TempDir place;
    std::string cwd = SOURCE_DIR;
    if (x.empty_folder) {
        std::filesystem::copy(std::string(SOURCE_DIR) + "/examples", place.file("examples"),
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directory(place.file("work"));
        cwd = place.file("work");
    }
    ASSERT_FALSE(x.commands.empty()) << "a checked block must start with a \"$ \" command line";
    for (size_t k = 0; k < x.commands.size(); k++) {
        const Command& c = x.commands[k];
        SCOPED_TRACE("README.md line " + std::to_string(x.line_number) + ": $ " + c.line);
        std::vector<std::string> words = words_of(c.line);
        if (!words.empty() && words[0] == "touch") {
            touch_file(words, cwd);
            EXPECT_TRUE(c.expected.empty()) << "touch prints nothing";
            continue;
        }
        RunOptions options;
        options.cwd = cwd;
        size_t w = 0;
        for (; w < words.size() && words[w].find('=') != std::string::npos; w++) {
            size_t eq = words[w].find('=');
            options.env.push_back({words[w].substr(0, eq), words[w].substr(eq + 1)});
        }
        ASSERT_LT(w, words.size());
        std::string program = program_path(words[w]);
        if (program.empty()) FAIL() << "only ovrel and quovane are run, not " << words[w];
        std::vector<std::string> args(words.begin() + long(w) + 1, words.end());
        RunResult r = run_program(program, args, options);
        const std::string& shown = x.stderr_stream ? r.err : r.out;
        EXPECT_TRUE(output_matches(c.expected, shown))
            << "the README shows:\n" << quoted_lines(c.expected) << "the program prints:\n"
            << quoted_lines(lines_of_text(shown));
        EXPECT_EQ(r.status, k + 1 == x.commands.size() ? x.status : 0);
    }
}

TEST(ReadmeExamples, EveryCheckedExampleShowsWhatTheProgramsPrint)
{
    std::vector<Example> examples = checked_examples();
    ASSERT_FALSE(examples.empty()) << "README.md has no checked examples";
    for (const Example& x : examples) run_example(x);
}

// The first command of the README runs the built programs on the demo
// archive: each of its runs must be among the checked examples, so that what
// a newcomer sees first is what the README says it is.
TEST(ReadmeExamples, TheFirstCommandsRunsAreCheckedExamples)
{
    std::vector<std::string> readme = lines_of_file(std::string(SOURCE_DIR) + "/README.md");
    size_t open = 0;
    while (open < readme.size() && readme[open].rfind("```", 0) != 0) open++;
    ASSERT_LT(open + 1, readme.size());
    std::string first = readme[open + 1] + " && ";

    std::vector<std::string> runs;
    for (size_t start = 0, end; (end = first.find(" && ", start)) != std::string::npos; start = end + 4) {
        std::string part = first.substr(start, end - start);
        if (part.rfind("build/", 0) == 0) runs.push_back(part.substr(6));
    }
    EXPECT_NE(std::find(runs.begin(), runs.end(), "ovrel -v examples/demo.zip"), runs.end());
    EXPECT_NE(std::find(runs.begin(), runs.end(), "ovrel -t examples/demo.zip"), runs.end());

    std::vector<std::string> checked;
    for (const Example& x : checked_examples())
        if (!x.empty_folder && !x.stderr_stream)
            for (const Command& c : x.commands) checked.push_back(c.line);
    for (const std::string& run : runs)
        EXPECT_NE(std::find(checked.begin(), checked.end(), run), checked.end()) << run;
    EXPECT_NE(std::find(checked.begin(), checked.end(), "quovane examples/demo.zip"), checked.end());
}

// The comparison itself: a cut stands for at least one line, and any other
// difference, a missing or an extra last line too, is a mismatch.
TEST(ReadmeExamples, ComparisonOfShownAndPrintedLines)
{
    struct Row {
        const char* name;
        std::vector<std::string> shown;
        const char* printed;
        bool match;
    };
    const Row rows[] = {
        {"same", {"a", "b"}, "a\nb\n", true},
        {"no_output", {}, "", true},
        {"output_where_none_is_shown", {}, "a\n", false},
        {"changed_line", {"a", "b"}, "a\nc\n", false},
        {"trailing_blank_differs", {"a "}, "a\n", false},
        {"extra_last_line", {"a"}, "a\nb\n", false},
        {"missing_last_line", {"a", "b"}, "a\n", false},
        {"cut_of_one_line", {"a", CUT, "c"}, "a\nb\nc\n", true},
        {"cut_of_several_lines", {"a", CUT, "d"}, "a\nb\nc\nd\n", true},
        {"cut_of_no_line", {"a", CUT, "c"}, "a\nc\n", false},
        {"cut_at_the_end", {"a", CUT}, "a\nb\nc\n", true},
        {"line_after_cut_differs", {"a", CUT, "x"}, "a\nb\nc\n", false},
        {"last_line_without_line_feed", {"a"}, "a", true},
    };
    for (const Row& row : rows) EXPECT_EQ(output_matches(row.shown, row.printed), row.match) << row.name;
}

TEST(ReadmeExamples, CommandWordsWithQuotes)
{
    EXPECT_EQ(words_of("ovrel -x ../examples/demo.zip 're*'"),
              (std::vector<std::string>{"ovrel", "-x", "../examples/demo.zip", "re*"}));
    EXPECT_EQ(words_of("ovrel  'read me.txt'"), (std::vector<std::string>{"ovrel", "read me.txt"}));
    EXPECT_EQ(words_of("LC_ALL=C ovrel ''"), (std::vector<std::string>{"LC_ALL=C", "ovrel", ""}));
}

}  // namespace
