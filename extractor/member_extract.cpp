/*
 * Vets a member by its central header, then later writes or tests its data and gives the verdict
 * on its CRC. check_member runs while the central directory is read and leaves in current_member
 * what the later visit needs. extract_one_member runs once the local header has been read, and
 * passes the data through the output sink, sharing write_error_state, output_handle and
 * running_crc with it. The status it returns is merged into the pass's own.
 */
#include "extractor/member_extract.h"

#include <unistd.h>

#include <cstdio>

#include "common/archive_input.h"
#include "common/counted_string.h"
#include "extractor/running_crc.h"
#include "common/standard_output.h"
#include "common/status.h"
#include "common/zip_records.h"
#include "extractor/member_decode.h"
#include "extractor/options.h"
#include "extractor/output_sink.h"
#include "extractor/time_stamps.h"

constexpr uint8_t HOST_VMS = 2;
constexpr uint8_t HOST_MSDOS = 0;
constexpr uint8_t HOST_OS2_HPFS = 6;
constexpr unsigned VMS_VERSION_SUPPORTED = 42;  // 4.2
constexpr unsigned PK_VERSION_SUPPORTED = 20;   // 2.0
constexpr uint16_t LAST_METHOD_SUPPORTED = 6;   // imploded
constexpr uint16_t FLAG_ENCRYPTED = 0x0001;
constexpr uint32_t DOS_ARCHIVE_ATTRIBUTE = 0x20;

// Versions are ten times the major number plus the minor, so 45 prints as v4.5. The result is
// always 1, which check_member returns as its refusal.
static int skip_for_version(const char* system, unsigned needed, unsigned supported)
{
    fprintf(stderr, " skipping: %-22s  need %s compat. v%u.%u (can do v%u.%u)\n", entry_name, system,
            needed / 10, needed % 10, supported / 10, supported % 10);
    return 1;
}

// Returns 0 to accept the member and 1 to refuse it. The record in current_member is completed
// only on acceptance.
int check_member()
{
    unsigned needed = central_header.needed_version;
    if (central_header.needed_system == HOST_VMS) {
        if (needed > VMS_VERSION_SUPPORTED) return skip_for_version("VMS", needed, VMS_VERSION_SUPPORTED);
        // A test run or the no-prompt option accepts the member without asking; otherwise any
        // answer not starting with y or Y refuses it.
        if (!options.test && !options.no_prompt) {
            fprintf(stderr, "\n%s:  stored in VMS format.  Extract anyway? (y/n) ", entry_name);
            read_answer();
            if (answer_buffer[0] != 'y' && answer_buffer[0] != 'Y') return 1;
        }
    } else if (needed > PK_VERSION_SUPPORTED) {
        return skip_for_version("PK", needed, PK_VERSION_SUPPORTED);
    }
    if (central_header.method > LAST_METHOD_SUPPORTED) {
        fprintf(stderr, " skipping: %-22s  compression method %d\n", entry_name, int(central_header.method));
        return 1;
    }
    if (central_header.flags & FLAG_ENCRYPTED) {
        fprintf(stderr, " skipping: %-22s  encrypted (not supported)\n", entry_name);
        return 1;
    }
    // Only the two hosts below have their external attributes taken over; members from other hosts
    // get just the archive bit.
    current_member->dos_attributes = DOS_ARCHIVE_ATTRIBUTE;
    if (current_member->host_system == HOST_MSDOS || current_member->host_system == HOST_OS2_HPFS)
        current_member->dos_attributes = central_header.external_attributes;
    // Kept because central_header is overwritten by later entries before the batch is visited.
    current_member->local_header_offset = central_header.local_header_offset;
    return 0;
}

static const char* progress_text(uint16_t method)
{
    if (method == 0) return " Extracting: %-22s ";
    if (method == 1) return "UnShrinking: %-22s ";
    if (method <= 5) return "  Expanding: %-22s ";
    return "  Exploding: %-22s ";
}

// The caller must have refused methods above 6 already: decode_member treats everything above 5 as
// imploded.
static void process_member(uint16_t method)
{
    if (method == 0) copy_stored_member();  // the sink's fast path, in large stretches
    else decode_member(method);
}

// Leaves the output unstamped: the member is given up or nothing was written.
static void abandon_output()
{
    if (!options.test) close(output_handle);
}

// With -c the member's lines and bytes share standard output: a failure
// of any of them ends the pass, as a failed write of member bytes does.
static bool standard_output_lost()
{
    if (!options.to_stdout || flush_standard_output()) return false;
    report_standard_output_error(0);
    write_error_state = 2;
    return true;
}

int extract_one_member()
{
    reset_output_sink();

    if (options.test) {
        if (options.quiet == 0) {
            printf("  Testing: %-22s ", entry_name);
            // The text has no line feed yet, so it is flushed to show before the work starts.
            fflush(stdout);
        }
    } else if (options.to_stdout) {
        open_standard_output();
    } else if (open_output_file() != 0) {
        return STATUS_WRITE_FAILED;
    }

    // check_member saw only the central header's method, and the local one may differ. The output
    // is already open by now, so refusal has to go through abandon_output.
    uint16_t method = local_header.method;
    if (method > LAST_METHOD_SUPPORTED) {
        fprintf(stderr, "%s:  unknown compression method\n", entry_name);
        abandon_output();
        return 1;
    }

    if (!options.test && options.quiet == 0) {
        printf(progress_text(method), entry_name);
        if (options.to_stdout) printf("\n");
        fflush(stdout);
    }
    if (standard_output_lost()) {
        abandon_output();
        return STATUS_WRITE_FAILED;
    }

    process_member(method);

    int result = 0;
    if (write_error_state == 2) {
        abandon_output();
        return STATUS_WRITE_FAILED;
    }
    // State 1 fails this member alone and skips the drain, while state 2 ends the whole pass. The
    // drain can itself set state 2, hence the second check.
    if (write_error_state == 1) {
        result = 1;
    } else if (drain_output() != 0) {
        if (write_error_state == 2) {
            abandon_output();
            return STATUS_WRITE_FAILED;
        }
        fprintf(stderr, "%s:  probably corrupt\n", entry_name);
        result = 1;
    }

    if (!options.test) close_output_file();

    // The running value is kept inverted, so it is complemented before the comparison. For members
    // with a data descriptor, the header field already holds the central directory's CRC.
    uint32_t crc = ~running_crc;
    if (crc == local_header.crc32) {
        if (options.test) {
            if (options.quiet == 0) printf(" OK\n");
        } else if (options.quiet == 0 && result == 0) {
            printf("\n");
        }
    } else {
        // In quiet mode no progress line has named the member.
        if (options.quiet > 0) printf("%-22s: ", entry_name);
        printf(" Bad CRC %08lx  (should be %08lx)\n", (unsigned long)crc, (unsigned long)local_header.crc32);
        result = 1;
    }
    // Member bytes written to standard output must not overtake this verdict.
    if (standard_output_lost()) return STATUS_WRITE_FAILED;
    fflush(stdout);
    return result;
}
