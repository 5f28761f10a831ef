// What differs between the two programs in the shared archive-access layer.
// Each program fills `access_profile` once, before it opens the archive.
#pragma once
#include <cstddef>
#include <cstdint>

struct AccessProfile {
    // The end-record search reaches this many bytes back from the end of the
    // file (65557: the largest comment plus the record); 0 searches the whole file.
    int64_t search_reach = 65557;
    // The not-found message names the archive in a "File:" line.
    bool name_archive_in_search_message = true;
    // read_central_header derives host_system, method_index, the unknown-method
    // label and the lower-case flag (the extractor does, the lister does not).
    bool derive_member_values = true;
    // -U: never fold names to lower case.
    bool keep_case = false;
    // Working buffer of the display mode of read_counted_string and its chunk
    // size (the buffer holds display_chunk bytes plus a terminator).
    uint8_t* display_buffer = nullptr;
    uint32_t display_chunk = 8192;
};

extern AccessProfile access_profile;
