// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320).
#pragma once
#include <cstddef>
#include <cstdint>

extern const uint32_t crc_table[256];

// The fold on an explicit register, byte by byte through crc_table: the
// reference form that the fast path is checked against.
uint32_t crc32_update_table(uint32_t crc, const uint8_t* bytes, size_t count);
// Sixteen bytes per step through derived tables: short runs and tails.
uint32_t crc32_update_slice(uint32_t crc, const uint8_t* bytes, size_t count);
// Lanes XOR-ed through a sparse multiple of the polynomial for long runs,
// the slices for short ones: the fast form where there is no carry-less
// multiply (and in WebAssembly).
uint32_t crc32_update_portable(uint32_t crc, const uint8_t* bytes, size_t count);
// The fastest form this processor offers.
uint32_t crc32_update_fast(uint32_t crc, const uint8_t* bytes, size_t count);
