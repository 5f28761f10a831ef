// The archive read buffer: 4096-byte blocks at positions divisible by 4096.
#pragma once
#include <cstdint>

constexpr int BLOCK_SIZE = 4096;
constexpr int CARRY_SIZE = 4;  // bytes behind the block; the end-record search uses three

struct InputBuffer {
    int handle = -1;
    uint8_t* block = nullptr;  // BLOCK_SIZE + CARRY_SIZE bytes, allocated by the driver
    int64_t block_offset = 0;  // file position of block[0], a multiple of 4096
    int32_t next_byte = 0;     // index of the next unread byte
    int32_t avail = 0;         // loaded bytes from next_byte on not yet consumed
};

struct InputPosition {
    int64_t block_offset;
    int32_t next_byte;
    int32_t avail;
};

extern InputBuffer input;
extern int64_t offset_bias;   // added to every offset stored in the archive
extern int64_t archive_size;  // from the driver's file-status query
extern char archive_name[1028];

int open_archive();  // 0, or 1 after "error:  can't open zipfile [ %s ]\n"
void close_archive();
uint32_t read_archive_bytes(uint8_t* dest, uint32_t count);  // bytes delivered
int next_compressed_byte(uint16_t* out);  // 8 with a byte, 0 at the member's end
// Positions so that the next byte read is the one at file position
// archive_offset + offset_bias (through wrap_position).
int seek_archive(int64_t archive_offset);  // 0, 3 (before the start) or 51
int skip_archive_bytes(uint32_t count);    // 0 or 51
// File positions computed from the 32-bit fields of an archive below 2 GiB
// keep 32-bit signed arithmetic, so that a damaged offset leads to the same
// place as in every 32-bit reader of the format; larger archives use 64 bits.
int64_t wrap_position(int64_t p);
InputPosition save_position();
int restore_position(const InputPosition& where);  // 0 or 51

// Reads up to count bytes at absolute file position pos into dest, through the
// handle (used by the end-record search, which loads the block itself).
int64_t read_at(int64_t pos, uint8_t* dest, int64_t count);

// The same bytes that repeated next_compressed_byte calls would deliver, up to
// max at once: the decompressors' bulk form. Returns the count copied (0 at
// the member's end or when the archive ran out).
// Requests of many blocks are read straight into dest, past the block.
uint32_t take_compressed_bytes(uint8_t* dest, uint32_t max);
uint32_t take_compressed_bytes_plain(uint8_t* dest, uint32_t max);  // the reference
