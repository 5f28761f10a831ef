// Shared steps of the extractor's end-to-end tests: an archive built in a
// fresh directory, ovrel run there, and the files it made read back.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/zip_builder.h"

struct ExtractDir {
    TempDir dir;
    std::string archive = "a.zip";

    void write(const ZipArchive& a) { write_file(dir.file(archive), a.build()); }

    RunResult run(std::vector<std::string> args, const std::string& input = "",
                  std::vector<std::pair<std::string, std::string>> env = {}) const
    {
        args.push_back(archive);
        RunOptions o;
        o.cwd = dir.path;
        o.input = input;
        o.env = std::move(env);
        return run_program(OVREL_BIN, args, o);
    }

    // Runs with filespecs after the archive name.
    RunResult run_specs(std::vector<std::string> args, const std::vector<std::string>& specs,
                        const std::string& input = "") const
    {
        args.push_back(archive);
        for (const auto& s : specs) args.push_back(s);
        RunOptions o;
        o.cwd = dir.path;
        o.input = input;
        return run_program(OVREL_BIN, args, o);
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(dir.file(name)); }
    std::string contents(const std::string& name) const { return to_string(read_file(dir.file(name))); }

    // Every regular file and directory below the directory but the archive, sorted.
    std::vector<std::string> tree() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path)) {
            std::string rel = std::filesystem::relative(e.path(), dir.path).string();
            if (rel == archive) continue;
            names.push_back(e.is_directory() ? rel + "/" : rel);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    int64_t mtime(const std::string& name) const
    {
        struct stat st;
        if (stat(dir.file(name).c_str(), &st) != 0) return -1;
        return int64_t(st.st_mtime);
    }

    void set_mtime(const std::string& name, int64_t seconds) const
    {
        struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
        utimensat(AT_FDCWD, dir.file(name).c_str(), times, 0);
    }

    mode_t mode(const std::string& name) const
    {
        struct stat st;
        if (stat(dir.file(name).c_str(), &st) != 0) return 0;
        return st.st_mode & 07777;
    }
};

// Makes, under path, a device that is always full, as /dev/full is: every
// write to it fails with "no space". The output name must be the device
// itself, since a link to one is replaced rather than written through. False
// where no such device can be made (no privilege, or a file system that
// refuses devices); the caller then skips.
inline bool make_full_device(const std::string& path)
{
    struct stat st;
    if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    if (mknod(path.c_str(), S_IFCHR | 0666, st.st_rdev) != 0) return false;
    int handle = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    bool full = handle >= 0 && write(handle, "x", 1) < 0 && errno == ENOSPC;
    if (handle >= 0) close(handle);
    if (!full) unlink(path.c_str());
    return full;
}

// A member's name as the progress and verdict lines set it: padded with
// blanks to 22 columns.
inline std::string padded(const std::string& name)
{
    return name.size() >= 22 ? name : name + std::string(22 - name.size(), ' ');
}

inline ZipArchive archive_of(std::vector<ZipEntry> entries)
{
    ZipArchive a;
    a.entries = std::move(entries);
    return a;
}
