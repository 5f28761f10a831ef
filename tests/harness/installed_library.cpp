#include "harness/installed_library.h"

#include <unistd.h>

#ifndef BUILD_DIR
#define BUILD_DIR ""
#endif
#ifndef CMAKE_PROGRAM
#define CMAKE_PROGRAM ""
#endif

InstalledLibrary::InstalledLibrary()
{
    RunOptions o;
    o.timeout_seconds = 120;
    RunResult r = run_program(CMAKE_PROGRAM, {"--install", BUILD_DIR, "--prefix", prefix.path}, o);
    if (r.status != 0) error = "cmake --install failed: " + r.out + r.err;
    libdir = prefix.path + "/" + OVREL_LIBDIR;
}

RunResult InstalledLibrary::shell(const std::string& command_line, const std::string& cwd) const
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
#define OVREL_SANITIZED 1
#endif
#endif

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
