/*
 * Searches backwards for the end record, walks the central directory from there, and follows each
 * entry's offset to its local header to copy out the stored bytes. Sizes, method and flags come
 * from the central header. One bad record empties the whole result, members already read included.
 */
#include "support/zip_members.h"

namespace {

uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t le32(const Bytes& b, size_t at) { return uint32_t(le16(b, at)) | uint32_t(le16(b, at + 2)) << 16; }

constexpr size_t END_RECORD = 22, CENTRAL_HEADER = 46, LOCAL_HEADER = 30;

}  // namespace

std::vector<ArchiveMember> archive_members(const Bytes& archive)
{
    // Keeps the unsigned subtraction below from wrapping.
    if (archive.size() < END_RECORD) return {};
    size_t end = archive.size() - END_RECORD;
    for (;; end--) {  // the end record, behind at most a comment
        if (le32(archive, end) == 0x06054b50u) break;
        if (end == 0 || archive.size() - end > END_RECORD + 0xFFFF) return {};
    }
    size_t count = le16(archive, end + 10);
    // Offsets are used as positions in the buffer, so they must count any bytes put in front.
    size_t at = le32(archive, end + 16);
    std::vector<ArchiveMember> members;
    for (size_t i = 0; i < count; i++) {
        if (at + CENTRAL_HEADER > archive.size() || le32(archive, at) != 0x02014b50u) return {};
        ArchiveMember m;
        m.flags = le16(archive, at + 8);
        m.method = le16(archive, at + 10);
        m.crc = le32(archive, at + 16);
        uint32_t compressed = le32(archive, at + 20);
        m.size = le32(archive, at + 24);
        size_t name_length = le16(archive, at + 28);
        size_t local = le32(archive, at + 42);
        if (at + CENTRAL_HEADER + name_length > archive.size()) return {};
        m.name.assign(archive.begin() + long(at + CENTRAL_HEADER),
                      archive.begin() + long(at + CENTRAL_HEADER + name_length));
        at += CENTRAL_HEADER + name_length + le16(archive, at + 30) + le16(archive, at + 32);

        if (local + LOCAL_HEADER > archive.size() || le32(archive, local) != 0x04034b50u) return {};
        // The local name and extra field may differ in length from the central ones: a 5-byte
        // local name without extra field puts the data at local + 35.
        size_t start = local + LOCAL_HEADER + le16(archive, local + 26) + le16(archive, local + 28);
        if (start + compressed > archive.size()) return {};
        m.data.assign(archive.begin() + long(start), archive.begin() + long(start + compressed));
        members.push_back(std::move(m));
    }
    return members;
}
