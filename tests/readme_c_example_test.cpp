// The README's C example is built against the installed library as the
// README says and run on the archive it names, and its output compared with
// what the README shows.
//
// The example is the ```c block after the line
//   <!-- C example: ...
// and the block after that holds the commands: "$ cc ..." lines run in a
// folder holding the program under the name they give it, "$ ./NAME ARGS"
// lines run the program built there in the source folder; the lines up to
// the next command are what it prints.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/installed_library.h"

namespace {

std::vector<std::string> readme_lines()
{
    std::ifstream f(std::string(SOURCE_DIR) + "/README.md");
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
}

// The lines of the fenced block that opens at or after `from`; `from` moves past it.
std::vector<std::string> next_block(const std::vector<std::string>& lines, size_t& from)
{
    while (from < lines.size() && lines[from].rfind("```", 0) != 0) from++;
    std::vector<std::string> block;
    for (from++; from < lines.size() && lines[from] != "```"; from++) block.push_back(lines[from]);
    from++;
    return block;
}

std::vector<std::string> words_of(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

}  // namespace

TEST(ReadmeCExample, BuildsAgainstTheInstalledLibraryAndPrintsWhatTheReadmeShows)
{
    std::string missing = c_toolchain_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    std::vector<std::string> lines = readme_lines();
    size_t at = 0;
    while (at < lines.size() && lines[at].rfind("<!-- C example:", 0) != 0) at++;
    ASSERT_LT(at, lines.size()) << "README.md has no C example";
    ASSERT_EQ(lines[at + 1], "```c") << "the marker must stand right before the C block";
    std::string source = joined(next_block(lines, at));
    std::vector<std::string> commands = next_block(lines, at);
    ASSERT_FALSE(commands.empty());

    InstalledLibrary installed;
    ASSERT_EQ(installed.error, "");
    TempDir work;
    size_t runs = 0;
    for (size_t i = 0; i < commands.size(); i++) {
        if (commands[i].rfind("$ ", 0) != 0) continue;
        std::string command = commands[i].substr(2);
        std::vector<std::string> expected;
        for (size_t k = i + 1; k < commands.size() && commands[k].rfind("$ ", 0) != 0; k++)
            expected.push_back(commands[k]);
        SCOPED_TRACE("$ " + command);
        std::vector<std::string> words = words_of(command);
        RunResult r;
        if (words[0] == "cc") {
            for (const std::string& w : words)
                if (w.size() > 2 && w.compare(w.size() - 2, 2, ".c") == 0) std::ofstream(work.file(w)) << source;
            r = installed.shell(command, work.path);
        } else {
            ASSERT_EQ(words[0].rfind("./", 0), 0u) << "only cc and the program built are run";
            RunOptions o;
            o.cwd = SOURCE_DIR;
            o.env = {{"LD_LIBRARY_PATH", installed.libdir}};
            r = run_program(work.file(words[0].substr(2)), std::vector<std::string>(words.begin() + 1, words.end()), o);
            runs++;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, joined(expected));
    }
    EXPECT_GT(runs, 0u) << "the README runs the program it builds";

    // Clean under the usual warnings, as C99.
    std::ofstream(work.file("example.c")) << source;
    RunResult strict = installed.shell(
        std::string(C_COMPILER) + " -std=c99 -pedantic -Wall -Wextra -Werror -fsyntax-only example.c $(pkg-config --cflags ovrel)",
        work.path);
    EXPECT_EQ(strict.status, 0) << strict.err;
}
