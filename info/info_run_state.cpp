/*
 * Clears the shared state, then frees the output buffer before its pointer is overwritten.
 */
#include "info/info_run_state.h"

#include <cstdlib>

#include "common/access_state.h"
#include "info/info_state.h"

void reset_info_run_state()
{
    reset_archive_access_state();
    free(info_state.output_buffer);
    info_state = InfoState{};
}
