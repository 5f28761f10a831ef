#include "extractor/archive_comment.h"

#include <cstdio>

#include "common/archive_input.h"
#include "common/counted_string.h"
#include "common/status.h"
#include "common/zip_records.h"
#include "extractor/options.h"

static int comment_truncated()
{
    fprintf(stderr, "\ncaution:  zipfile comment truncated\n");
    return STATUS_WARNING;
}

int show_archive_comment()
{
    if (read_end_record() != STATUS_OK) return STATUS_ARCHIVE_ENDED;
    if (end_record.comment_length == 0) return STATUS_OK;
    if (options.quiet != 0) {
        // Not shown, but a comment longer than the bytes behind the end
        // record is the same warning at every quiet level.
        int64_t behind = archive_size - (input.block_offset + input.next_byte);
        return behind < end_record.comment_length ? comment_truncated() : STATUS_OK;
    }
    if (!options.comment_only) printf("[%s] comment:\n", archive_name);
    if (read_counted_string(end_record.comment_length, display) != STATUS_OK) return comment_truncated();
    return STATUS_OK;
}
