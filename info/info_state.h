// quovane's program-wide state: the report mode and the selection. The
// archive's name, size, input buffer, end record and current entry are the
// shared layer's records (common/).
#pragma once
#include <cstdint>

enum InfoMode : int {
    mode_names = 0,     // -1
    mode_long = 2,      // -l, the default
    mode_verbose = 10,  // -v; every value above 9 is verbose
};

struct InfoState {
    InfoMode mode = mode_long;
    bool select_all = true;           // no filespec given: every entry is reported
    char** filespecs = nullptr;       // the arguments after the archive name
    int filespec_count = 0;
    uint8_t* output_buffer = nullptr; // the display mode's chunk buffer
};

extern InfoState info_state;

// One display chunk of archive or file comment, plus its terminator.
constexpr uint32_t INFO_DISPLAY_CHUNK = 4096;
