#include "platform/file_space.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/falloc.h>
#endif

// Truncating a file to its own size drops the room reserved behind its end.
static void drop_room_behind_end(int handle)
{
    struct stat st;
    if (fstat(handle, &st) == 0 && S_ISREG(st.st_mode)) {
        int ignored = ftruncate(handle, st.st_size);
        (void)ignored;
    }
}

bool reserve_file_space(int handle, int64_t bytes)
{
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
    struct stat st;
    if (bytes <= 0 || fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (fallocate(handle, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes)) == 0) return true;
    // A reservation that ran out of room may have kept part of it, which
    // would make the writes fail sooner than they otherwise would.
    drop_room_behind_end(handle);
    return false;
#else
    (void)handle;
    (void)bytes;
    return false;
#endif
}

void release_unused_space(int handle, int64_t reserved)
{
    struct stat st;
    if (fstat(handle, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < reserved) drop_room_behind_end(handle);
}
