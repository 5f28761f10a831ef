#include "common/archive_name.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "common/archive_input.h"
#include "common/status.h"

static const char zip_suffix[] = ".zip";

int resolve_archive_name(const char* typed)
{
    // The name must leave room for the suffix, which may be needed; a cut
    // name could open some other file.
    if (strlen(typed) + strlen(zip_suffix) >= sizeof archive_name) {
        fprintf(stderr, "error:  zipfile name too long\n");
        return STATUS_USAGE;
    }
    strcpy(archive_name, typed);
    struct stat st;
    if (stat(archive_name, &st) != 0 || S_ISDIR(st.st_mode)) {
        strcat(archive_name, zip_suffix);
        if (stat(archive_name, &st) != 0) {
            fprintf(stderr, "error:  can't find zipfile [ %s ]\n", archive_name);
            return STATUS_NO_ARCHIVE;
        }
    }
    archive_size = int64_t(st.st_size);
    return STATUS_OK;
}
