/*
 * Reads the ZIP end record, central header and local header from the archive stream and decodes
 * their little-endian fields into shared globals, which the next read overwrites.
 * assemble_signatures has to run first, because read_signature is meant to compare stream bytes
 * with the arrays it fills. The two header readers expect the signature to be consumed already,
 * whereas read_end_record takes it together with the record. A reader that gets too few bytes
 * returns STATUS_ARCHIVE_ENDED before it changes any decoded field.
 */
#include "common/zip_records.h"

#include <cstdio>
#include <cstring>

#include "common/access_profile.h"
#include "common/archive_input.h"
#include "common/status.h"

AccessProfile access_profile;

EndCentralDirRecord end_record;
CentralFileHeader central_header;
LocalFileHeader local_header;

char local_signature[SIGNATURE_SIZE + 1];
char central_signature[SIGNATURE_SIZE + 1];
char end_signature[SIGNATURE_SIZE + 1];
uint8_t signature_buffer[SIGNATURE_SIZE];

MemberInfo* current_member = nullptr;
uint16_t method_index = 0;
char unknown_method_label[10] = "Unk:000";
const char* method_names[10] = {"Stored",  "Shrunk",  "Reduce1", "Reduce2", "Reduce3",
                                "Reduce4", "Implode", "Token",   "Deflate", unknown_method_label};

int64_t compressed_left = 0;
uint32_t expected_size = 0;

// Each tail is a constant of its own, so no four signature bytes ever stand
// in a row in the program's image.
static const char signature_head[] = "P";
static const char local_tail[] = "K\003\004";
static const char central_tail[] = "K\001\002";
static const char end_tail[] = "K\005\006";

// One byte of head, three of tail and the terminator fill the five bytes of out exactly.
static void assemble(char* out, const char* tail)
{
    strcpy(out, signature_head);
    strcat(out, tail);
}

void assemble_signatures()
{
    assemble(local_signature, local_tail);
    assemble(central_signature, central_tail);
    assemble(end_signature, end_tail);
}

bool read_signature(const char* sig, int* got)
{
    // Clears the previous call's bytes, so that a short read cannot leave a stale signature
    // behind.
    memset(signature_buffer, 0, sizeof signature_buffer);
    uint32_t n = read_archive_bytes(signature_buffer, SIGNATURE_SIZE);
    // A short read and a wrong signature both return false; the count lets the caller tell them
    // apart.
    if (got) *got = int(n);
    return n == SIGNATURE_SIZE && memcmp(signature_buffer, sig, SIGNATURE_SIZE) == 0;
}

int read_end_record()
{
    uint8_t b[END_RECORD_SIZE];
    if (read_archive_bytes(b, END_RECORD_SIZE) != END_RECORD_SIZE) return STATUS_ARCHIVE_ENDED;
    // Offsets count from the signature, which occupies b[0] to b[3] and is not compared here.
    end_record.disk_number = get_le16(b + 4);
    end_record.central_dir_disk = get_le16(b + 6);
    end_record.disk_entries = get_le16(b + 8);
    end_record.total_entries = get_le16(b + 10);
    end_record.central_dir_size = get_le32(b + 12);
    end_record.central_dir_offset = get_le32(b + 16);
    end_record.comment_length = get_le16(b + 20);
    return STATUS_OK;
}

int read_central_header()
{
    // With the signature consumed, 42 bytes remain and each index is the field's record offset
    // minus 4: the method, at offset 10, is found at b + 6.
    uint8_t b[CENTRAL_HEADER_SIZE - SIGNATURE_SIZE];
    if (read_archive_bytes(b, sizeof b) != sizeof b) return STATUS_ARCHIVE_ENDED;
    CentralFileHeader& h = central_header;
    h.made_by_version = b[0];
    h.made_by_system = b[1];
    h.needed_version = b[2];
    h.needed_system = b[3];
    h.flags = get_le16(b + 4);
    h.method = get_le16(b + 6);
    h.mod.time = get_le16(b + 8);
    h.mod.date = get_le16(b + 10);
    h.crc32 = get_le32(b + 12);
    h.compressed_size = get_le32(b + 16);
    h.uncompressed_size = get_le32(b + 20);
    h.name_length = get_le16(b + 24);
    h.extra_length = get_le16(b + 26);
    h.comment_length = get_le16(b + 28);
    h.start_disk = get_le16(b + 30);
    h.internal_attributes = get_le16(b + 32);
    h.external_attributes = get_le32(b + 34);
    h.local_header_offset = get_le32(b + 38);

    if (!access_profile.derive_member_values) return STATUS_OK;
    // Methods 0 to 8 index their own names; higher ones share entry 9, whose label is rewritten
    // here. Method 12 gives "Unk:012", and 65535 gives nine characters, which with the terminator
    // just fill the buffer.
    method_index = h.method > METHOD_UNKNOWN_INDEX ? METHOD_UNKNOWN_INDEX : h.method;
    if (method_index == METHOD_UNKNOWN_INDEX)
        snprintf(unknown_method_label, sizeof unknown_method_label, "Unk:%03u", unsigned(h.method));
    // With no member to fill, central_header and method_index are still set.
    if (current_member == nullptr) return STATUS_OK;
    MemberInfo& m = *current_member;
    m.host_system = h.made_by_system > HOST_UNKNOWN ? HOST_UNKNOWN : h.made_by_system;
    // Hosts whose file systems do not keep case store names in capitals.
    m.lowercase_name = false;
    if (!access_profile.keep_case)
        m.lowercase_name = m.host_system == 0 || m.host_system == 2 || m.host_system == 4 || m.host_system == 9;
    return STATUS_OK;
}

int read_local_header()
{
    uint8_t b[LOCAL_HEADER_SIZE - SIGNATURE_SIZE];
    if (read_archive_bytes(b, sizeof b) != sizeof b) return STATUS_ARCHIVE_ENDED;
    LocalFileHeader& h = local_header;
    h.needed_version = b[0];
    h.needed_system = b[1];
    h.flags = get_le16(b + 2);
    h.method = get_le16(b + 4);
    h.mod.time = get_le16(b + 6);
    h.mod.date = get_le16(b + 8);
    h.crc32 = get_le32(b + 10);
    h.compressed_size = get_le32(b + 14);
    h.uncompressed_size = get_le32(b + 18);
    h.name_length = get_le16(b + 22);
    h.extra_length = get_le16(b + 24);
    // Widened to signed 64 bits, so sizes of 2 GiB and more stay positive.
    compressed_left = h.compressed_size;
    expected_size = h.uncompressed_size;
    return STATUS_OK;
}
