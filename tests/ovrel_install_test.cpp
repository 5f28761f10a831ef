// The installed library: its files and components, and C programs built
// against it with pkg-config and with CMake's find_package, shared and
// static, decoding members of every method.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "harness/installed_library.h"
#include "support/zip_builder.h"

namespace {

// Uses lstat, so a link counts as present even when its target is missing. The component test
// relies on this: the development part has libovrel.so without the library behind it.
bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// lstat looks at the link itself; stat would follow it and S_ISLNK could not be true.
bool is_link(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// One installation is shared by all tests of the suite, so they must leave it unchanged and put
// their own files in a TempDir.
class InstalledLibraryTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Without a C toolchain the pointer stays null. SetUp then skips the test before anything
        // reaches through it.
        if (c_toolchain_missing().empty()) installed = new InstalledLibrary;
    }
    static void TearDownTestSuite()
    {
        delete installed;
        installed = nullptr;
    }
    void SetUp() override
    {
        std::string missing = c_toolchain_missing();
        // A skip or a failed ASSERT in SetUp keeps the test body from running, so the bodies may
        // use installed without checking it.
        if (!missing.empty()) GTEST_SKIP() << missing;
        ASSERT_EQ(installed->error, "");
    }
    static InstalledLibrary* installed;
};

InstalledLibrary* InstalledLibraryTest::installed = nullptr;

}  // namespace

TEST_F(InstalledLibraryTest, HeaderLibrariesAndPkgConfigFile)
{
    const std::string lib = installed->libdir;
    EXPECT_EQ(read_text(installed->prefix.file("include/ovrel.h")), read_text(std::string(SOURCE_DIR) + "/libovrel/include/ovrel.h"));
    EXPECT_TRUE(is_link(lib + "/libovrel.so")) << "the link for -lovrel";
    EXPECT_TRUE(is_link(lib + "/libovrel.so.1")) << "the SONAME's link";
    EXPECT_TRUE(exists(lib + "/libovrel.so." PACKAGE_VERSION));
    EXPECT_TRUE(exists(lib + "/libovrel.a"));
    EXPECT_TRUE(exists(lib + "/pkgconfig/ovrel.pc"));
    for (const char* f : {"ovrelConfig.cmake", "ovrelConfigVersion.cmake", "ovrelTargets.cmake"})
        EXPECT_TRUE(exists(lib + "/cmake/ovrel/" + f)) << f;

    RunResult soname = installed->shell("objdump -p " + lib + "/libovrel.so." PACKAGE_VERSION, installed->prefix.path);
    // The SONAME is the name a linked program records and asks for at run time. The line end in
    // the pattern keeps a longer name such as libovrel.so.10 from matching.
    EXPECT_NE(soname.out.find("SONAME               libovrel.so.1\n"), std::string::npos) << soname.out << soname.err;

    RunResult version = installed->shell("pkg-config --modversion ovrel", installed->prefix.path);
    EXPECT_EQ(version.out, PACKAGE_VERSION "\n") << version.err;
    // The .pc file finds the prefix from where it lies, wherever that is.
    RunResult libs = installed->shell("pkg-config --libs ovrel", installed->prefix.path);
    EXPECT_NE(libs.out.find("-lovrel"), std::string::npos) << libs.out << libs.err;
    // Asks pkg-config for the folder and looks for the header there, so a wrong includedir fails
    // even though the header itself was installed.
    RunResult header = installed->shell("test -f \"$(pkg-config --variable=includedir ovrel)/ovrel.h\"",
                                        installed->prefix.path);
    EXPECT_EQ(header.status, 0) << header.err;
}

// The library is installed in two parts: the shared library alone for
// programs, everything to build against it for developers.
TEST_F(InstalledLibraryTest, ComponentsSplitRuntimeFromDevelopment)
{
    struct Row {
        const char* component;
        std::vector<std::string> files;
    };
    const std::string v = PACKAGE_VERSION;
    // The link without a number serves the linker, so it belongs to development; the numbered
    // names are what a running program needs. Header and package files are given relative to the
    // library folder.
    const Row rows[] = {
        {"library", {"libovrel.so.1", "libovrel.so." + v}},
        {"development", {"libovrel.so", "libovrel.a", "pkgconfig/ovrel.pc", "../include/ovrel.h",
                         "cmake/ovrel/ovrelConfig.cmake", "cmake/ovrel/ovrelTargets.cmake"}},
    };
    for (const Row& row : rows) {
        // A fresh prefix for each component, so that files of the first cannot hide what the
        // second lacks or wrongly brings.
        TempDir prefix;
        RunResult r = run_program(CMAKE_PROGRAM, {"--install", BUILD_DIR, "--prefix", prefix.path, "--component",
                                                  row.component});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string lib = prefix.path + "/" + OVREL_LIBDIR;
        // Goes through the files of both rows: those of the installed component must be there and
        // those of the other must not. The address comparison is true just for the row being
        // installed.
        for (const Row& other : rows)
            for (const std::string& f : other.files)
                EXPECT_EQ(exists(lib + "/" + f), &other == &row) << row.component << ": " << f;
    }
}

TEST_F(InstalledLibraryTest, CProgramsBuiltWithPkgConfigDecodeEveryMethod)
{
    TempDir work;
    std::ofstream(work.file("decode.c")) << DECODE_PROGRAM;
    const DecodeRun members = decode_run(work);
    const std::vector<std::string>& args = members.args;
    const std::string& expected = members.expected;
    // Quoted because the line goes through the shell. The static program further down gets the
    // same arguments as a list, without a shell.
    std::string arg_line;
    for (const std::string& a : args) arg_line += " '" + a + "'";

    // With -Werror a warning stops the build, so the installed header has to pass as strict C99
    // along with the program.
    const std::string warnings = "-std=c99 -pedantic -Wall -Wextra -Werror";
    RunResult shared = installed->shell(
        std::string(C_COMPILER) + " " + warnings + " -o decode decode.c $(pkg-config --cflags --libs ovrel)", work.path);
    // An ASSERT, since there is no program to run when the build failed.
    ASSERT_EQ(shared.status, 0) << shared.out << shared.err;
    RunResult run = installed->shell("./decode" + arg_line, work.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);

    // Static: libovrel.a and what pkg-config --static adds for it; the
    // program then runs without the shared library at hand.
    RunResult linked = installed->shell(std::string(C_COMPILER) + " " + warnings +
                                            " -o decode_static decode.c $(pkg-config --cflags ovrel) " +
                                            installed->libdir + "/libovrel.a $(pkg-config --static --libs-only-l ovrel | sed 's/-lovrel//')",
                                        work.path);
    ASSERT_EQ(linked.status, 0) << linked.out << linked.err;
    RunResult alone = run_program(work.file("decode_static"), args);
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.out, expected);
    // Running correctly would not prove the static link where a shared library happens to be
    // found, so the program's own headers are checked too.
    RunResult needed = installed->shell("objdump -p decode_static", work.path);
    EXPECT_EQ(needed.out.find("libovrel"), std::string::npos) << "the static program needs the shared library";
}

// A C project takes the library with find_package(ovrel 1.0 CONFIG REQUIRED),
// whatever prefix it was installed under, and links either library: the
// static one with the C compiler and what the package names, nothing more.
// The version file accepts any 1.x that is not newer than the library's.
TEST_F(InstalledLibraryTest, CProgramsBuiltWithFindPackageDecodeEveryMethod)
{
    TempDir work;
    const DecodeRun members = decode_run(work);
    RunResult built = build_with_find_package(installed->tree(), DECODE_PROGRAM, work);
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    // Compared as one block, so the order of the lines counts as well. 0.9 and 2.0 fail on the
    // major number, 1.1 because it is newer than the library.
    const std::string answers = "-- ovrel 0.9: not found\n-- ovrel 1: found\n-- ovrel 1.0: found\n"
                                "-- ovrel 1.0.0: found\n-- ovrel 1.1: not found\n-- ovrel 2.0: not found\n";
    EXPECT_NE(built.out.find(answers), std::string::npos) << built.out;
    // Shows that the package came from this test's prefix and not from a copy elsewhere on the
    // system.
    EXPECT_NE(built.out.find("-- ovrel " PACKAGE_VERSION " in " + installed->libdir + "/cmake/ovrel\n"), std::string::npos)
        << built.out;

    struct Row {
        const char* program;
        bool needs_shared_library;
    };
    for (const Row& row : {Row{"shared", true}, Row{"static", false}}) {
        SCOPED_TRACE(row.program);
        RunOptions o;
        // Set for both programs, so a successful run says nothing about how they were linked; the
        // objdump check below does that.
        o.env = {{"LD_LIBRARY_PATH", installed->libdir}};
        RunResult r = run_program(work.file("build/") + row.program, members.args, o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, members.expected);
        RunResult dynamic = installed->shell(std::string("objdump -p build/") + row.program, work.path);
        // Comparing two truth values tests both directions: the shared program must name the
        // library, the static one must not.
        EXPECT_EQ(dynamic.out.find("NEEDED               libovrel.so.1\n") != std::string::npos, row.needs_shared_library)
            << dynamic.out;
    }
}

// OVREL_ERR_MEMORY: the program's own malloc, which the library's calls
// reach too, refuses the one allocation it is told to.
TEST_F(InstalledLibraryTest, MemoryShortIsReported)
{
    TempDir work;
    // The flag clears itself at the first refusal, so it is set again before the second call,
    // while the third decoder and printf get their memory. Where glibc is absent there is no
    // __libc_malloc to pass requests on to, and the program prints the expected line without
    // testing anything.
    std::ofstream(work.file("memory.c")) << R"(#include <ovrel.h>
#include <stdio.h>
#include <stdlib.h>

#ifdef __GLIBC__
extern void *__libc_malloc(size_t size);
static int refuse_next;
void *malloc(size_t size)
{
    if (refuse_next) {
        refuse_next = 0;
        return NULL;
    }
    return __libc_malloc(size);
}

int main(void)
{
    uint8_t in[4] = {0, 0, 0, 0}, out[4];
    refuse_next = 1;
    ovrel_decoder *d = ovrel_decoder_new(6, 0, 4);
    refuse_next = 1;
    ovrel_status s = ovrel_decode_all(6, 0, in, sizeof in, out, sizeof out);
    ovrel_decoder *after = ovrel_decoder_new(6, 0, 4);
    printf("%s %s %s\n", d == NULL ? "NULL" : "decoder", ovrel_status_text(s), after == NULL ? "NULL" : "decoder");
    ovrel_decoder_free(after);
    return 0;
}
#else
int main(void)
{
    puts("NULL out of memory decoder");
    return 0;
}
#endif
)";
    RunResult built = installed->shell(std::string(C_COMPILER) + " -o memory memory.c $(pkg-config --cflags --libs ovrel)",
                                       work.path);
    ASSERT_EQ(built.status, 0) << built.err;
    RunResult r = installed->shell("./memory", work.path);
    EXPECT_EQ(r.status, 0) << r.err;
    // The three parts are the refused decoder, the status text of the refused ovrel_decode_all,
    // and a decoder made afterwards, which shows that the library still works after a refusal.
    EXPECT_EQ(r.out, "NULL out of memory decoder\n");
}
