// A whole ovrel run over the input as the archive, with the option argument
// FUZZ_OVREL_OPTION (-t, -l or -v): none of these writes a file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "extractor/driver.h"
#include "extractor/run_state.h"
#include "fuzz_support.h"

#ifndef FUZZ_OVREL_OPTION
#define FUZZ_OVREL_OPTION "-t"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = write_fuzz_input(data, size);
    reset_ovrel_run_state();
    char program[] = "ovrel";
    char option[] = FUZZ_OVREL_OPTION;
    char archive[4096];
    snprintf(archive, sizeof archive, "%s", path);
    char* argv[] = {program, option, archive, nullptr};
    ovrel_main(3, argv);
    fflush(stdout);
    fflush(stderr);
    reset_ovrel_run_state();  // the buffers go too, so that libFuzzer sees no leak
    return 0;
}
