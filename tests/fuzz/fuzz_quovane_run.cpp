// A whole quovane run over the input as the archive, in the report mode of
// the option argument FUZZ_QUOVANE_OPTION (-1, -l or -v).
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz_support.h"
#include "info/info_driver.h"
#include "info/info_run_state.h"

#ifndef FUZZ_QUOVANE_OPTION
#define FUZZ_QUOVANE_OPTION "-v"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = write_fuzz_input(data, size);
    reset_info_run_state();
    char program[] = "quovane";
    char option[] = FUZZ_QUOVANE_OPTION;
    char archive[4096];
    snprintf(archive, sizeof archive, "%s", path);
    char* argv[] = {program, option, archive, nullptr};
    info_main(3, argv);
    fflush(stdout);
    fflush(stderr);
    reset_info_run_state();  // the buffers go too, so that libFuzzer sees no leak
    return 0;
}
