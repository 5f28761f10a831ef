/*
 * Finds the end record by scanning the file backwards in 4096-byte blocks, then compares where it
 * was found with where its own fields place it. The search leaves the input buffer on the
 * signature, and end_record has to be filled from there before the layout functions run, because
 * they read its fields together with end_record_offset. The layout check sets offset_bias, may
 * rewrite the stored directory offset, and finally seeks to the central directory.
 */
#include "common/end_record.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/access_profile.h"
#include "common/archive_input.h"
#include "common/status.h"
#include "common/zip_records.h"

int64_t end_record_offset = 0;

// A tail this short cannot hold a record on its own, so it is not read: the
// block before it is scanned with a zero carry instead.
constexpr int64_t TAIL_THRESHOLD = 19;
constexpr int CARRY_WIDTH = 3;

static const char not_found_text[] =
    "     End-of-central-directory signature not found.  Either this file is not\n"
    "     a zipfile, or it constitutes one disk of a multi-part archive.  In the\n"
    "     latter case the central directory and zipfile comment will be found on\n"
    "     the last disk(s) of this archive.\n";

// Format notes: the signature nearest the end of the file wins, so each
// stretch is scanned downwards. A signature that starts in the last three
// bytes of a block continues in the carry area, which holds the first bytes
// of the block after it (the one scanned just before).
static int32_t scan_block(int64_t start)
{
    // The one-byte test spares most positions the memcmp. From a start of 4095 the comparison runs
    // into the carry bytes, which must therefore be set before a full block is scanned.
    for (int64_t p = start; p >= 0; p--)
        if (input.block[p] == 0x50 && memcmp(input.block + p, end_signature, SIGNATURE_SIZE) == 0)
            return int32_t(p);
    return -1;
}

static int found_at(int32_t p, int64_t loaded)
{
    input.next_byte = p;
    // Carry bytes are not counted: a signature at index 4094 of a full block leaves avail at 2.
    input.avail = int32_t(loaded - p);
    end_record_offset = input.block_offset + p;
    return STATUS_OK;
}

static int not_found()
{
    input.next_byte = 0;
    input.avail = 0;
    if (access_profile.name_archive_in_search_message)
        fprintf(stderr, "\nFile:  %s\n\n%s", archive_name, not_found_text);
    else
        fprintf(stderr, "\n%s", not_found_text);
    return 1;
}

int locate_end_record()
{
    if (archive_size <= BLOCK_SIZE) {
        input.block_offset = 0;
        if (read_at(0, input.block, archive_size) != archive_size) return not_found();
        // Starting END_RECORD_SIZE before the end passes over signatures without room for a whole
        // record, and the scan needs no carry.
        int32_t p = archive_size >= END_RECORD_SIZE ? scan_block(archive_size - END_RECORD_SIZE) : -1;
        return p >= 0 ? found_at(p, archive_size) : not_found();
    }

    // With 10000 bytes the tail is 1808 and its block starts at 8192. With an exact multiple of
    // 4096 the tail is 0 and the loop below begins with the last full block.
    const int64_t tail = archive_size % BLOCK_SIZE;
    input.block_offset = archive_size - tail;
    if (tail >= TAIL_THRESHOLD) {
        if (read_at(input.block_offset, input.block, tail) != tail) return not_found();
        int32_t p = tail >= END_RECORD_SIZE ? scan_block(tail - END_RECORD_SIZE) : -1;
        if (p >= 0) return found_at(p, tail);
        // Saved before the next read overwrites the block, even when the tail was too short to be
        // scanned.
        memcpy(input.block + BLOCK_SIZE, input.block, CARRY_WIDTH);
    } else {
        memset(input.block + BLOCK_SIZE, 0, CARRY_WIDTH);
    }

    int64_t reach = archive_size;
    if (access_profile.search_reach > 0 && access_profile.search_reach < reach) reach = access_profile.search_reach;
    // Rounded up, so a partly covered block is scanned whole. For 10000 bytes and full reach this
    // is (8192 + 4095) / 4096 = 2 blocks, at 4096 and 0. A reach within the tail gives 0, and
    // since reach never exceeds archive_size, block_offset cannot fall below 0.
    const int64_t count = (reach - tail + BLOCK_SIZE - 1) / BLOCK_SIZE;
    for (int64_t i = 0; i < count; i++) {
        input.block_offset -= BLOCK_SIZE;
        if (read_at(input.block_offset, input.block, BLOCK_SIZE) != BLOCK_SIZE) return not_found();
        int32_t p = scan_block(BLOCK_SIZE - 1);
        if (p >= 0) return found_at(p, BLOCK_SIZE);
        memcpy(input.block + BLOCK_SIZE, input.block, CARRY_WIDTH);
    }
    return not_found();
}

int64_t layout_offset_bias()
{
    // Widened before adding, so the sum cannot overflow 32 bits here. A record found at 5100 with
    // size 300 and offset 4700 gives 5100 - 5000, a bias of 100.
    const int64_t expected = int64_t(end_record.central_dir_size) + int64_t(end_record.central_dir_offset);
    return wrap_position(end_record_offset - expected);
}

static int check_disks()
{
    if (end_record.disk_number == 0) return STATUS_OK;
    if (end_record.disk_number == 1 && end_record.central_dir_disk == 1) {
        fprintf(stderr,
                "\n     Warning:  zipfile claims to be disk 2 of a two-part archive;\n"
                "     attempting to process anyway.  If no further errors occur, this\n"
                "     archive was probably created by PAK v2.5 or earlier.  This bug\n"
                "     was reported to NoGate and should have been fixed by mid-1991.\n\n");
        return STATUS_WARNING;
    }
    fprintf(stderr,
            "\nerror:  zipfile is part of multi-disk archive (sorry, not supported).\n"
            "Please report this case to the maintainers of ovrel.\n");
    return STATUS_MULTI_DISK;
}

int check_archive_layout()
{
    int status = check_disks();
    if (status == STATUS_MULTI_DISK) return status;

    // Must be set before the seek below, because seek_archive adds it to the offset it is given.
    offset_bias = layout_offset_bias();
    int64_t central_offset = end_record.central_dir_offset;
    if (offset_bias < 0) {
        fprintf(stderr, "\nerror:  missing %" PRId64 " bytes in zipfile (attempting to process anyway)\n\n",
                -offset_bias);
        status = raise_status(status, STATUS_ERROR);
    } else if (offset_bias > 0) {
        if (end_record.central_dir_offset == 0 && end_record.central_dir_size != 0) {
            fprintf(stderr, "\nerror:  NULL central directory offset (attempting to process anyway)\n\n");
            // The central directory is taken to end where the end record begins.
            central_offset = offset_bias;
            // With the record at 1000 and a size of 200, the offset becomes 800 and the bias 0.
            // The seek reaches 800 either way, but clearing the bias keeps the other stored
            // offsets from being shifted by 800.
            end_record.central_dir_offset = uint32_t(offset_bias);
            offset_bias = 0;
            status = raise_status(status, STATUS_ERROR);
        } else {
            fprintf(stderr,
                    "\nwarning:  extra %" PRId64 " bytes at beginning or within zipfile\n"
                    "          (attempting to process anyway)\n\n",
                    offset_bias);
            status = raise_status(status, STATUS_WARNING);
        }
    }

    int sought = seek_archive(central_offset);
    // A failed seek replaces any warning or error gathered above, since there is no directory to
    // go on with.
    if (sought != STATUS_OK) return sought;
    return status;
}
