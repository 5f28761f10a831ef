#include "extractor/extract_pass.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/archive_input.h"
#include "common/counted_string.h"
#include "common/standard_output.h"
#include "common/status.h"
#include "common/wildcard.h"
#include "common/zip_records.h"
#include "extractor/member_extract.h"
#include "extractor/names/mapname.h"
#include "extractor/options.h"
#include "platform/console_input.h"
#include "extractor/output_sink.h"
#include "extractor/time_stamps.h"

// Members gathered before their local headers are visited: the central
// directory is read forward through the buffer and only this many small
// records are held, whatever the archive's size.
constexpr int BATCH_SIZE = 64;

static const char PLEASE_CHECK[] =
    "  (please check that you have transferred or created the zipfile in the\n"
    "  appropriate BINARY mode and that you have compiled ovrel properly)\n";

// Flag bit 3: the member was written with a data descriptor behind its data.
constexpr uint16_t FLAG_DATA_DESCRIPTOR = 0x0008;

// What a member's central header says of its data, kept for the visit: with a
// data descriptor the local header may hold zeros for these.
struct CentralValues {
    uint16_t flags;
    uint32_t crc32;
    uint32_t compressed_size;
    uint32_t uncompressed_size;
};

struct PassState {
    MemberInfo member_batch[BATCH_SIZE];
    CentralValues central_values[BATCH_SIZE];
    uint16_t batch_count = 0;
    uint16_t entries_left = 0;
    int batch_number = 0;
    int member_number = -1;
    uint16_t skipped_count = 0;
    int result = STATUS_OK;
    std::vector<char> found;  // per filespec: it has matched a member
};

enum Decision : int { PASS_OVER = 0, EXTRACT = 1, ASK = 2 };

// The first filespec that matches selects the member. The others are tried
// too while they have matched nothing, so that the pass knows at its end
// which filespecs match no member at all.
static bool is_selected(PassState& s)
{
    if (select_all) return true;
    bool selected = false;
    for (size_t i = 0; filespecs[i]; i++) {
        if (selected && s.found[i]) continue;
        if (!wildcard_match(entry_name, filespecs[i], current_member->lowercase_name)) continue;
        s.found[i] = 1;
        selected = true;
    }
    return selected;
}

// A name, extra field or comment of a header. False when its length was
// wrong (message printed), which ends the caller's reading.
static bool read_field(PassState& s, uint32_t length, int mode, const char* where)
{
    int r = read_counted_string(length, mode);
    s.result = raise_status(s.result, r);
    if (r <= 1) return true;
    if (mode == name) fprintf(stderr, "%s:  bad filename length (%s)\n", entry_name, where);
    else if (mode == extra) fprintf(stderr, "%s:  bad extra field length (%s)\n", entry_name, where);
    else fprintf(stderr, "\n%s:  bad file comment length\n", entry_name);
    return false;
}

// One central header. False when the central directory cannot be read on.
static bool gather_one(PassState& s)
{
    s.entries_left--;
    current_member = &s.member_batch[s.batch_count];

    int got = 0;
    if (!read_signature(central_signature, &got)) {
        if (got == 0) {
            s.result = STATUS_ARCHIVE_ENDED;
        } else {
            fprintf(stderr, "error:  expected central file header signature not found (file #%u).\n",
                    unsigned(s.batch_number * BATCH_SIZE + s.batch_count));
            fputs(PLEASE_CHECK, stderr);
            s.result = STATUS_SEVERE;
        }
        return false;
    }
    int r = read_central_header();
    if (r != 0) {
        s.result = r;
        return false;
    }
    if (!read_field(s, central_header.name_length, name, "central")) return false;
    if (!read_field(s, central_header.extra_length, extra, "central")) return false;
    if (!read_field(s, central_header.comment_length, skip, "central")) return false;

    if (!is_selected(s)) return true;
    // A refused member's record is left to be overwritten by the next entry.
    if (check_member() != 0) {
        s.skipped_count++;
        return true;
    }
    const CentralFileHeader& h = central_header;
    s.central_values[s.batch_count] = {h.flags, h.crc32, h.compressed_size, h.uncompressed_size};
    s.batch_count++;
    return true;
}

static void gather_batch(PassState& s)
{
    s.batch_count = 0;
    while (s.entries_left != 0 && s.batch_count < BATCH_SIZE) {
        if (!gather_one(s)) s.entries_left = 0;
    }
}

static Decision decide(int age, bool new_name_given)
{
    if (age < -1 || age > 1) return EXTRACT;
    if (age == -1) {
        if (options.freshen && !new_name_given) return PASS_OVER;
        return EXTRACT;
    }
    if (options.keep_existing) return PASS_OVER;
    if (age == 1 && options.update && !new_name_given) return PASS_OVER;
    if (options.replace_existing || options.no_prompt) return EXTRACT;
    return ASK;
}

// One line typed as a member's new name, its line feed dropped. False at end
// of input with nothing typed; entry_name is then unchanged.
static bool read_name_line() { return read_console_line(entry_name, MAX_NAME_LENGTH); }

// Asks until a non-empty name is typed. False when input ended first: the
// question is not asked again.
static bool ask_new_name()
{
    do {
        fprintf(stderr, "new name: ");
        if (!read_name_line()) return false;
    } while (entry_name[0] == 0);
    return true;
}

// Maps the local name and applies the freshen, update and overwrite rules,
// asking where they say so. True when the member is to be extracted.
static bool settle_output_name(PassState& s)
{
    bool new_name_given = false;
    for (;;) {
        int mapped = mapname(!(options.freshen && !new_name_given));
        if (mapped == MAPNAME_NO_DIRECTORY) return false;
        if (mapped >= MAPNAME_FAILED) {
            s.result = raise_status(s.result, STATUS_ERROR);
            return false;
        }
        Decision d = decide(existing_file_is_newer(entry_name), new_name_given);
        if (d != ASK) return d == EXTRACT;

        fprintf(stderr, "replace %s? [y]es, [n]o, [A]ll, [N]one, [r]ename: ", entry_name);
        read_answer();
        switch (answer_buffer[0]) {
        case 'y':
        case 'Y': return true;
        case 'A':
            options.replace_existing = 1;
            options.keep_existing = 0;
            return true;
        case 'N':
            options.keep_existing = 1;
            options.replace_existing = 0;
            options.no_prompt = 0;
            return false;
        case 'r':
        case 'R':
            if (!ask_new_name()) return false;
            new_name_given = true;
            break;
        default: return false;
        }
    }
}

static void bad_offset(PassState& s, const char* why)
{
    fprintf(stderr, "file #%d:  bad zipfile offset (%s)\n", s.member_number, why);
    s.result = STATUS_SEVERE;
}

// A member written with a data descriptor (bit 3 in either header) is
// extracted under the central directory's CRC and sizes: the local header may
// hold zeros for them, which the descriptor behind the data repeats.
static void take_central_values(const CentralValues& c)
{
    if (((c.flags | local_header.flags) & FLAG_DATA_DESCRIPTOR) == 0) return;
    local_header.crc32 = c.crc32;
    local_header.compressed_size = c.compressed_size;
    local_header.uncompressed_size = c.uncompressed_size;
    compressed_left = c.compressed_size;
    expected_size = c.uncompressed_size;
}

// One member of the batch, from its local header on. True when the pass
// must end at once (the user stopped after a write error).
static bool visit_member(PassState& s, const CentralValues& central)
{
    int r = seek_archive(current_member->local_header_offset);
    if (r == STATUS_SEVERE) {
        s.result = STATUS_SEVERE;
        return false;
    }
    if (r != 0) {
        bad_offset(s, "lseek");
        return false;
    }
    int got = 0;
    if (!read_signature(local_signature, &got)) {
        bad_offset(s, got == 0 ? "EOF" : "can't find local header sig");
        return false;
    }
    r = read_local_header();
    if (r != 0) {
        fprintf(stderr, "\nfile #%d:  bad local header\n", s.member_number);
        s.result = r;
        return false;
    }
    take_central_values(central);
    if (!read_field(s, local_header.name_length, name, "local")) return false;
    if (!read_field(s, local_header.extra_length, extra, "local")) return false;

    if (!options.test && !options.to_stdout && !settle_output_name(s)) return false;

    write_error_state = 0;
    s.result = raise_status(s.result, extract_one_member());
    return write_error_state == 2;
}

// Every member of the batch, then back to where the central directory was
// left. True when the pass must end at once.
static bool visit_batch(PassState& s)
{
    InputPosition where = save_position();
    for (int i = 0; i < s.batch_count; i++) {
        current_member = &s.member_batch[i];
        s.member_number = s.batch_number * BATCH_SIZE + i;
        if (visit_member(s, s.central_values[i])) return true;
    }
    // A failed restore leaves nothing loaded: the next signature read then
    // finds no byte, which ends the pass.
    restore_position(where);
    s.batch_number++;
    return false;
}

static void print_test_summary(const PassState& s)
{
    int count = s.member_number + 1;
    if (s.result != 0) printf("At least one error was detected in %s.\n", archive_name);
    else if (count == 0) printf("Caution:  zero files tested in %s.\n", archive_name);
    else if (select_all && s.skipped_count == 0) printf("No errors detected in %s.\n", archive_name);
    else printf("No errors detected in %s for the %d file%s tested.\n", archive_name, count, count == 1 ? "" : "s");
    if (s.skipped_count > 0)
        printf("%d file%s skipped because of unsupported compression or encoding.\n", int(s.skipped_count),
               s.skipped_count == 1 ? "" : "s");
}

// Names, in command-line order, every filespec that matched no member.
static void report_unmatched(PassState& s)
{
    auto first = std::find(s.found.begin(), s.found.end(), 0);
    if (first == s.found.end()) return;
    // What the pass printed comes first, also on a terminal.
    flush_standard_output();
    for (auto f = first; f != s.found.end(); ++f)
        if (*f == 0) fprintf(stderr, "caution:  %s not found in %s\n", filespecs[f - s.found.begin()], archive_name);
    s.result = raise_status(s.result, STATUS_WARNING);
}

int extract_members()
{
    PassState s;
    if (!select_all) {
        size_t count = 0;
        while (filespecs[count]) count++;
        s.found.assign(count, 0);
    }
    s.entries_left = end_record.total_entries;
    while (s.entries_left != 0) {
        gather_batch(s);
        if (visit_batch(s)) return s.result;
    }

    if (!read_signature(end_signature)) {
        fprintf(stderr, "\nwarning:  didn't find end-of-central-dir signature at end of central dir.\n");
        fputs(PLEASE_CHECK, stderr);
        s.result = raise_status(s.result, STATUS_WARNING);
    }

    if (options.test && options.quiet == 1) print_test_summary(s);
    if (s.skipped_count > 0) s.result = raise_status(s.result, STATUS_WARNING);
    report_unmatched(s);
    return s.result;
}
