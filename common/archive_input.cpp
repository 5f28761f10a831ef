#include "common/archive_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "common/status.h"
#include "common/zip_records.h"

InputBuffer input;
int64_t offset_bias = 0;
int64_t archive_size = 0;
char archive_name[1028];

int64_t read_at(int64_t pos, uint8_t* dest, int64_t count)
{
    if (lseek(input.handle, pos, SEEK_SET) != pos) return -1;
    int64_t done = 0;
    while (done < count) {
        ssize_t got = read(input.handle, dest + done, size_t(count - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    return done;
}

// Reads on from the file's current position, which is always just behind the
// last loaded byte; fills up to a whole block.
static int32_t read_block_here()
{
    int32_t done = 0;
    while (done < BLOCK_SIZE) {
        ssize_t got = read(input.handle, input.block + done, size_t(BLOCK_SIZE - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += int32_t(got);
    }
    return done;
}

static bool refill_block()
{
    int32_t got = read_block_here();
    if (got <= 0) {
        input.avail = 0;
        return false;
    }
    input.block_offset += BLOCK_SIZE;
    input.next_byte = 0;
    input.avail = got;
    return true;
}

int open_archive()
{
    input.handle = open(archive_name, O_RDONLY | O_CLOEXEC);
    input.block_offset = 0;
    input.next_byte = 0;
    input.avail = 0;
    // A folder opens for reading here but holds no bytes: it is not an archive file.
    struct stat st;
    if (input.handle >= 0 && (fstat(input.handle, &st) != 0 || S_ISDIR(st.st_mode))) close_archive();
    if (input.handle < 0) {
        fprintf(stderr, "error:  can't open zipfile [ %s ]\n", archive_name);
        return 1;
    }
    return 0;
}

void close_archive()
{
    if (input.handle >= 0) close(input.handle);
    input.handle = -1;
}

uint32_t read_archive_bytes(uint8_t* dest, uint32_t count)
{
    uint32_t remaining = count;
    while (remaining > 0) {
        if (input.avail == 0 && !refill_block()) return count - remaining;
        uint32_t take = uint32_t(input.avail) < remaining ? uint32_t(input.avail) : remaining;
        memcpy(dest, input.block + input.next_byte, take);
        dest += take;
        input.next_byte += int32_t(take);
        input.avail -= int32_t(take);
        remaining -= take;
    }
    return count;
}

int next_compressed_byte(uint16_t* out)
{
    if (compressed_left <= 0) return 0;
    compressed_left--;
    if (input.avail == 0 && !refill_block()) return 0;
    *out = input.block[input.next_byte++];
    input.avail--;
    return 8;
}

// Positions the buffer on file position p (never negative), loading its block
// unless it is the one already held.
static int position_on(int64_t p)
{
    int64_t in_block = p % BLOCK_SIZE;
    int64_t aligned = p - in_block;
    if (aligned == input.block_offset) {
        // A target behind the loaded bytes stands at their end: remembering it
        // as next_byte would make a later seek count never-loaded bytes as data.
        int32_t loaded = input.next_byte + input.avail;
        input.next_byte = in_block < loaded ? int32_t(in_block) : loaded;
        input.avail = loaded - input.next_byte;
        return STATUS_OK;
    }
    if (lseek(input.handle, aligned, SEEK_SET) != aligned) {
        input.avail = 0;
        return STATUS_ARCHIVE_ENDED;
    }
    input.block_offset = aligned;
    int32_t got = read_block_here();
    if (got <= 0) {
        input.next_byte = 0;
        input.avail = 0;
        return STATUS_ARCHIVE_ENDED;
    }
    input.next_byte = in_block < got ? int32_t(in_block) : got;
    input.avail = got - input.next_byte;
    return STATUS_OK;
}

int64_t wrap_position(int64_t p)
{
    if (archive_size > INT32_MAX) return p;
    return int64_t(int32_t(uint32_t(uint64_t(p))));
}

int seek_archive(int64_t archive_offset)
{
    int64_t p = wrap_position(archive_offset + offset_bias);
    if (p < 0) {
        fprintf(stderr, "error:  attempt to seek before beginning of zipfile\n%s",
                "  (please check that you have transferred or created the zipfile in the\n"
                "  appropriate BINARY mode and that you have compiled ovrel properly)\n");
        return STATUS_SEVERE;
    }
    return position_on(p);
}

int skip_archive_bytes(uint32_t count)
{
    return position_on(input.block_offset + input.next_byte + int64_t(count));
}

InputPosition save_position() { return {input.block_offset, input.next_byte, input.avail}; }

int restore_position(const InputPosition& where)
{
    input.block_offset = where.block_offset;
    input.next_byte = where.next_byte;
    if (lseek(input.handle, where.block_offset, SEEK_SET) != where.block_offset) {
        input.avail = 0;
        return STATUS_ARCHIVE_ENDED;
    }
    int32_t got = read_block_here();
    if (got < where.next_byte + where.avail) {
        input.avail = 0;
        return STATUS_ARCHIVE_ENDED;
    }
    input.avail = where.avail;
    return STATUS_OK;
}

// Fast path of take_compressed_bytes for large requests: whole blocks are read
// straight into the caller's buffer, and the last of them is copied into the
// block afterwards, so that the buffer stands exactly where a refill per block
// would have left it.
//
// Format notes (the buffer's invariants after a direct read):
// - It starts only when the loaded block was full and is used up, so the
//   file position is block_offset + 4096, a multiple of 4096.
// - block_offset becomes the position of the last block touched (a multiple
//   of 4096), block holds that block's bytes, all of them consumed, and the
//   file position is just behind them.
// - A read that reaches the end of the file leaves a short last block, as a
//   refill would; the next refill then fails in the same way.
constexpr int64_t DIRECT_READ_MIN = 8 * BLOCK_SIZE;  // smaller requests go through the block

static int64_t read_blocks_direct(uint8_t* dest, int64_t count)
{
    int64_t done = 0;
    while (done < count) {
        ssize_t got = read(input.handle, dest + done, size_t(count - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    if (done <= 0) {
        input.avail = 0;
        return 0;
    }
    int64_t last = (done - 1) / BLOCK_SIZE * BLOCK_SIZE;  // the last block's start in dest
    memcpy(input.block, dest + last, size_t(done - last));
    input.block_offset += BLOCK_SIZE + last;
    input.next_byte = int32_t(done - last);
    input.avail = 0;
    return done;
}

uint32_t take_compressed_bytes(uint8_t* dest, uint32_t max)
{
    uint32_t done = 0;
    while (done < max && compressed_left > 0) {
        if (input.avail == 0) {
            int64_t want = int64_t(max - done);
            if (want > compressed_left) want = compressed_left;
            if (want >= DIRECT_READ_MIN && input.next_byte == BLOCK_SIZE) {
                int64_t got = read_blocks_direct(dest + done, want - want % BLOCK_SIZE);
                if (got == 0) break;
                compressed_left -= got;
                done += uint32_t(got);
                continue;
            }
            if (!refill_block()) break;
        }
        int64_t take = input.avail;
        if (take > compressed_left) take = compressed_left;
        if (take > int64_t(max - done)) take = max - done;
        memcpy(dest + done, input.block + input.next_byte, size_t(take));
        input.next_byte += int32_t(take);
        input.avail -= int32_t(take);
        compressed_left -= take;
        done += uint32_t(take);
    }
    return done;
}

// The plain form of take_compressed_bytes: one next_compressed_byte per byte.
uint32_t take_compressed_bytes_plain(uint8_t* dest, uint32_t max)
{
    uint32_t done = 0;
    uint16_t byte;
    while (done < max && next_compressed_byte(&byte) == 8) dest[done++] = uint8_t(byte);
    return done;
}
