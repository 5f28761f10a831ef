// The README opens with the two commands a newcomer runs; the second is the
// one the continuous build runs, and the two must not drift apart.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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

}  // namespace
