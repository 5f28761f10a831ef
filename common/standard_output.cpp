#include "common/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/status.h"

static int first_error = 0;  // errno of the first failure, 0 while none
static bool reported = false;

// A failure that left errno at 0 still needs a description.
static void remember(int error)
{
    if (first_error == 0) first_error = error != 0 ? error : EIO;
}

void report_standard_output_error(int error)
{
    remember(error);
    if (reported) return;
    reported = true;
    fprintf(stderr, "error:  cannot write to standard output: %s\n", strerror(first_error));
}

// stdio keeps the bytes of a failed write and tries them again, so the flush
// at the end of a run meets the failure afresh and errno describes it.
bool flush_standard_output()
{
    bool failed_before = ferror(stdout) != 0;
    int saved = errno;
    if (fflush(stdout) != 0) remember(errno);
    else if (failed_before) remember(saved);
    return first_error == 0;
}

int finish_standard_output(int status)
{
    if (flush_standard_output()) return status;
    report_standard_output_error(first_error);
    return raise_status(status, STATUS_WRITE_FAILED);
}

void reset_standard_output_state()
{
    first_error = 0;
    reported = false;
    clearerr(stdout);
}
