// Finding the end-of-central-directory record and checking the archive's layout.
#pragma once
#include <cstdint>

extern int64_t end_record_offset;  // file position of the end record's signature

// Searches back from the end of the file (access_profile.search_reach bytes,
// 0 for the whole file). 0: found, the buffer stands on the signature and
// end_record_offset is set; 1: not found, the message has been printed.
int locate_end_record();

// end_record_offset - (central_dir_size + central_dir_offset), through
// wrap_position: 0 in a well-formed archive, positive with bytes in front of
// it, negative with bytes missing.
int64_t layout_offset_bias();

int check_archive_layout();  // 0, 1, 2 go on (input on the first central header); 3, 11, 51 stop
