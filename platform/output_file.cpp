#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

constexpr int NEW_FILE_FLAGS = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// The name is taken away first: a link or another name of the file then stays
// as it was, and the exclusive create fails if something took the name since.
static int replace_name(const char* path)
{
    if (unlink(path) != 0) return -1;
    return open(path, NEW_FILE_FLAGS, 0666);
}

// Whether an existing file is shared with another name, so that writing it
// in place would change what that name holds too.
static bool has_other_names(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink > 1; }

int create_output_file(const char* path)
{
    int handle = open(path, NEW_FILE_FLAGS, 0666);
    if (handle >= 0 || errno != EEXIST) return handle;

    struct stat st;
    if (lstat(path, &st) != 0) return -1;
    if (S_ISLNK(st.st_mode) || has_other_names(st)) return replace_name(path);

    // Decided on the open file itself, so that a link made after the lstat
    // is still seen before anything is truncated.
    handle = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) return -1;
    if (fstat(handle, &st) != 0) {
        close(handle);
        return -1;
    }
    if (has_other_names(st)) {
        close(handle);
        return replace_name(path);
    }
    if (S_ISREG(st.st_mode) && ftruncate(handle, 0) != 0) {
        close(handle);
        return -1;
    }
    return handle;
}
