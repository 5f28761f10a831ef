// The library as a user gets it: the build tree installed with
// cmake --install into a fresh prefix, or the Debian packages unpacked; and C
// programs built against such a tree with pkg-config and with CMake's
// find_package.
#pragma once
#include <string>
#include <vector>

#include "support/run_program.h"

// Where a tree holds the library: `prefix` with include/ovrel.h, and
// `libdir` (prefix + lib, or lib/<multiarch>) with the libraries,
// pkgconfig/ovrel.pc and the CMake package cmake/ovrel/.
struct LibraryTree {
    std::string prefix;
    std::string libdir;
    // Runs a shell command line with PKG_CONFIG_PATH set to the tree's
    // ovrel.pc and LD_LIBRARY_PATH to its libraries.
    RunResult shell(const std::string& command_line, const std::string& cwd) const;
};

struct InstalledLibrary {
    TempDir prefix;
    std::string error;  // why the install failed; empty when it worked
    std::string libdir;  // prefix + the libraries' folder (lib, or lib/<multiarch>)
    InstalledLibrary();  // installs every component
    LibraryTree tree() const { return {prefix.path, libdir}; }
    RunResult shell(const std::string& command_line, const std::string& cwd) const
    {
        return tree().shell(command_line, cwd);
    }
};

// Why the tests that build C programs cannot run here, or empty when they can.
std::string c_toolchain_missing();

// A C99 program over every function of the header: each member file named on
// its command line is decoded whole and a byte at a time into odd room, and
// the CRCs and statuses are printed. `files` writes the generated members of
// every method into `dir`; `args` names them for the program and `expected`
// is what the program prints for them.
extern const char* const DECODE_PROGRAM;
struct DecodeRun {
    std::vector<std::string> args;
    std::string expected;
};
DecodeRun decode_run(const TempDir& dir);

// The tiny CMake project of a C user, configured and built in `dir` against
// `tree` (found through CMAKE_PREFIX_PATH): find_package(ovrel 1.0 CONFIG
// REQUIRED), then `dir`/build/shared linked with ovrel::ovrel and
// `dir`/build/static with ovrel::ovrel_static, both from `source`. Before
// that it asks for other versions and prints each answer
// ("-- ovrel 2.0: not found"), and then where the package was found
// ("-- ovrel 1.0.0 in <folder>"). The result is cmake's, of the configure
// step where that fails, else of the build.
RunResult build_with_find_package(const LibraryTree& tree, const std::string& source, const TempDir& dir);
