/*
 * Installs the build tree into a temporary prefix and builds and runs C programs against such a
 * tree. InstalledLibrary does the install, and LibraryTree::shell runs commands with the paths
 * that lead to the tree. decode_run writes the generated members to files and works out the text
 * that DECODE_PROGRAM must print for them, while build_with_find_package takes the CMake way in.
 * c_toolchain_missing tells beforehand whether the tools for this are there.
 */
#include "harness/installed_library.h"

#include <unistd.h>

#include <cstdio>

#include "harness/interface_feed.h"
#include "support/zip_builder.h"

#ifndef BUILD_DIR
// Without a definition from the build this is empty, which c_toolchain_missing reports as a build
// folder not known.
#define BUILD_DIR ""
#endif
#ifndef CMAKE_PROGRAM
#define CMAKE_PROGRAM ""
#endif

// A failed install doesn't throw: the output of cmake is kept in error, and libdir is set either
// way, so error has to be looked at before the tree is used.
InstalledLibrary::InstalledLibrary()
{
    RunOptions o;
    o.timeout_seconds = 120;
    RunResult r = run_program(CMAKE_PROGRAM, {"--install", BUILD_DIR, "--prefix", prefix.path}, o);
    if (r.status != 0) error = "cmake --install failed: " + r.out + r.err;
    libdir = prefix.path + "/" + OVREL_LIBDIR;
}

// Goes through /bin/sh, so the line may hold substitutions such as a pkg-config call.
// LD_LIBRARY_PATH lets a program linked with the shared library start although the prefix is no
// system folder.
RunResult LibraryTree::shell(const std::string& command_line, const std::string& cwd) const
{
    RunOptions o;
    o.cwd = cwd;
    o.timeout_seconds = 120;
    o.env = {{"PKG_CONFIG_PATH", libdir + "/pkgconfig"}, {"LD_LIBRARY_PATH", libdir}};
    return run_program("/bin/sh", {"-c", command_line}, o);
}

#if defined(__SANITIZE_ADDRESS__)
#define OVREL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang tells of the sanitizer through __has_feature, GCC through the macro above. The test is
// nested because a preprocessor without __has_feature could not parse the call in the same
// condition.
#define OVREL_SANITIZED 1
#endif
#endif

// The first reason that applies is returned. The two that depend on how the library was built come
// before the look for tools, as no installed tool would change them.
std::string c_toolchain_missing()
{
#ifdef OVREL_SANITIZED
    return "the installed library carries the sanitizers' runtime, which a plain C program cannot load first";
#endif
    if (BUILT_FOR_ANOTHER_MACHINE) return "the library is built for another machine, which the host's C compiler does not link for";
    if (access(C_COMPILER, X_OK) != 0) return "no C compiler";
    if (access(PKG_CONFIG_PROGRAM, X_OK) != 0) return "no pkg-config";
    if (access(CMAKE_PROGRAM, X_OK) != 0 || std::string(BUILD_DIR).empty()) return "cmake or the build folder not known";
    return "";
}

// Arguments come in groups of four: method, flags, size, file. Input and output must each fit in 1
// << 20 bytes. In the piecewise loop in_done goes along with the last byte: with n = 3 and given =
// 2, in_left is 1 and 2 + 1 >= 3 holds. With an empty file it is set from the first call.
const char* const DECODE_PROGRAM = R"(#include <ovrel.h>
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

// The files are named member0, member1 and so on in the order of generated_members, and the
// expected lines follow the same order as the arguments.
DecodeRun decode_run(const TempDir& dir)
{
    DecodeRun run;
    // The memory figure is asked of the library linked into this process, so the installed one
    // must report the same number.
    run.expected = std::string("ovrel ") + PACKAGE_VERSION + ", " + std::to_string(ovrel_decoder_memory(6)) +
                   " bytes for implode\n";
    int k = 0;
    for (const GeneratedMember& m : generated_members()) {
        std::string file = dir.file("member" + std::to_string(k++));
        write_file(file, m.data);
        run.args.insert(run.args.end(),
                        {std::to_string(m.method), std::to_string(m.flags), std::to_string(m.plain.size()), file});
        // Eight hex digits and the closing zero, padded like the %08lx of the program.
        char crc[9];
        snprintf(crc, sizeof crc, "%08x", reference_crc32(m.plain));
        // Status and CRC stand twice, once for the whole decode and once for the piecewise one,
        // since both must reach the end with the same bytes; the total is counted only by the
        // second.
        run.expected += std::string("end of the member ") + crc + " end of the member " + crc + " " +
                        std::to_string(m.plain.size()) + "\n";
    }
    return run;
}

// The version loop asks with QUIET, so a refused version only prints its answer; the REQUIRED call
// after it is what makes the configure step fail when the package isn't found.
RunResult build_with_find_package(const LibraryTree& tree, const std::string& source, const TempDir& dir)
{
    write_file(dir.file("consumer.c"), to_bytes(source));
    write_file(dir.file("CMakeLists.txt"), to_bytes(R"(cmake_minimum_required(VERSION 3.16)
project(consumer C)
foreach(wanted 0.9 1 1.0 1.0.0 1.1 2.0)
  find_package(ovrel ${wanted} CONFIG QUIET)
  if(ovrel_FOUND)
    message(STATUS "ovrel ${wanted}: found")
  else()
    message(STATUS "ovrel ${wanted}: not found")
  endif()
endforeach()

find_package(ovrel 1.0 CONFIG REQUIRED)
message(STATUS "ovrel ${ovrel_VERSION} in ${ovrel_DIR}")
add_executable(shared consumer.c)
target_link_libraries(shared PRIVATE ovrel::ovrel)
add_executable(static consumer.c)
target_link_libraries(static PRIVATE ovrel::ovrel_static)
)"));
    RunOptions o;
    o.timeout_seconds = 120;
    // Generator, make program and compiler are passed on explicitly, so that the choice doesn't
    // depend on the defaults of cmake.
    RunResult configured = run_program(CMAKE_PROGRAM,
                                       {"-S", dir.path, "-B", dir.file("build"), "-G", BUILD_GENERATOR,
                                        "-DCMAKE_MAKE_PROGRAM=" MAKE_PROGRAM, "-DCMAKE_C_COMPILER=" C_COMPILER,
                                        "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_PREFIX_PATH=" + tree.prefix},
                                       o);
    if (configured.status != 0) return configured;
    RunResult built = run_program(CMAKE_PROGRAM, {"--build", dir.file("build")}, o);
    // The answers about versions are printed while configuring, so that output is put in front;
    // status and err remain those of the build.
    built.out = configured.out + built.out;
    return built;
}
