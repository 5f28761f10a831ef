/*
 * Stamps a file through its open handle alone, the time first and then the permissions.
 */
#include "platform/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

void stamp_open_file(int handle, int64_t modified, uint32_t dos_attributes)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(modified);
    times[1].tv_nsec = 0;
    futimens(handle, times);

    if (dos_attributes & DOS_READ_ONLY) {
        struct stat st;
        // Only write bits go: 0755 becomes 0555, 0644 becomes 0444.
        if (fstat(handle, &st) == 0) fchmod(handle, st.st_mode & 07777 & ~mode_t(0222));
    }
}
