// The members of an archive as its local headers tell them, and the one rule
// for tests of the real archives in the shared fixtures folder: they skip
// when the folder is absent, and fail when it is there without an archive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/zip_builder.h"

struct LocalMember {
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressed_size = 0;
    uint32_t size = 0;
    Bytes data;  // the compressed bytes
};

// Walks the local headers from the first byte of the archive. Meant for
// archives without data descriptors, where each member's data is followed by
// the next header; the walk ends at the first thing that is not a whole
// local header with its data.
std::vector<LocalMember> local_members(const Bytes& archive);

bool is_folder(const std::string& path);

// The paths of the .zip files (any case) in a folder, sorted; none when it
// cannot be read.
std::vector<std::string> archives_in(const std::string& dir);

// The shared fixtures whose members are of the legacy methods: shrunk,
// reduced with factors 1 and 3, imploded with 4K two trees and 8K three.
inline constexpr const char* LEGACY_FIXTURES[] = {"SHRUNK.ZIP", "Zip.reduce1.zip", "Zip.reduce3.zip",
                                                  "imploding-4Kdict-2trees.zip", "imploding-8Kdict-3trees.zip"};

#define REQUIRE_FIXTURES() \
    if (!is_folder(FIXTURES_DIR)) GTEST_SKIP() << "no fixtures folder at " << FIXTURES_DIR
