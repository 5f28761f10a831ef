// Builds ZIP archives byte by byte for the tests: every field can be set,
// records can be left out, bytes put before, between and after them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes to_bytes(const std::string& text);
std::string to_string(const Bytes& bytes);
uint32_t reference_crc32(const Bytes& data);  // bitwise, independent of the programs

// DOS date and time from calendar values (seconds are stored halved).
uint16_t dos_date(int year, int month, int day);
uint16_t dos_time(int hour, int minute, int second);

struct ZipEntry {
    std::string name;
    Bytes data;            // the bytes stored after the local header (compressed form)
    Bytes plain;           // the uncompressed contents: gives the default crc32 and size
    uint16_t method = 0;
    uint16_t flags = 0;
    uint16_t mod_time = 0x6000;  // 12:00:00
    uint16_t mod_date = 0x1a79;  // 1993-03-25
    uint8_t made_by_version = 20;
    uint8_t made_by_system = 3;  // Unix: names are not lower-cased
    uint8_t needed_version = 20;
    uint8_t needed_system = 0;
    uint16_t internal_attributes = 0;
    uint32_t external_attributes = 0;
    uint16_t start_disk = 0;
    Bytes local_extra, central_extra, comment;

    // Overrides of single fields; unset ones are derived from the values above.
    std::optional<uint32_t> crc32, compressed_size, uncompressed_size;
    std::optional<uint32_t> local_header_offset;
    std::optional<uint16_t> name_length, extra_length, comment_length;  // central header
    std::optional<uint16_t> local_name_length, local_extra_length;
    std::optional<std::string> local_name;  // the local header's name when it differs
    std::optional<uint16_t> local_method, local_flags, local_mod_time, local_mod_date;
    std::optional<uint32_t> local_crc32, local_compressed_size, local_uncompressed_size;
    std::optional<uint8_t> local_needed_version, local_needed_system;

    bool omit_local = false;  // write no local header or data (its central header still points)
    Bytes after_data;         // bytes written behind this member's data
    Bytes central_signature = {'P', 'K', 1, 2};
    Bytes local_signature = {'P', 'K', 3, 4};
};

// A stored member holding text.
ZipEntry stored_entry(const std::string& name, const std::string& contents);

struct ZipArchive {
    Bytes prefix;  // bytes before the first local header (offsets stay as if absent)
    bool prefix_shifts_offsets = false;  // true: offsets count the prefix too
    std::vector<ZipEntry> entries;
    Bytes before_central;  // bytes between the last member and the central directory
    Bytes comment;
    bool omit_end = false;
    bool omit_central = false;
    Bytes end_signature = {'P', 'K', 5, 6};
    Bytes after_end;  // bytes behind the end record (and its comment)

    std::optional<uint16_t> disk_number, central_dir_disk, disk_entries, total_entries;
    std::optional<uint32_t> central_dir_size, central_dir_offset;
    std::optional<uint16_t> comment_length;

    Bytes build() const;
};

// Filled by build(): where each record landed, for tests that cut or patch.
struct ZipLayout {
    std::vector<size_t> local_offsets;  // file positions of the local headers
    std::vector<size_t> central_offsets;
    size_t central_start = 0;
    size_t end_offset = 0;
};
Bytes build_archive(const ZipArchive& archive, ZipLayout* layout);

void write_file(const std::string& path, const Bytes& bytes);
Bytes read_file(const std::string& path);
std::string read_text(const std::string& path);  // the file's bytes as a string; empty when unreadable

// Helpers for cutting and patching built archives.
Bytes first_bytes(const Bytes& bytes, size_t count);       // the first count bytes (all when fewer)
void patch16(Bytes& bytes, size_t offset, uint16_t value);  // little-endian, in place
void patch32(Bytes& bytes, size_t offset, uint32_t value);
// count bytes of printable text that repeats no short pattern (seeded).
std::string filler_text(size_t count, unsigned seed = 1);

// Writes the archive with holes of zero bytes that take no disk space: one of
// hole_before bytes in front of it (stored offsets stay as if it were absent,
// like a prefix) and one of hole_before_central bytes between the last member
// and the central directory (which the end record's offset counts). For files
// of several GiB. Returns the file's size.
uint64_t write_sparse_archive(const std::string& path, const ZipArchive& archive, uint64_t hole_before,
                              uint64_t hole_before_central);
