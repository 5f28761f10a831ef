/*
 * Turns the command line into one run over one archive and returns its exit status. ovrel_main
 * buffers standard output, then run_ovrel parses the options, resolves the archive name, picks the
 * member patterns, allocates the buffers and hands over to run_archive. That opens the archive,
 * finds its end record, shows the comment and then lists or extracts. The steps talk through
 * globals such as options, filespecs and input, so their order matters.
 */
#include "extractor/driver.h"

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
#include "extractor/archive_comment.h"
#include "extractor/extract_pass.h"
#include "extractor/listing.h"
#include "extractor/options.h"
#include "extractor/output_sink.h"

Options options;
bool select_all = true;
// Patterns ended by a null pointer; null itself until run_ovrel sets it, before the archive is
// opened.
char** filespecs = nullptr;

static char match_everything[] = "*";
static char* default_filespecs[] = {match_everything, nullptr};

// Reports and listings are written in large pieces; the end of the run
// flushes them and checks that they were written.
constexpr size_t STDOUT_BUFFER_SIZE = 1 << 16;
// Static because stdout goes on using it after ovrel_main has returned, until the process exits.
static char stdout_buffer[STDOUT_BUFFER_SIZE];


static const char usage_banner[] =
    "ovrel 0.1.0 (2026-12-22): extracts, tests and lists ZIP archives\n"
    "Maintained by the ovrel developers.\n\n";

// Both usage texts are printf formats with one %s each, which print_usage fills in; a literal
// percent sign added here must be doubled.
static const char usage_text_1[] =
    "Usage: ovrel [ -options[modifiers] ] file[.zip] [filespec...]\n"
    "  -x  extract files (default)                -l  list files (short format)\n"
    "  -c  extract files to stdout/screen (CRT)   -v  list files (verbose format)\n"
    "  -f  freshen existing files, create none    -p  extract to pipe, no messages\n"
    "  -u  update files, create if necessary      -t  test archive integrity\n"
    "                                             -z  display archive comment\n"
    "modifiers:\n"
    "  -n  never overwrite existing files         %s\n";

static const char usage_text_2[] =
    "  -o  overwrite files WITHOUT prompting      %s\n"
    "  -j  junk paths (don't make directories)    -U  don't make names lowercase\n"
    "  -q  quiet mode (-qq => quieter)            -V  retain VMS version numbers\n"
    "\n"
    "Examples: (See manual for more information)\n"
    "  ovrel data1 Readme   => extracts file Readme from zipfile data1.zip\n"
    "  ovrel -p foo | more  => send contents of foo.zip via pipe into program more\n"
    "  ovrel -fo foo        => quietly replace existing files if archive files newer\n";

int print_usage(bool error)
{
    FILE* out = error ? stderr : stdout;
    fputs(usage_banner, out);
    fprintf(out, usage_text_1, "-s  allow spaces in filenames");
    fprintf(out, usage_text_2, "-a  convert text (LF => CR LF)");
    return error ? STATUS_USAGE : STATUS_OK;
}

// Applies one option letter; false for a letter that is not an option.
static bool apply_option(char letter)
{
    Options& o = options;
    switch (letter) {
    case 'a': o.convert_text++; break;
    case 'c': o.to_stdout++; break;
    case 'd': case 'e': case 'x': break;
    // Freshening also counts as updating, so every test of update covers -f as well.
    case 'f': o.freshen++; o.update++; break;
    case 'j': o.junk_paths++; break;
    case 'l': o.list_level++; break;
    case 'n': o.keep_existing = 1; break;
    case 'o': o.replace_existing = 1; o.no_prompt = 1; break;
    // Adding 99 keeps quiet far above the levels that single -q letters reach: -pq gives 100.
    case 'p': o.to_stdout++; o.quiet += 99; break;
    case 'q': o.quiet++; break;
    case 's': o.allow_spaces++; break;
    case 't': o.test++; break;
    case 'u': o.update++; break;
    case 'v': o.list_level += 2; break;
    case 'z': o.comment_only++; break;
    case 'U': o.keep_case++; break;
    case 'V': o.keep_vms_versions++; break;
    default: return false;
    }
    return true;
}

// The options are counters, so a repeated letter is still just non-zero here. For -fl, freshen has
// raised update too, and the update with listing test catches it.
static bool forbidden_combination()
{
    const Options& o = options;
    const bool listing = o.list_level > 0;
    return (o.convert_text && o.test) || (o.convert_text && listing) || (o.to_stdout && o.test) ||
           (o.to_stdout && o.update) || (o.to_stdout && listing) || (o.test && o.update) ||
           (o.test && listing) || (o.update && listing) || (o.freshen && o.keep_existing);
}

bool parse_options(int argc, char** argv, int* archive_arg)
{
    bool error = false;
    int i = 1;
    // Stops at the first argument without a leading dash: in "-q data1 -x" archive_arg becomes 2
    // and -x is later taken as a member pattern. An unknown letter doesn't stop the scan.
    for (; i < argc && argv[i][0] == '-'; i++)
        for (const char* c = argv[i] + 1; *c; c++)
            if (!apply_option(*c)) error = true;
    *archive_arg = i;

    if (forbidden_combination()) {
        fprintf(stderr, "error:  -at, -av, -ct, -cu, -cv, -fn, -tu, -tv, -uv combinations not allowed\n");
        error = true;
    }
    // Done after the whole scan, so -qz and -zq both end with quiet at 0.
    if (options.comment_only) options.quiet = 0;
    // -n wins. Both flags set by -o are cleared, since the extract pass takes either one as leave
    // to overwrite.
    if (options.replace_existing && options.keep_existing) {
        fprintf(stderr, "caution:  both -n and -o specified; ignoring -o\n");
        options.replace_existing = 0;
        options.no_prompt = 0;
    }
    return error;
}

static int allocate_buffers()
{
    input.block = static_cast<uint8_t*>(malloc(BLOCK_SIZE + CARRY_SIZE));
    output_buffer = static_cast<uint8_t*>(malloc(OUTPUT_SIZE + 1));
    if (input.block == nullptr || output_buffer == nullptr) {
        fprintf(stderr, "error:  can't allocate ovrel buffers\n");
        return STATUS_NO_MEMORY;
    }
    return STATUS_OK;
}

// Needs the parsed options and the allocated output_buffer, whose pointer it copies, so it runs
// after both and before the archive is opened.
static void set_access_profile()
{
    access_profile.search_reach = 65557;
    access_profile.name_archive_in_search_message = true;
    access_profile.derive_member_values = true;
    access_profile.keep_case = options.keep_case > 0;
    access_profile.display_buffer = output_buffer;
    access_profile.display_chunk = OUTPUT_SIZE;
}

// Once open_archive has succeeded, every return from run_archive goes through here so that the
// archive is closed.
static int end_run(int status)
{
    close_archive();
    return status;
}

int run_archive()
{
    if (open_archive() != 0) return STATUS_NO_ARCHIVE;
    assemble_signatures();
    if (locate_end_record() != 0) return end_run(STATUS_ERROR);
    // Taken straight after the search, while the input position still belongs to the end record: a
    // block at 8192 with next_byte 100 gives 8292.
    end_record_offset = input.block_offset + input.next_byte;

    int status = show_archive_comment();
    if (status > STATUS_WARNING) return end_run(status);
    if (options.comment_only) return end_run(STATUS_OK);

    // Only these three layout results end the run; others are merged into the status and the
    // members are still processed.
    int layout = check_archive_layout();
    if (layout == STATUS_SEVERE || layout == STATUS_MULTI_DISK || layout == STATUS_ARCHIVE_ENDED)
        return end_run(layout);
    status = raise_status(status, layout);
    // The pass may write member data straight to the standard output's file.
    flush_standard_output();

    int result = options.list_level > 0 ? list_members() : extract_members();
    return end_run(raise_status(status, result));
}

static int run_ovrel(int argc, char** argv)
{
    int archive_arg = 0;
    bool error = parse_options(argc, argv, &archive_arg);
    // No archive name without an error prints the usage to stdout and returns STATUS_OK; a bad
    // option sends it to stderr with STATUS_USAGE.
    if (archive_arg >= argc || error) return print_usage(error);

    int status = resolve_archive_name(argv[archive_arg]);
    if (status != STATUS_OK) return status;
    if (archive_arg + 1 < argc) {
        // The tail of argv serves as the list as it stands, because argv[argc] is null.
        filespecs = argv + archive_arg + 1;
        select_all = false;
    } else {
        filespecs = default_filespecs;
        select_all = true;
    }

    status = allocate_buffers();
    if (status != STATUS_OK) return status;
    set_access_profile();
    return run_archive();
}

int ovrel_main(int argc, char** argv)
{
    // setvbuf must come before anything is written to stdout.
    setvbuf(stdout, stdout_buffer, _IOFBF, STDOUT_BUFFER_SIZE);
    return finish_standard_output(run_ovrel(argc, argv));
}
