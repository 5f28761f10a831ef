// Result codes shared by both programs; the same numbers are the exit statuses.
#pragma once

enum : int {
    STATUS_OK = 0,
    STATUS_WARNING = 1,
    STATUS_ERROR = 2,           // damaged archive, processing may go on
    STATUS_SEVERE = 3,          // structure broken: a signature missing, a seek before the start
    STATUS_NO_MEMORY = 4,       // buffers not allocated
    STATUS_NO_ARCHIVE = 9,      // archive not found or not openable
    STATUS_USAGE = 10,          // unusable command line
    STATUS_MULTI_DISK = 11,
    STATUS_WRITE_FAILED = 50,   // output not created or not written
    STATUS_ARCHIVE_ENDED = 51,  // the archive ended unexpectedly
};

// The larger status wins: statuses only ever grow during a run.
inline int raise_status(int current, int next) { return next > current ? next : current; }
