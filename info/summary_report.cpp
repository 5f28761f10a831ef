/*
 * Reads the end record and prints what the mode wants to know about the archive as a whole.
 * report_end_record decodes the record first, since the printing functions take their numbers from
 * the shared end_record. The long mode gets one line, the verbose mode a paragraph and the archive
 * comment, and the names mode nothing.
 */
#include "info/summary_report.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/archive_input.h"
#include "common/counted_string.h"
#include "common/status.h"
#include "common/zip_records.h"
#include "info/info_state.h"

// Names this long leave no room for the words of the archive line.
constexpr size_t LONG_ARCHIVE_NAME = 39;

static void print_archive_line()
{
    const EndCentralDirRecord& e = end_record;
    // From 39 characters on, the words "bytes" and "files" are left out and only the numbers
    // follow the name.
    if (strlen(archive_name) >= LONG_ARCHIVE_NAME)
        printf("Archive:  %s   %" PRId64 "   %d\n", archive_name, archive_size, int(e.total_entries));
    else
        printf("Archive:  %s   %" PRId64 " bytes   %d file%s\n", archive_name, archive_size, int(e.total_entries),
               e.total_entries == 1 ? "" : "s");
}

static void print_end_record_paragraph()
{
    // The size and offset are widened once to match %lu and %lX, as each is printed both in
    // decimal and in hex.
    const EndCentralDirRecord& e = end_record;
    const unsigned long size = e.central_dir_size;
    const unsigned long offset = e.central_dir_offset;
    printf("\nEnd-of-central-directory record:\n");
    printf("-------------------------------\n\n");
    // Disk number 0 is taken as a single-part archive; any other number selects the text that also
    // tells this disk's entries from the total.
    if (e.disk_number == 0) {
        printf("  This zipfile constitutes the sole disk of a single-part archive; its\n"
               "  central directory contains %u %s.  The central directory is %lu\n"
               "  (%.8lXh) bytes long, and its offset in bytes from the beginning of\n"
               "  the zipfile is %lu (%.8lXh).\n\n",
               unsigned(e.total_entries), e.total_entries == 1 ? "entry" : "entries", size, size, offset, offset);
        return;
    }
    printf("  This zipfile constitutes disk %u of a multi-part archive.  The central\n"
           "  directory starts on disk %u; %u of its entries %s contained within\n"
           "  this zipfile, out of a total of %u %s.  The entire central\n"
           "  directory is %lu (%.8lXh) bytes long, and its offset in bytes from\n"
           "  the beginning of the zipfile in which it begins is %lu (%.8lXh).\n\n",
           unsigned(e.disk_number), unsigned(e.central_dir_disk), unsigned(e.disk_entries),
           e.disk_entries == 1 ? "is" : "are", unsigned(e.total_entries), e.total_entries == 1 ? "entry" : "entries",
           size, size, offset, offset);
}

// The comment stands between two rulers whether or not it ends with a line end.
static int print_archive_comment()
{
    const unsigned length = end_record.comment_length;
    if (length == 0) {
        printf("  There is no zipfile comment.\n");
        return STATUS_OK;
    }
    printf("  The zipfile comment is %u bytes long and contains the following text:\n\n", length);
    printf("======================== zipfile comment begins ==========================\n");
    // The status is kept until the closing ruler is out, so the note about truncation stands below
    // the comment and not inside it.
    int shown = read_counted_string(length, display);
    printf("\n========================= zipfile comment ends ===========================\n");
    if (shown != STATUS_OK) {
        printf("\n  The zipfile comment is truncated.\n");
        // Whatever status the display gave, the caller sees a warning, which lets the run go on to
        // the entries.
        return STATUS_WARNING;
    }
    return STATUS_OK;
}

int report_end_record()
{
    if (read_end_record() != STATUS_OK) return STATUS_ARCHIVE_ENDED;
    if (info_state.mode == mode_long) {
        // With filespecs given, the archive line is left out and only the entry lines appear.
        if (info_state.select_all) print_archive_line();
        return STATUS_OK;
    }
    // In the names mode nothing is printed, so that a pipe receives names alone.
    if (info_state.mode != mode_verbose) return STATUS_OK;
    print_end_record_paragraph();
    return print_archive_comment();
}
