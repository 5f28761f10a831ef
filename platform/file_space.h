// Reserving the disk space of a file that is about to be written in full, so
// that the file system allocates it in one step rather than page by page.
#pragma once
#include <cstdint>

// Reserves room for `bytes` bytes from the start of the regular file behind
// handle, without changing its size. False when nothing is reserved: the
// handle is no regular file, the host cannot reserve, or the reservation
// failed, in which case whatever it took has been given back.
bool reserve_file_space(int handle, int64_t bytes);

// Gives back the reserved room behind the end of the file, when the file
// ended up shorter than `reserved` bytes.
void release_unused_space(int handle, int64_t reserved);
