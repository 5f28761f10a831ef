// The three fixed ZIP records, their signatures and their readers.
#pragma once
#include <cstdint>

#include "common/byte_order.h"

constexpr int LOCAL_HEADER_SIZE = 30;
constexpr int CENTRAL_HEADER_SIZE = 46;
constexpr int END_RECORD_SIZE = 22;
constexpr int SIGNATURE_SIZE = 4;

struct DosDateTime {
    uint16_t time;  // bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2
    uint16_t date;  // bits 15-9 years since 1980, 8-5 month, 4-0 day
};

struct LocalFileHeader {
    uint8_t needed_version;
    uint8_t needed_system;
    uint16_t flags;
    uint16_t method;
    DosDateTime mod;  // mod.time, mod.date
    uint32_t crc32;
    uint32_t compressed_size;
    uint32_t uncompressed_size;
    uint16_t name_length;
    uint16_t extra_length;
};

struct CentralFileHeader {
    uint8_t made_by_version;
    uint8_t made_by_system;
    uint8_t needed_version;
    uint8_t needed_system;
    uint16_t flags;
    uint16_t method;
    DosDateTime mod;
    uint32_t crc32;
    uint32_t compressed_size;
    uint32_t uncompressed_size;
    uint16_t name_length;
    uint16_t extra_length;
    uint16_t comment_length;
    uint16_t start_disk;
    uint16_t internal_attributes;
    uint32_t external_attributes;
    uint32_t local_header_offset;
};

struct EndCentralDirRecord {
    uint16_t disk_number;
    uint16_t central_dir_disk;
    uint16_t disk_entries;
    uint16_t total_entries;
    uint32_t central_dir_size;
    uint32_t central_dir_offset;
    uint16_t comment_length;
};

// The extractor's record of one member between its central header and its extraction.
struct MemberInfo {
    uint32_t dos_attributes;
    uint32_t host_system;          // made_by_system, values above 10 taken as 10
    uint32_t local_header_offset;  // unsigned: offsets up to 4 GiB are valid
    bool lowercase_name;
};

constexpr uint32_t HOST_UNKNOWN = 10;
constexpr uint16_t METHOD_UNKNOWN_INDEX = 9;

extern EndCentralDirRecord end_record;
extern CentralFileHeader central_header;
extern LocalFileHeader local_header;

// Assembled at run start from "P" and a three-byte tail, so that no built
// program holds a complete signature among its constants.
extern char local_signature[SIGNATURE_SIZE + 1];
extern char central_signature[SIGNATURE_SIZE + 1];
extern char end_signature[SIGNATURE_SIZE + 1];
extern uint8_t signature_buffer[SIGNATURE_SIZE];

extern MemberInfo* current_member;
extern uint16_t method_index;
extern const char* method_names[10];   // entry 9 points at unknown_method_label
extern char unknown_method_label[10];  // "Unk:" and up to five digits

// Primed by read_local_header for the decompressors.
extern int64_t compressed_left;  // compressed bytes next_compressed_byte will still deliver
extern uint32_t expected_size;   // output the decompressors of methods 2 to 6 produce

void assemble_signatures();

// Reads 4 bytes into signature_buffer and compares them with sig; fewer than
// 4 bytes count as a mismatch. Returns the number of bytes read through *got
// when got is not null.
bool read_signature(const char* sig, int* got = nullptr);

int read_end_record();      // 0 or 51
int read_central_header();  // 0 or 51; call after the central signature was read
int read_local_header();    // 0 or 51; call after the local signature was read
