// Giving an open output file its modification time and attribute bits.
#pragma once
#include <cstdint>

constexpr uint32_t DOS_READ_ONLY = 0x01;

// Sets the last-write time (seconds since 1970) of the open file, leaving its
// access time alone; the read-only bit of dos_attributes takes every write
// permission away. The other DOS bits have no meaning here. Failures are
// not reported: the member's verdict does not depend on them.
void stamp_open_file(int handle, int64_t modified, uint32_t dos_attributes);
