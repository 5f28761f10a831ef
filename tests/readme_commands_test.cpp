// The README opens with the two commands a newcomer runs; the second is the
// one the continuous build runs, and the two must not drift apart.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string& path)
{
    std::ifstream f(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
}

TEST(ReadmeCommands, FirstBlockHoldsTwoCommandsAndTheSecondIsTheCiCommand)
{
    std::vector<std::string> readme = lines_of(std::string(SOURCE_DIR) + "/README.md");
    size_t open = 0;
    while (open < readme.size() && readme[open].rfind("```", 0) != 0) open++;
    ASSERT_LT(open + 3, readme.size());
    ASSERT_EQ(readme[open + 3], "```") << "the first block must hold exactly two lines";
    const std::string build_and_demo = readme[open + 1];
    const std::string build_and_test = readme[open + 2];
    EXPECT_NE(build_and_demo.find("examples/demo.zip"), std::string::npos);

    std::vector<std::string> ci = lines_of(std::string(SOURCE_DIR) + "/.ci/run");
    ASSERT_FALSE(ci.empty());
    EXPECT_EQ(ci.back(), build_and_test);
}

// The steps of a command line joined by "&&".
std::vector<std::string> steps_of(const std::string& command)
{
    std::vector<std::string> steps;
    std::string rest = command + " && ";
    for (size_t start = 0, end; (end = rest.find(" && ", start)) != std::string::npos; start = end + 4)
        steps.push_back(rest.substr(start, end - start));
    return steps;
}

// A newcomer's first command builds just what it runs, not the tests and the
// benchmarks (about ten times the work); both commands use every core the
// machine has, whatever their number.
TEST(ReadmeCommands, FirstCommandBuildsOnlyTheProgramsAndBothUseEveryCore)
{
    std::vector<std::string> readme = lines_of(std::string(SOURCE_DIR) + "/README.md");
    size_t open = 0;
    while (open < readme.size() && readme[open].rfind("```", 0) != 0) open++;
    ASSERT_LT(open + 2, readme.size());
    const std::string every_core = "-j\"$(nproc)\"";

    std::vector<std::string> builds;
    for (const std::string& step : steps_of(readme[open + 1]))
        if (step.rfind("cmake --build ", 0) == 0) builds.push_back(step);
    ASSERT_EQ(builds.size(), 1u) << readme[open + 1];
    EXPECT_EQ(builds[0], "cmake --build build " + every_core + " --target ovrel quovane");

    builds.clear();
    for (const std::string& step : steps_of(readme[open + 2]))
        if (step.rfind("cmake --build ", 0) == 0 || step.rfind("ctest ", 0) == 0) builds.push_back(step);
    ASSERT_EQ(builds.size(), 2u) << readme[open + 2];
    EXPECT_EQ(builds[0], "cmake --build build " + every_core) << "the second command builds everything";
    EXPECT_NE(builds[1].find(" " + every_core), std::string::npos) << builds[1];
}

}  // namespace
