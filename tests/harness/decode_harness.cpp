/*
 * Runs a decoder inside this process by filling the extractor's own global state (archive name,
 * input buffer, local header, counters) as it stands once a local header has been read. The
 * compressed bytes go through a temporary file that is opened as the archive, and the output comes
 * back through a second one. As that state and the static buffers are shared, runs must follow one
 * another and not overlap.
 */
#include "harness/decode_harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "common/access_profile.h"
#include "common/archive_input.h"
#include "extractor/running_crc.h"
#include "common/zip_records.h"
#include "extractor/member_decode.h"
#include "extractor/options.h"
#include "extractor/output_sink.h"
#include "support/run_program.h"

// Goes on as long as a read yields 8, a full byte, and no write error is set; a failed write thus
// ends the copy early.
static int copy_stored_byte_by_byte()
{
    uint16_t byte;
    while (write_error_state == 0 && next_compressed_byte(&byte) == 8) put_output_byte(uint8_t(byte));
    return 0;
}

static int decode_nothing() { return 0; }

// The program's own glue, decoder record and all.
static int decode_through_program()
{
    // A decoder takes no arguments, so the method comes from the global header, which
    // decode_member_with fills before the call.
    decode_member(local_header.method);
    return 0;
}

DecodedMember decode_member(int method, uint16_t flags, const Bytes& compressed, uint32_t expected_size)
{
    // Stays in place for a method outside 0 to 6, which then puts out nothing.
    int (*decoder)() = decode_nothing;
    if (method == 0) decoder = copy_stored_byte_by_byte;
    else if (method >= 1 && method <= 6) decoder = decode_through_program;
    return decode_member_with(decoder, method, flags, compressed, expected_size);
}

DecodedMember decode_member_with(int (*decoder)(), int method, uint16_t flags, const Bytes& compressed,
                                uint32_t expected_size)
{
    // Static because the globals still point to these buffers after the return.
    static uint8_t block[4100];
    static uint8_t out[8193];
    TempDir dir;
    write_file(dir.file("data"), compressed);
    write_file(dir.file("out"), {});

    snprintf(archive_name, sizeof archive_name, "%s", dir.file("data").c_str());
    input.block = block;
    output_buffer = out;
    offset_bias = 0;
    options = Options{};
    DecodedMember r;
    // A failed open gives the defaults: no output, CRC 0 and produced 0.
    if (open_archive() != 0) return r;
    int fd = open(dir.file("out").c_str(), O_WRONLY | O_TRUNC);
    output_handle = fd;

    // As if the local header had just been read: the data follow at position 0.
    local_header = LocalFileHeader{};
    local_header.method = uint16_t(method);
    local_header.flags = flags;
    local_header.compressed_size = uint32_t(compressed.size());
    local_header.uncompressed_size = expected_size;
    compressed_left = int64_t(compressed.size());
    ::expected_size = expected_size;
    input.block_offset = -BLOCK_SIZE;  // the first refill loads block 0
    input.next_byte = 0;
    input.avail = 0;
    lseek(input.handle, 0, SEEK_SET);

    write_error_state = 0;
    reset_output_sink();
    decoder();
    // Must come before the CRC and the total are read and the file is closed, as bytes may still
    // wait in the buffer.
    drain_output();
    r.crc = ~running_crc;
    r.produced = flushed_total;
    close(fd);
    close_archive();
    r.output = read_file(dir.file("out"));
    return r;
}

CompressedSource::CompressedSource(const Bytes& compressed)
{
    static uint8_t block[BLOCK_SIZE + CARRY_SIZE];
    write_file(dir.file("data"), compressed);
    snprintf(archive_name, sizeof archive_name, "%s", dir.file("data").c_str());
    input.block = block;
    offset_bias = 0;
    open_archive();
    // Set before rewind, which copies it into compressed_left.
    size = int64_t(compressed.size());
    rewind();
}

void CompressedSource::rewind()
{
    compressed_left = size;
    input.block_offset = -BLOCK_SIZE;  // the first refill loads block 0
    input.next_byte = 0;
    input.avail = 0;
    lseek(input.handle, 0, SEEK_SET);
}

CompressedSource::~CompressedSource() { close_archive(); }
