// Runs a built program as a child process and captures everything it says.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct RunResult {
    std::string out;   // standard output, exactly
    std::string err;   // standard error, exactly
    int status = -1;   // exit status; 128 + signal when killed by one
    bool timed_out = false;
};

struct RunOptions {
    std::string input;  // fed to standard input, then closed
    std::string cwd;    // working directory; empty keeps the test's
    // Variables set (or, with an empty value and unset=true, removed) on top of
    // the test's environment. TZ and LC_ALL default to "UTC" and "C".
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset_env;
    double timeout_seconds = 60;
    // Standard output goes to this file (for example /dev/full) instead of
    // being captured; `out` then stays empty.
    std::string stdout_file;
    // The reader closes standard output after this many bytes, as `head -c`
    // does; negative reads it to the end.
    long stdout_read_limit = -1;
};

// Built for another machine than the host's and run under its emulator: a
// program of that machine runs under the same emulator, the host's own
// programs as they are. The host's tools cannot use what such a build made:
// its C compiler links no C program against the library, and the packages'
// dependency scan finds none of that machine's libraries; the tests of those
// skip.
#ifdef OVREL_TESTS_FOR_ANOTHER_MACHINE
constexpr bool BUILT_FOR_ANOTHER_MACHINE = true;
#else
constexpr bool BUILT_FOR_ANOTHER_MACHINE = false;
#endif

// True when path names a program that can be run; false for an empty path,
// which is how the build passes a tool it did not find.
bool executable(const std::string& path);

// The child starts with the default action for SIGPIPE, as from a shell.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// A fresh directory under the system's temporary folder, removed with its
// contents when the object goes.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};
