// What the extractor asks about a path that may already exist.
#pragma once
#include <cstdint>

enum PathKind : int { PATH_MISSING = 0, PATH_DIRECTORY = 1, PATH_OTHER = 2 };

struct PathStatus {
    int kind;          // PathKind; PATH_MISSING whenever the status cannot be had
    int64_t modified;  // seconds since 1970, when the path exists
};

// The status of the name itself: a symbolic link is never followed, so a link
// to a directory is PATH_OTHER, and a dangling link exists with its own time.
PathStatus path_status(const char* path);
