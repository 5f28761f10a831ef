#include "extractor/run_state.h"

#include <cstdlib>

#include "common/access_state.h"
#include "extractor/running_crc.h"
#include "extractor/names/long_name.h"
#include "extractor/options.h"
#include "extractor/output_sink.h"

void reset_ovrel_run_state()
{
    reset_archive_access_state();
    free(output_buffer);
    output_buffer = nullptr;

    options = Options{};
    select_all = true;
    filespecs = nullptr;
    output_count = 0;
    flushed_total = 0;
    output_handle = -1;
    write_error_state = 0;
    running_crc = 0xFFFFFFFFu;
    long_name_needed = false;
    long_name[0] = 0;
}
