// Finding the end-of-central-directory record and checking the archive's layout.
#pragma once
#include <cstdint>

extern int64_t end_record_offset;  // file position of the end record's signature

int locate_end_record();     // 0 found (buffer on the signature), 1 not found (message printed)
int check_archive_layout();  // 0, 1, 2 go on (input on the first central header); 3, 11, 51 stop
