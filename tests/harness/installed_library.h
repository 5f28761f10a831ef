// The library as a user gets it: the build tree installed with
// cmake --install into a fresh prefix, and C programs built against it with
// pkg-config.
#pragma once
#include <string>

#include "support/run_program.h"

struct InstalledLibrary {
    TempDir prefix;
    std::string error;  // why the install failed; empty when it worked
    std::string libdir;  // prefix + the libraries' folder (lib, or lib/<multiarch>)
    InstalledLibrary();  // installs every component
    // Runs a shell command line with PKG_CONFIG_PATH set to the installed
    // ovrel.pc and LD_LIBRARY_PATH to the installed libraries.
    RunResult shell(const std::string& command_line, const std::string& cwd) const;
};

// Why the tests that build C programs cannot run here, or empty when they can.
std::string c_toolchain_missing();
