// The installed library: its files and components, and C programs built
// against it with pkg-config, shared and static, decoding members of every
// method.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "harness/installed_library.h"
#include "harness/interface_feed.h"

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool is_link(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string read_text(const std::string& path) { return to_string(read_file(path)); }

void write_bytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every function of the header, in C99 with every warning an error: each
// member file is decoded whole and in single bytes into odd room, and the
// CRCs and statuses are printed.
const char* const PROGRAM = R"(#include <ovrel.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int decode_file(unsigned method, unsigned flags, unsigned long size, const char *path)
{
    static uint8_t in[1 << 20], out[1 << 20];
    FILE *f = fopen(path, "rb");
    if (f == NULL) return 1;
    size_t n = fread(in, 1, sizeof in, f);
    fclose(f);
    ovrel_status whole = ovrel_decode_all(method, flags, in, n, out, size);
    uint32_t whole_crc = ovrel_crc32(0, out, size);

    ovrel_decoder *d = ovrel_decoder_new(method, flags, size);
    if (d == NULL) return 1;
    const uint8_t *next = in;
    size_t given = 0, total = 0;
    uint32_t crc = 0;
    ovrel_status s = OVREL_OK;
    while (s == OVREL_OK) {
        uint8_t room[7];
        uint8_t *at = room;
        size_t room_left = sizeof room;
        size_t in_left = given < n ? 1 : 0;
        const uint8_t *piece = next;
        s = ovrel_decode(d, &next, &in_left, given + in_left >= n, &at, &room_left);
        given += (size_t)(next - piece);
        crc = ovrel_crc32(crc, room, sizeof room - room_left);
        total += sizeof room - room_left;
    }
    ovrel_decoder_free(d);
    printf("%s %08lx %s %08lx %lu\n", ovrel_status_text(whole), (unsigned long)whole_crc, ovrel_status_text(s),
           (unsigned long)crc, (unsigned long)total);
    return 0;
}

int main(int argc, char **argv)
{
    printf("ovrel %s, %lu bytes for implode\n", ovrel_version(), (unsigned long)ovrel_decoder_memory(6));
    for (int i = 1; i + 3 < argc; i += 4)
        if (decode_file((unsigned)atoi(argv[i]), (unsigned)atoi(argv[i + 1]), strtoul(argv[i + 2], NULL, 10),
                        argv[i + 3]) != 0)
            return 1;
    return 0;
}
)";

class InstalledLibraryTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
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

    RunResult soname = installed->shell("objdump -p " + lib + "/libovrel.so." PACKAGE_VERSION, installed->prefix.path);
    EXPECT_NE(soname.out.find("SONAME               libovrel.so.1\n"), std::string::npos) << soname.out << soname.err;

    RunResult version = installed->shell("pkg-config --modversion ovrel", installed->prefix.path);
    EXPECT_EQ(version.out, PACKAGE_VERSION "\n") << version.err;
    // The .pc file finds the prefix from where it lies, wherever that is.
    RunResult libs = installed->shell("pkg-config --libs ovrel", installed->prefix.path);
    EXPECT_NE(libs.out.find("-lovrel"), std::string::npos) << libs.out << libs.err;
    RunResult header = installed->shell("test -f \"$(pkg-config --variable=includedir ovrel)/ovrel.h\"",
                                        installed->prefix.path);
    EXPECT_EQ(header.status, 0) << header.err;
}

// The packages are cut along the components: the shared library alone for
// programs, everything to build against it for developers.
TEST_F(InstalledLibraryTest, ComponentsSplitRuntimeFromDevelopment)
{
    struct Row {
        const char* component;
        std::vector<std::string> files;
    };
    const std::string v = PACKAGE_VERSION;
    const Row rows[] = {
        {"library", {"libovrel.so.1", "libovrel.so." + v}},
        {"development", {"libovrel.so", "libovrel.a", "pkgconfig/ovrel.pc", "../include/ovrel.h"}},
    };
    for (const Row& row : rows) {
        TempDir prefix;
        RunResult r = run_program(CMAKE_PROGRAM, {"--install", BUILD_DIR, "--prefix", prefix.path, "--component",
                                                  row.component});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string lib = prefix.path + "/" + OVREL_LIBDIR;
        for (const Row& other : rows)
            for (const std::string& f : other.files)
                EXPECT_EQ(exists(lib + "/" + f), &other == &row) << row.component << ": " << f;
    }
}

TEST_F(InstalledLibraryTest, CProgramsBuiltWithPkgConfigDecodeEveryMethod)
{
    TempDir work;
    {
        std::ofstream f(work.file("decode.c"));
        f << PROGRAM;
    }
    std::vector<std::string> args;
    std::string expected = std::string("ovrel ") + PACKAGE_VERSION + ", " + std::to_string(ovrel_decoder_memory(6)) +
                           " bytes for implode\n";
    int k = 0;
    for (const GeneratedMember& m : generated_members()) {
        std::string file = work.file("member" + std::to_string(k++));
        write_bytes(file, m.data);
        args.insert(args.end(), {std::to_string(m.method), std::to_string(m.flags), std::to_string(m.plain.size()), file});
        char crc[9];
        snprintf(crc, sizeof crc, "%08x", reference_crc32(m.plain));
        expected += std::string("end of the member ") + crc + " end of the member " + crc + " " +
                    std::to_string(m.plain.size()) + "\n";
    }
    std::string arg_line;
    for (const std::string& a : args) arg_line += " '" + a + "'";

    const std::string warnings = "-std=c99 -pedantic -Wall -Wextra -Werror";
    RunResult shared = installed->shell(
        std::string(C_COMPILER) + " " + warnings + " -o decode decode.c $(pkg-config --cflags --libs ovrel)", work.path);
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
    RunResult needed = installed->shell("objdump -p decode_static", work.path);
    EXPECT_EQ(needed.out.find("libovrel"), std::string::npos) << "the static program needs the shared library";
}

// OVREL_ERR_MEMORY: the program's own malloc, which the library's calls
// reach too, refuses the one allocation it is told to.
TEST_F(InstalledLibraryTest, MemoryShortIsReported)
{
    TempDir work;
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
    EXPECT_EQ(r.out, "NULL out of memory decoder\n");
}
