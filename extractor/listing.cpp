#include "extractor/listing.h"

#include <cstdint>
#include <cstdio>

#include "common/counted_string.h"
#include "common/status.h"
#include "common/wildcard.h"
#include "common/zip_records.h"
#include "extractor/options.h"
#include "platform/date_order.h"

static const char* const SHORT_HEADING[2] = {" Length    Date    Time    Name",
                                             " ------    ----    ----    ----"};
static const char* const VERBOSE_HEADING[2] = {
    " Length  Method   Size  Ratio   Date    Time   CRC-32     Name",
    " ------  ------   ----  -----   ----    ----   ------     ----"};
static const char SHORT_RULE[] = " ------                    -------";
static const char VERBOSE_RULE[] = " ------          ------  ---                              -------";

// Above these sizes the saving is divided by size / 1000 instead of being
// multiplied by 1000, as the listings have always rounded it.
constexpr int64_t MEMBER_LARGE_SIZE = 2000000;
constexpr int64_t TOTAL_LARGE_SIZE = 4000000;
// The encryption header in front of an encrypted member's data.
constexpr int64_t ENCRYPTION_HEADER_SIZE = 12;

// The listing's own member record: only host_system and lowercase_name are used.
static MemberInfo listing_member;

// Format notes:
// - The ratio is the saving in tenths of a percent plus 5, truncated toward
//   zero; the printed percentage is ratio / 10, so -9.5 prints as -9.
// - Sizes are unsigned 32-bit; the arithmetic is 64-bit so that neither
//   the difference nor the product by 1000 can overflow.
static int64_t saving_ratio(int64_t size, int64_t csize, int64_t large_size)
{
    if (size == 0) return 0;
    if (size > large_size) return (size - csize) / (size / 1000) + 5;
    return (size - csize) * 1000 / size + 5;
}

static bool member_selected()
{
    if (select_all) return true;
    for (char** pattern = filespecs; pattern && *pattern; ++pattern)
        if (wildcard_match(entry_name, *pattern, listing_member.lowercase_name)) return true;
    return false;
}

// Applies the rule shared by the three fields behind a central header:
// 1 is a warning to remember, anything above ends the listing.
static bool field_failed(int result, int* status)
{
    if (result == STATUS_WARNING) *status = raise_status(*status, STATUS_WARNING);
    return result > STATUS_WARNING;
}

static void print_member_line(bool verbose, DateOrder order)
{
    const CentralFileHeader& h = central_header;
    unsigned year = (((h.mod.date >> 9) & 0x7f) + 80) % 100;
    unsigned month = (h.mod.date >> 5) & 0x0f;
    unsigned day = h.mod.date & 0x1f;
    unsigned hour = (h.mod.time >> 11) & 0x1f;
    unsigned minute = (h.mod.time >> 5) & 0x3f;
    unsigned first = month, second = day, third = year;
    if (order == day_month_year) {
        first = day;
        second = month;
    } else if (order == year_month_day) {
        first = year;
        second = month;
        third = day;
    }
    char marker = listing_member.lowercase_name ? '^' : ' ';
    unsigned long size = h.uncompressed_size;
    if (!verbose) {
        printf("%7lu  %02u-%02u-%02u  %02u:%02u  %c%s\n", size, first, second, third, hour, minute, marker,
               entry_name);
        return;
    }
    int64_t csize = h.compressed_size;
    if (h.flags & 1) csize -= ENCRYPTION_HEADER_SIZE;
    long long ratio = saving_ratio(int64_t(size), csize, MEMBER_LARGE_SIZE) / 10;
    printf("%7lu  %-7s%7lld %3lld%%  %02u-%02u-%02u  %02u:%02u  %08lx  %c%s\n", size, method_names[method_index],
           (long long)csize, ratio, first, second, third, hour, minute, (unsigned long)h.crc32, marker, entry_name);
}

int list_members()
{
    const bool verbose = options.list_level > 1;
    int status = STATUS_OK;
    uint16_t listed_count = 0;
    uint32_t total_uncompressed = 0;
    uint32_t total_compressed = 0;
    // The country does not change during a run; asking once keeps long lists fast.
    const DateOrder order = country_date_order();
    current_member = &listing_member;

    const char* const* heading = verbose ? VERBOSE_HEADING : SHORT_HEADING;
    if (options.quiet < 2) {
        if (options.keep_case)
            printf("%s\n%s\n", heading[0], heading[1]);
        else
            printf("%s (\"^\" ==> case\n%s   conversion)\n", heading[0], heading[1]);
    }

    for (unsigned i = 0; i < end_record.total_entries; ++i) {
        int got = 0;
        if (!read_signature(central_signature, &got)) {
            if (got == 0) return STATUS_ARCHIVE_ENDED;
            fprintf(stderr, "error:  expected central file header signature not found (file #%u).\n", i);
            fprintf(stderr, "  (please check that you have transferred or created the zipfile in the\n"
                            "  appropriate BINARY mode and that you have compiled ovrel properly)\n");
            return STATUS_SEVERE;
        }
        int r = read_central_header();
        if (r != STATUS_OK) return r;
        r = read_counted_string(central_header.name_length, name);
        if (field_failed(r, &status)) return r;
        r = read_counted_string(central_header.extra_length, extra);
        if (field_failed(r, &status)) return r;

        if (!member_selected()) {
            r = read_counted_string(central_header.comment_length, skip);
            if (field_failed(r, &status)) return r;
            continue;
        }
        print_member_line(verbose, order);
        r = read_counted_string(central_header.comment_length, verbose ? display : skip);
        if (field_failed(r, &status)) return r;

        int64_t csize = central_header.compressed_size;
        if (central_header.flags & 1) csize -= ENCRYPTION_HEADER_SIZE;
        total_uncompressed += central_header.uncompressed_size;
        total_compressed += uint32_t(csize);  // a negative size wraps, as the unsigned sum always has
        ++listed_count;
    }

    if (options.quiet < 2) {
        if (verbose) {
            long long ratio = saving_ratio(total_uncompressed, total_compressed, TOTAL_LARGE_SIZE) / 10;
            printf("%s\n%7lu         %7lu %3lld%%                              %-7u\n", VERBOSE_RULE,
                   (unsigned long)total_uncompressed, (unsigned long)total_compressed, ratio, unsigned(listed_count));
        } else {
            printf("%s\n%7lu                    %-7u\n", SHORT_RULE, (unsigned long)total_uncompressed,
                   unsigned(listed_count));
        }
    }

    if (!read_signature(end_signature)) {
        fprintf(stderr, "\nwarning:  didn't find end-of-central-dir signature at end of central dir.\n");
        status = raise_status(status, STATUS_WARNING);
    }
    return status;
}
