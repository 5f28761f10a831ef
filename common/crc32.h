// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320).
#pragma once
#include <cstddef>
#include <cstdint>

extern const uint32_t crc_table[256];
// The program's register over the member being written, with its fold; they
// live with the program (extractor/running_crc.cpp), apart from the pure
// functions below, which the library shares.
extern uint32_t running_crc;

// Folds count bytes into running_crc; a count of 0 or less changes nothing.
void update_crc32(const uint8_t* bytes, int64_t count);

// The same fold on an explicit register, byte by byte through crc_table: the
// reference form that the fast path is checked against.
uint32_t crc32_update_table(uint32_t crc, const uint8_t* bytes, size_t count);
// Eight bytes per step through derived tables: the fallback of the fast form.
uint32_t crc32_update_slice(uint32_t crc, const uint8_t* bytes, size_t count);
// The fastest form this processor offers.
uint32_t crc32_update_fast(uint32_t crc, const uint8_t* bytes, size_t count);
