/*
 * Wraps mkdir and strerror; print_failure takes the error number that make_directory returns.
 */
#include "platform/directories.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int make_directory(const char* path)
{
    if (mkdir(path, 0777) == 0) return 0;
    return errno;
}

void print_failure(const char* path, int error)
{
    fprintf(stderr, "%s: %s\n", path, strerror(error));
}
