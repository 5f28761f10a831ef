/*
 * Gives a fuzzing process one temporary folder, made on first use, and one input file in it that
 * is overwritten for each run. Any failure aborts, since a run without its folder or input would
 * test nothing.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

const std::string& fuzz_scratch_dir()
{
    static std::string dir = [] {
        char pattern[] = "/tmp/ovrel-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr || chdir(made) != 0) {
            perror("fuzz scratch folder");
            abort();
        }
        return std::string(made);
    }();
    return dir;
}

const char* write_fuzz_input(const uint8_t* data, size_t size)
{
    // Static, so the returned pointer stays valid between runs.
    static std::string path = fuzz_scratch_dir() + "/input.zip";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) abort();
    size_t done = 0;
    while (done < size) {
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) abort();
        done += size_t(n);
    }
    close(fd);
    return path.c_str();
}
