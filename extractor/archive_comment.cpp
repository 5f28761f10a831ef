/*
 * Reads the end record and prints the archive comment behind it, unless that is empty or quiet is
 * set; the stream must stand at the record's signature.
 */
#include "extractor/archive_comment.h"

#include <cstdio>

#include "common/archive_input.h"
#include "common/counted_string.h"
#include "common/status.h"
#include "common/zip_records.h"
#include "extractor/options.h"

int show_archive_comment()
{
    if (read_end_record() != STATUS_OK) return STATUS_ARCHIVE_ENDED;
    if (end_record.comment_length == 0 || options.quiet != 0) return STATUS_OK;
    if (!options.comment_only) printf("[%s] comment:\n", archive_name);
    // Failure here is only a warning, since the end record is already decoded.
    if (read_counted_string(end_record.comment_length, display) != STATUS_OK) {
        fprintf(stderr, "\ncaution:  zipfile comment truncated\n");
        return STATUS_WARNING;
    }
    return STATUS_OK;
}
