// A whole ovrel extraction (-o: no questions) of the input as the archive,
// into a folder of its own inside the scratch folder. After each run the
// scratch folder must hold nothing but the input and that folder: a member
// that got out of it stops the fuzzer. The folder is emptied for the next run.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "extractor/driver.h"
#include "extractor/run_state.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;

static const std::string& work_dir()
{
    static std::string dir = [] {
        std::string d = fuzz_scratch_dir() + "/work";
        fs::create_directory(d);
        // Nothing may wait for an answer.
        int null_input = open("/dev/null", O_RDONLY);
        if (null_input < 0 || dup2(null_input, 0) < 0) abort();
        close(null_input);
        return d;
    }();
    return dir;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& work = work_dir();
    const char* path = write_fuzz_input(data, size);
    if (chdir(work.c_str()) != 0) abort();
    reset_ovrel_run_state();
    char program[] = "ovrel";
    char option[] = "-o";
    char archive[4096];
    snprintf(archive, sizeof archive, "%s", path);
    char* argv[] = {program, option, archive, nullptr};
    ovrel_main(3, argv);
    fflush(stdout);
    fflush(stderr);
    reset_ovrel_run_state();

    for (const auto& e : fs::directory_iterator(fuzz_scratch_dir())) {
        const std::string name = e.path().filename().string();
        if (name != "work" && name != "input.zip") {
            fprintf(stderr, "a member was written outside the working folder: %s\n", e.path().c_str());
            abort();
        }
    }
    // Extracted attributes may have made files and folders read-only.
    std::error_code ignored;
    for (auto i = fs::recursive_directory_iterator(work, ignored); i != fs::recursive_directory_iterator();
         i.increment(ignored))
        fs::permissions(i->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& e : fs::directory_iterator(work)) fs::remove_all(e.path(), ignored);
    return 0;
}
