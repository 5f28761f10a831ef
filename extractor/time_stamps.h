// Member times on extracted files, and the age of files already on disk.
#pragma once
#include <cstdint>

// Gives the extracted file the local header's time and the member's
// attribute bits, closes it, and records its long name where it had to be
// shortened. With -c or -p it only closes the output. Callers ignore the answer.
int close_output_file();

// -1 when no file of that name can be examined, 0 when it is older than the
// member (local header time), 1 when it is as new or newer.
int existing_file_is_newer(const char* name);

// A DOS date and time, read as local time, in seconds since 1970 UTC.
int64_t dos_to_unix_time(uint16_t date, uint16_t time);
