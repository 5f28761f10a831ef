/*
 * Runs the program from command line to exit status. The options and filespecs go into info_state,
 * the buffers are allocated and handed to the shared access layer, and report_archive then opens
 * the archive, finds and reports its end record, and seeks to the central directory for the walk
 * over the entries. Statuses up to a warning, and the findings of the offset check, are carried
 * along while the run goes on; more serious ones end it early. Once the archive is open, each way
 * out passes through end_info_run, which closes it.
 */
#include "info/info_driver.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/access_profile.h"
#include "common/archive_input.h"
#include "common/archive_name.h"
#include "common/end_record.h"
#include "common/standard_output.h"
#include "common/status.h"
#include "common/zip_records.h"
#include "info/entry_lines.h"
#include "info/info_state.h"
#include "info/summary_report.h"

InfoState info_state;

// A report of many thousand entries is written in large pieces; the end of the
// run flushes it and checks that it was written.
// 64 KiB: large pieces, yet a long report touches no more memory than a short one.
constexpr size_t STDOUT_BUFFER_SIZE = 1 << 16;
// Static because stdout goes on using it after info_main has returned.
static char stdout_buffer[STDOUT_BUFFER_SIZE];


static const char usage_banner[] =
    "   quovane 0.1.0 (2026-12-22): reports the directory of ZIP archives\n"
    "   Written by the ovrel developers.\n\n";

static const char usage_text[] =
    "   Usage:  quovane [-1lv] file[.zip] [filespec...]\n"
    "     -1  list filenames only, one per line (useful for pipes)\n"
    "     -l  list files in Unix \"ls -l\" format:  default\n"
    "     -v  list files in verbose, multi-page format\n";

int info_usage(bool error)
{
    FILE* out = error ? stderr : stdout;
    fputs(usage_banner, out);
    fputs(usage_text, out);
    return error ? STATUS_USAGE : STATUS_OK;
}

// Applies the option groups in front of the archive name; the last letter
// wins. Returns true when a letter is not an option (the scan goes on).
static bool parse_info_options(int argc, char** argv, int* archive_arg)
{
    bool error = false;
    int i = 1;
    // The scan stops at the first argument without a leading dash, so *archive_arg equals argc
    // when no archive name was given. In "-1v" the v wins; a lone "-" holds no letters and is
    // passed over.
    for (; i < argc && argv[i][0] == '-'; i++) {
        for (const char* c = argv[i] + 1; *c; c++) {
            switch (*c) {
            case '1': info_state.mode = mode_names; break;
            case 'l': info_state.mode = mode_long; break;
            case 'v': info_state.mode = mode_verbose; break;
            default: error = true; break;
            }
        }
    }
    *archive_arg = i;
    return error;
}

static int allocate_info_buffers()
{
    input.block = static_cast<uint8_t*>(malloc(BLOCK_SIZE + CARRY_SIZE));
    // The extra byte leaves room for the terminator behind a full chunk.
    info_state.output_buffer = static_cast<uint8_t*>(malloc(INFO_DISPLAY_CHUNK + 1));
    if (input.block == nullptr || info_state.output_buffer == nullptr) {
        fprintf(stderr, "error:  can't allocate quovane buffers\n");
        return STATUS_NO_MEMORY;
    }
    return STATUS_OK;
}

// Must run after the allocation, because it copies the output buffer's pointer into the profile.
static void set_info_access_profile()
{
    access_profile.search_reach = 0;
    access_profile.name_archive_in_search_message = false;
    access_profile.derive_member_values = false;
    access_profile.keep_case = true;
    access_profile.display_buffer = info_state.output_buffer;
    access_profile.display_chunk = INFO_DISPLAY_CHUNK;
}

static int end_info_run(int status)
{
    close_archive();
    return status;
}

// Reports the layout faults without repairing them: the seek that follows
// adds the computed bias, which reaches the same position either way.
static int check_info_offsets()
{
    // Negative when bytes are missing, positive when there are extra ones. None of the results
    // stops the run; they only go into the final status.
    offset_bias = layout_offset_bias();
    if (offset_bias < 0) {
        fprintf(stderr, "\nerror:  missing %" PRId64 " bytes in zipfile (attempting to process anyway)\n\n",
                -offset_bias);
        return STATUS_ERROR;
    }
    // Tested before the general case of extra bytes: with a bias of 500, a directory offset of 0
    // and a nonzero directory size, this error is reported and not the warning about 500 extra
    // bytes.
    if (offset_bias > 0 && end_record.central_dir_offset == 0 && end_record.central_dir_size != 0) {
        fprintf(stderr, "\nerror:  NULL central directory offset (attempting to process anyway)\n\n");
        return STATUS_ERROR;
    }
    if (offset_bias > 0) {
        fprintf(stderr,
                "\nwarning:  extra %" PRId64 " bytes at beginning or within zipfile\n"
                "          (attempting to process anyway)\n\n",
                offset_bias);
        return STATUS_WARNING;
    }
    return STATUS_OK;
}

int report_archive()
{
    if (open_archive() != 0) return STATUS_NO_ARCHIVE;
    assemble_signatures();
    if (locate_end_record() != 0) return end_info_run(STATUS_ERROR);
    // The absolute position of the end signature, taken before report_end_record reads on and
    // moves next_byte. A block at 8192 with next_byte 100 gives 8292.
    end_record_offset = input.block_offset + input.next_byte;

    int status = report_end_record();
    // A truncated archive comment is only a warning, so the entries are still reported.
    if (status > STATUS_WARNING) return end_info_run(status);

    if (end_record.disk_number != end_record.central_dir_disk) {
        fprintf(stderr,
                "\n     Zipfile is part of a multi-disk archive, and this is not the disk on"
                "     which the central zipfile directory begins.\n");
        return end_info_run(STATUS_MULTI_DISK);
    }

    status = raise_status(status, check_info_offsets());
    int sought = seek_archive(end_record.central_dir_offset);
    if (sought != STATUS_OK) return end_info_run(sought);

    int walked = report_entries();
    status = raise_status(status, walked);
    // The test is on walked and not on status, so an error from the offset check does not suppress
    // the closing blank line of a completed walk.
    if (walked > STATUS_WARNING) return end_info_run(status);
    if (info_state.mode == mode_verbose) fputc('\n', stdout);
    return end_info_run(status);
}

static int run_info(int argc, char** argv)
{
    int archive_arg = 0;
    bool error = parse_info_options(argc, argv, &archive_arg);
    // A missing archive name alone shows the usage with status 0; a wrong letter makes it an
    // error.
    if (archive_arg >= argc || error) return info_usage(error);

    int status = resolve_archive_name(argv[archive_arg]);
    if (status != STATUS_OK) return status;
    // Points into argv without copying. For "quovane -v a.zip x y", archive_arg is 2, the
    // filespecs start at argv[3] and their count is 5 - 2 - 1 = 2.
    info_state.filespecs = argv + archive_arg + 1;
    info_state.filespec_count = argc - archive_arg - 1;
    info_state.select_all = info_state.filespec_count == 0;

    status = allocate_info_buffers();
    if (status != STATUS_OK) return status;
    set_info_access_profile();
    return report_archive();
}

int info_main(int argc, char** argv)
{
    // The buffer has to be set before anything is written to stdout.
    setvbuf(stdout, stdout_buffer, _IOFBF, STDOUT_BUFFER_SIZE);
    return finish_standard_output(run_info(argc, argv));
}
