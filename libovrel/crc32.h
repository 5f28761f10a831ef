// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320).
#pragma once
#include <cstddef>
#include <cstdint>

extern const uint32_t crc_table[256];

// The fold on an explicit register, byte by byte through crc_table: the
// reference form that the fast path is checked against.
uint32_t crc32_update_table(uint32_t crc, const uint8_t* bytes, size_t count);
// Eight bytes per step through derived tables: the fallback of the fast form.
uint32_t crc32_update_slice(uint32_t crc, const uint8_t* bytes, size_t count);
// The fastest form this processor offers.
uint32_t crc32_update_fast(uint32_t crc, const uint8_t* bytes, size_t count);
