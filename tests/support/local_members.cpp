/*
 * Walks a zip archive from header to header, using the sizes each header states to find the next,
 * and finds the archives in a folder. The byte readers put little-endian numbers together without
 * a bounds check, so the walk makes sure of a header's 30 fixed bytes before it reads a field.
 */
#include "support/local_members.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace {

uint32_t le16(const Bytes& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t le32(const Bytes& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

}  // namespace

std::vector<LocalMember> local_members(const Bytes& zip)
{
    std::vector<LocalMember> found;
    size_t at = 0;
    while (at + 30 <= zip.size() && le32(zip, at) == 0x04034b50u) {
        LocalMember m;
        m.flags = uint16_t(le16(zip, at + 6));
        m.method = uint16_t(le16(zip, at + 8));
        m.crc = le32(zip, at + 14);
        m.compressed_size = le32(zip, at + 18);
        m.size = le32(zip, at + 22);
        size_t name_length = le16(zip, at + 26), extra_length = le16(zip, at + 28);
        size_t data_at = at + 30 + name_length + extra_length;
        // The name lies before data_at, so this one test covers both copies below. A last member
        // that is cut short is left out, and those before it are still returned.
        if (data_at + m.compressed_size > zip.size()) break;
        m.name.assign(zip.begin() + long(at + 30), zip.begin() + long(at + 30 + name_length));
        m.data.assign(zip.begin() + long(data_at), zip.begin() + long(data_at + m.compressed_size));
        found.push_back(m);
        at = data_at + m.compressed_size;
    }
    return found;
}

bool is_folder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> archives_in(const std::string& dir)
{
    std::vector<std::string> found;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return found;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(tolower(c)); });
        // The size test leaves out a file named just ".zip". The path keeps the name's own case;
        // the lowered copy serves the comparison alone.
        if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".zip") == 0) found.push_back(dir + "/" + name);
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    return found;
}
