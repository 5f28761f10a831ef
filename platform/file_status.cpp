/*
 * One lstat call answers both questions: the path's kind and its modification time.
 */
#include "platform/file_status.h"

#include <sys/stat.h>

PathStatus path_status(const char* path)
{
    struct stat st;
    if (lstat(path, &st) != 0) return {PATH_MISSING, 0};
    return {S_ISDIR(st.st_mode) ? PATH_DIRECTORY : PATH_OTHER, int64_t(st.st_mtime)};
}
