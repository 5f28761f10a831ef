// Reads the members of a whole archive in memory through its central
// directory, for tests that feed real archives to a decoder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/zip_builder.h"

struct ArchiveMember {
    std::string name;
    uint16_t method = 0;
    uint16_t flags = 0;
    uint32_t crc = 0;
    uint32_t size = 0;  // uncompressed
    Bytes data;         // the compressed bytes
};

// Empty when the end record, a central header or a local header is missing
// or a member's data lies outside the archive.
std::vector<ArchiveMember> archive_members(const Bytes& archive);
