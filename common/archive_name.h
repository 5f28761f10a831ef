// The archive name as typed, with ".zip" tried where the name itself is no file.
#pragma once

// Fills archive_name and archive_size. 0, or after its message: 10 when the
// name cannot fit with the suffix, 9 when neither form names a file.
int resolve_archive_name(const char* typed);
