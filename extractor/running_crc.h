// The program's CRC-32 register over the member being written, and its fold.
#pragma once
#include <cstdint>

#include "libovrel/crc32.h"

extern uint32_t running_crc;

// Folds count bytes into running_crc; a count of 0 or less changes nothing.
void update_crc32(const uint8_t* bytes, int64_t count);
