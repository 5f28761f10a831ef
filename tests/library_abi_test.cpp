// The shared library keeps faith with the programs built against it: it
// exports exactly the functions listed in libovrel/libovrel.symbols, ovrel.h
// declares exactly those, and abidiff finds no change of their types against
// the baseline libovrel/abi/libovrel.so.1.abi.
//
// After a deliberate change of the interface, update the list by hand and
// write the baseline anew with
//   cmake --build build --target abi_baseline
// A change that breaks callers also takes a new SOVERSION.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/run_program.h"
#include "support/zip_builder.h"

#ifndef LIBRARY_FILE
#define LIBRARY_FILE ""
#endif
#ifndef NM_PROGRAM
#define NM_PROGRAM ""
#endif
#ifndef ABIDIFF_PROGRAM
#define ABIDIFF_PROGRAM ""
#endif

namespace {

const std::string kLibrarySource = std::string(SOURCE_DIR) + "/libovrel";
const std::string kRefresh =
    "\nIf the change is meant: update libovrel/libovrel.symbols by hand and write the baseline anew with\n"
    "  cmake --build build --target abi_baseline\n"
    "(a change that breaks callers also takes a new SOVERSION).";

std::set<std::string> listed_symbols()
{
    std::set<std::string> names;
    std::istringstream lines(read_text(kLibrarySource + "/libovrel.symbols"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') names.insert(line);
    return names;
}

std::string joined(const std::set<std::string>& names)
{
    std::string s;
    for (const std::string& n : names) s += " " + n;
    return s.empty() ? " (none)" : s;
}

// What `a` has and `b` has not.
std::set<std::string> only_in(const std::set<std::string>& a, const std::set<std::string>& b)
{
    std::set<std::string> d;
    for (const std::string& n : a)
        if (!b.count(n)) d.insert(n);
    return d;
}

void expect_same_names(const std::set<std::string>& found, const char* what)
{
    const std::set<std::string> listed = listed_symbols();
    ASSERT_FALSE(listed.empty()) << "libovrel/libovrel.symbols lists nothing";
    EXPECT_EQ(found, listed) << what << ", not listed:" << joined(only_in(found, listed)) << "\nlisted, not " << what
                             << ":" << joined(only_in(listed, found)) << kRefresh;
}

TEST(LibrarySymbols, SharedLibraryExportsTheListedFunctions)
{
    if (!executable(LIBRARY_FILE)) GTEST_SKIP() << "the shared library is not part of this build";
    if (!executable(NM_PROGRAM)) GTEST_SKIP() << "no nm";
    RunResult r = run_program(NM_PROGRAM, {"-D", "--defined-only", LIBRARY_FILE});
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> exported;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string address, type, name;
        words >> address >> type >> name;
        if (type != "A") exported.insert(name);  // absolute symbols mark version nodes only
    }
    expect_same_names(exported, "exported");
}

// A function that the header declares but the library hides (its OVREL_API
// forgotten) would only show when a caller fails to link.
TEST(LibrarySymbols, HeaderDeclaresTheListedFunctions)
{
    const std::string source = read_text(kLibrarySource + "/include/ovrel.h");
    std::string header;  // without its comments, which name the functions too
    for (size_t at = 0; at < source.size();) {
        if (source.compare(at, 2, "/*") != 0) {
            header += source[at++];
            continue;
        }
        size_t end = source.find("*/", at + 2);
        at = end == std::string::npos ? source.size() : end + 2;
        header += ' ';
    }
    std::set<std::string> declared;
    const std::regex call(R"(\b(ovrel_\w+)\s*\()");
    for (std::sregex_iterator at(header.begin(), header.end(), call), end; at != end; ++at) declared.insert((*at)[1]);
    expect_same_names(declared, "declared in ovrel.h");
    std::set<std::string> marked;
    const std::regex exported(R"(OVREL_API[^;(]*\b(ovrel_\w+)\s*\()");
    for (std::sregex_iterator at(header.begin(), header.end(), exported), end; at != end; ++at) marked.insert((*at)[1]);
    EXPECT_EQ(marked, declared) << "declared without OVREL_API:" << joined(only_in(declared, marked));
}

// Added functions are the symbol list's concern; the baseline stays the ABI
// of the release that programs were built against, which later versions
// with the same SONAME keep.
TEST(LibraryAbi, TypesOfTheInterfaceMatchTheBaseline)
{
#if !defined(__x86_64__) || defined(__ILP32__)
    GTEST_SKIP() << "the ABI baseline describes the x86-64 library, not this machine's";
#endif
    if (!executable(LIBRARY_FILE)) GTEST_SKIP() << "the shared library is not part of this build";
    if (!executable(ABIDIFF_PROGRAM)) GTEST_SKIP() << "abidiff is not installed (Debian: abigail-tools)";
    const std::string baseline = kLibrarySource + "/abi/libovrel.so.1.abi";
    const std::string headers = kLibrarySource + "/include";
    RunOptions o;
    o.timeout_seconds = 120;
    RunResult r = run_program(ABIDIFF_PROGRAM,
                              {"--no-added-syms", "--hd1", headers, "--hd2", headers, baseline, LIBRARY_FILE}, o);
    EXPECT_EQ(r.status, 0) << "abidiff " << baseline << " " << LIBRARY_FILE << " answers " << r.status << ":\n"
                           << r.out << r.err << kRefresh
                           << "\nA function said to be removed that the library still exports has no debug "
                              "information: only libovrel/ovrel_interface.cpp is compiled with it.";
}

}  // namespace
