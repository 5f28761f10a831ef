// Puts quovane's program-wide state back to what a fresh process starts
// with, so that several whole runs of info_main can share one process (the
// fuzzers do this). The buffers of an earlier run are released.
#pragma once

void reset_info_run_state();
