// libovrel needs libc alone, as a C library for C projects should: the
// built libovrel.so needs no other library and imports nothing of the C++
// runtime, libovrel.a leaves nothing for one to resolve, and a C program
// links libovrel.a with `cc prog.c libovrel.a` and nothing more.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness/installed_library.h"
#include "harness/interface_feed.h"
#include "support/local_members.h"
#include "support/run_program.h"

namespace {

RunResult shell(const std::string& command_line)
{
    return run_program("/bin/sh", {"-c", command_line});
}

// Why the built libraries cannot be read here, or empty when they can.
std::string tools_missing()
{
    std::string missing = c_toolchain_missing();
    if (!missing.empty()) return missing;
    if (shell("command -v readelf && command -v nm").status != 0) return "no readelf or nm";
    return "";
}

#define REQUIRE_TOOLS()                                          \
    do {                                                         \
        std::string missing = tools_missing();                   \
        if (!missing.empty()) GTEST_SKIP() << missing;           \
    } while (0)

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A symbol of the C++ runtime or standard library: mangled names, the ABI's
// support calls, the unwinder.
bool cxx_runtime_symbol(const std::string& name)
{
    for (const char* prefix : {"_Z", "__cxa_", "__gxx_", "_Unwind_", "__dynamic_cast"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

TEST(LibraryRuntime, SharedLibraryNeedsLibcAlone)
{
    REQUIRE_TOOLS();
    RunResult r = shell(std::string("readelf -d ") + OVREL_SHARED_FILE);
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> needed;
    for (const std::string& line : lines_of(r.out)) {
        size_t at = line.find("(NEEDED)");
        if (at == std::string::npos) continue;
        size_t open = line.find('[', at), close = line.find(']', at);
        needed.insert(line.substr(open + 1, close - open - 1));
    }
    EXPECT_EQ(needed, std::set<std::string>{"libc.so.6"}) << r.out;
}

// Every symbol it takes from elsewhere is libc's (versioned GLIBC_), or one
// of the weak hooks every shared object carries.
TEST(LibraryRuntime, SharedLibraryImportsOnlyLibcSymbols)
{
    REQUIRE_TOOLS();
    RunResult r = shell(std::string("nm -D --undefined-only ") + OVREL_SHARED_FILE);
    ASSERT_EQ(r.status, 0) << r.err;
    size_t imports = 0;
    for (const std::string& line : lines_of(r.out)) {
        std::istringstream words(line);
        std::string type, name;
        words >> type >> name;
        imports++;
        if (type == "w" || type == "v") continue;
        EXPECT_EQ(type, "U") << line;
        EXPECT_NE(name.find("@GLIBC_"), std::string::npos) << "not libc's: " << line;
        EXPECT_FALSE(cxx_runtime_symbol(name)) << line;
    }
    EXPECT_GT(imports, 0u) << r.out;
}

// What libovrel.a's objects need and do not define themselves: nothing of
// the C++ runtime, so that a C compiler's default libraries are enough.
TEST(LibraryRuntime, StaticLibraryLeavesNothingToTheCxxRuntime)
{
    REQUIRE_TOOLS();
    RunResult undefined = shell(std::string("nm -u ") + OVREL_STATIC_FILE);
    RunResult defined = shell(std::string("nm --defined-only -g ") + OVREL_STATIC_FILE);
    ASSERT_EQ(undefined.status, 0) << undefined.err;
    ASSERT_EQ(defined.status, 0) << defined.err;
    std::set<std::string> own;
    for (const std::string& line : lines_of(defined.out)) {
        std::istringstream words(line);
        std::string address, type, name;
        if (words >> address >> type >> name) own.insert(name);
    }
    std::set<std::string> wanted;
    for (const std::string& line : lines_of(undefined.out)) {
        std::istringstream words(line);
        std::string type, name;
        if ((words >> type >> name) && own.count(name) == 0) wanted.insert(name);
    }
    EXPECT_FALSE(wanted.empty()) << undefined.out;
    for (const std::string& name : wanted) EXPECT_FALSE(cxx_runtime_symbol(name)) << name;
    EXPECT_EQ(wanted.count("malloc"), 1u);
}

TEST(LibraryRuntime, PkgConfigFileNamesNoCxxLibrary)
{
    std::string pc = read_text(std::string(SOURCE_DIR) + "/libovrel/ovrel.pc.in");
    ASSERT_NE(pc.find("Libs:"), std::string::npos);
    for (const char* library : {"stdc++", "c++", "gcc_s", "supc++"})
        EXPECT_EQ(pc.find(library), std::string::npos) << library;
}

namespace {

// A C program built as `cc prog.c libovrel.a`: for each member file given
// (method, flags, size, options, path), the status it ended with, the CRC-32
// and the count of what came out.
const char* const C_DECODER_SOURCE = R"(#include <ovrel.h>
#include <stdio.h>
#include <stdlib.h>

/* Input 1000 bytes and room 999 at a time, called until the status says
 * otherwise: the interface promises that this ends. */
static int decode_file(unsigned method, unsigned flags, unsigned long size, unsigned options, const char *path)
{
    static uint8_t in[1 << 24];
    FILE *f = fopen(path, "rb");
    if (f == NULL) return 1;
    size_t n = fread(in, 1, sizeof in, f), used = 0;
    fclose(f);
    ovrel_decoder *d;
    ovrel_status s = ovrel_decoder_open(&d, method, flags, size, options);
    uint32_t crc = 0;
    while (s == OVREL_OK) {
        uint8_t room[999];
        uint8_t *at = room;
        size_t room_left = sizeof room;
        const uint8_t *next = in + used;
        size_t left = n - used < 1000 ? n - used : 1000, piece = left;
        s = ovrel_decode(d, &next, &left, used + piece == n, &at, &room_left);
        used += piece - left;
        crc = ovrel_crc32(crc, room, sizeof room - room_left);
    }
    printf("%s %08lx %lu\n", ovrel_status_text(s), (unsigned long)crc, (unsigned long)ovrel_decoder_produced(d));
    ovrel_decoder_free(d);
    return 0;
}

int main(int argc, char **argv)
{
    for (int i = 1; i + 4 < argc; i += 5)
        if (decode_file((unsigned)atoi(argv[i]), (unsigned)atoi(argv[i + 1]), strtoul(argv[i + 2], NULL, 10),
                        (unsigned)atoi(argv[i + 3]), argv[i + 4]) != 0)
            return 1;
    return 0;
}
)";

// The C program built in a folder of its own, and the members it is to
// decode there: each in a file of its own, with the line it must print.
struct CDecoderRun {
    TempDir work;
    std::string prog;
    std::vector<std::string> args;
    std::string expected;
    int members = 0;
};

// Why the program could not be built, or empty when it was.
std::string build_c_decoder(CDecoderRun& r)
{
    std::ofstream(r.work.file("prog.c")) << C_DECODER_SOURCE;
    RunResult built = shell(std::string("cd '") + r.work.path + "' && " + C_COMPILER + " -I '" + SOURCE_DIR +
                            "/libovrel/include' prog.c '" + OVREL_STATIC_FILE + "' -o prog");
    if (built.status != 0) return built.out + built.err;
    r.prog = r.work.file("prog");
    return "";
}

// One member for the program, under either meaning of the size.
void add_member(CDecoderRun& r, unsigned method, unsigned flags, uint64_t size, uint32_t crc, const Bytes& data)
{
    std::string file = r.work.file("member" + std::to_string(r.members++));
    write_file(file, data);
    char line[64];
    snprintf(line, sizeof line, "end of the member %08x %llu\n", (unsigned)crc, (unsigned long long)size);
    for (unsigned options : {0u, unsigned(OVREL_OPT_SIZE_HINT)}) {
        r.args.insert(r.args.end(),
                      {std::to_string(method), std::to_string(flags), std::to_string(size), std::to_string(options), file});
        r.expected += line;
    }
}

}  // namespace

// Members of every method, streamed with the size as a promise and as a
// hint.
TEST(LibraryRuntime, CProgramLinksTheStaticLibraryAlone)
{
    REQUIRE_TOOLS();
    CDecoderRun r;
    std::string failure = build_c_decoder(r);
    ASSERT_EQ(failure, "");

    for (const GeneratedMember& m : generated_members())
        add_member(r, m.method, m.flags, m.plain.size(), reference_crc32(m.plain), m.data);
    RunResult run = run_program(r.prog, r.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, r.expected);
    RunResult needed = shell("readelf -d '" + r.prog + "'");
    EXPECT_EQ(needed.out.find("libovrel"), std::string::npos);
    EXPECT_EQ(needed.out.find("libstdc++"), std::string::npos);
}

// Every legacy member of the real archives (the shared fixtures and the
// large benchmark archives, where they are) through the same program: the
// size and CRC-32 their headers give.
TEST(LibraryRuntime, CProgramDecodesTheRealArchives)
{
    REQUIRE_TOOLS();
    const std::string folders[] = {FIXTURES_DIR, BENCH_ARCHIVES_DIR};
    if (!is_folder(folders[0]) && !is_folder(folders[1])) GTEST_SKIP() << "no shared archives beside the project";
    CDecoderRun r;
    std::string failure = build_c_decoder(r);
    ASSERT_EQ(failure, "");

    for (const std::string& folder : folders)
        for (const std::string& path : archives_in(folder))
            for (const LocalMember& m : local_members(read_file(path)))
                if (m.method >= 1 && m.method <= 6) add_member(r, m.method, m.flags, m.size, m.crc, m.data);
    ASSERT_GT(r.members, 0) << "no legacy members in the shared archives";
    RunResult run = run_program(r.prog, r.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, r.expected);
}
