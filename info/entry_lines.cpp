/*
 * Walks the central directory once, in order, and prints each selected entry as a bare name, a
 * one-line listing or a verbose report. The walk reads signature, header and name, then either
 * reports the entry or skips its remaining fields, because the next signature is read from
 * wherever the input then stands. The long line is put together in static buffers that are reused
 * from entry to entry. A status above STATUS_WARNING ends the walk at once; lower ones are merged
 * into the final answer.
 */
#include "info/entry_lines.h"

#include <cstdio>
#include <cstring>

#include "common/archive_input.h"
#include "common/counted_string.h"
#include "common/status.h"
#include "common/wildcard.h"
#include "common/zip_records.h"
#include "info/entry_attributes.h"
#include "info/entry_report.h"
#include "info/entry_time.h"
#include "info/info_state.h"
#include "info/report_text.h"

static const char* const host_system_abbrevs[11] = {"dos", "ami", "vms", "unx", "cms", "atr",
                                                    "os2", "mac", "zzz", "cpm", "???"};
// Indexed by method 0 to 7. Slot 6 is empty because settle_method_abbrev builds that text from the
// flags.
static const char* const fixed_method_abbrevs[8] = {"stor", "shrk", "re:1", "re:2", "re:3", "re:4", "", "tokn"};
static const char deflate_subtype_letters[] = "NXF?";

// 15 columns, plus a version of up to four characters (25.5) written at
// index 12, plus the terminator.
constexpr int ATTRIBUTE_COLUMN_WIDTH = 15;
constexpr int VERSION_COLUMN = 12;
constexpr int ATTRIBUTE_STORAGE = VERSION_COLUMN + 4 + 1;
static char attribute_column[ATTRIBUTE_STORAGE];

// "i8:3", "defN", "u65535": the widest is six characters.
static char method_abbrev[8];

// The column, the fixed fields and the date take well under 80 characters.
static char long_line[ATTRIBUTE_STORAGE + MAX_NAME_LENGTH + 80];

// The answer is either a constant or the shared method_abbrev buffer, so it must be used before
// the next call.
static const char* settle_method_abbrev(const CentralFileHeader& h)
{
    const unsigned index = clamp_method_index(h.method);
    TextCursor c = text_cursor(method_abbrev, sizeof method_abbrev);
    if (index == 6) {
        // "i8:3": the dictionary size and the number of trees
        put_char(c, 'i');
        put_char(c, h.flags & 2 ? '8' : '4');
        put_char(c, ':');
        put_char(c, h.flags & 4 ? '3' : '2');
        return method_abbrev;
    }
    if (index == 8) {
        put_text(c, "def");
        // Flag bits 1 and 2 pick the letter: flags of 4 give (4 >> 1) & 3 = 2, hence "defF".
        put_char(c, deflate_subtype_letters[(h.flags >> 1) & 3]);
        return method_abbrev;
    }
    if (index == METHOD_INDEX_UNKNOWN) {
        // "u%03u"
        put_char(c, 'u');
        put_decimal(c, h.method, 3, '0');
        return method_abbrev;
    }
    return fixed_method_abbrevs[index];
}

// "%d.%d" at index 12.
static void write_version(uint8_t made_by_version)
{
    // The version is held in tenths: 20 becomes "2.0" and ends exactly at column 15, while 255
    // becomes "25.5" and makes the column one character wider.
    TextCursor c = text_cursor(attribute_column + VERSION_COLUMN, ATTRIBUTE_STORAGE - VERSION_COLUMN);
    put_decimal(c, made_by_version / 10, 0, ' ');
    put_char(c, '.');
    put_decimal(c, made_by_version % 10, 0, ' ');
}

// Format notes: the FAT attribute byte has read-only in bit 0, hidden in
// bit 1, system in bit 2 and archive in bit 5; the label and directory bits
// are not shown. The longest text, "arc,hid,rdo,sys", fills all 15 columns.
static void build_fat_column(uint8_t a, uint8_t made_by_version)
{
    TextCursor c = text_cursor(attribute_column, ATTRIBUTE_STORAGE);
    put_text(c, a & 0x20 ? "arc" : "");
    put_char(c, ',');
    put_text(c, a & 0x02 ? "hid" : "");
    put_char(c, ',');
    put_text(c, a & 0x01 ? "rdo" : "rw");
    put_char(c, ',');
    put_text(c, a & 0x04 ? "sys" : "");
    const long n = c.next - attribute_column;
    // The blanks behind the text must stay joined to it, so a terminator left there becomes a
    // space. At 15 characters this index holds the column's own terminator, which has to stay.
    if (n < ATTRIBUTE_COLUMN_WIDTH) attribute_column[n] = ' ';
    // The version is dropped when the text reaches its place: "arc,hid,rw," is 11 long and leaves
    // room, "arc,hid,rdo," is 12 and does not.
    if (n < VERSION_COLUMN) write_version(made_by_version);
}

static void build_vms_column(uint16_t h, uint8_t made_by_version)
{
    // Each group ends in a terminator that the following comma overwrites. At most the text is
    // "RWED,RWED,RWED", 14 characters, so the space written after the last group still falls
    // inside the column.
    int n = write_vms_group(h, VMS_OWNER_SHIFT, attribute_column);
    attribute_column[n++] = ',';
    n += write_vms_group(h, VMS_GROUP_SHIFT, attribute_column + n);
    attribute_column[n++] = ',';
    n += write_vms_group(h, VMS_WORLD_SHIFT, attribute_column + n);
    attribute_column[n] = ' ';
    if (n < VERSION_COLUMN) write_version(made_by_version);
}

static void build_attribute_column(const CentralFileHeader& h)
{
    // The builders fill only part of the column, so it is blanked first; otherwise the previous
    // entry's letters would show through.
    memset(attribute_column, ' ', ATTRIBUTE_COLUMN_WIDTH);
    attribute_column[ATTRIBUTE_COLUMN_WIDTH] = 0;
    const uint16_t upper = uint16_t(h.external_attributes >> 16);
    const uint8_t low = uint8_t(h.external_attributes);
    switch (clamp_host_index(h.made_by_system)) {
    case 0: case 6: build_fat_column(low, h.made_by_version); break;
    case 2: build_vms_column(upper, h.made_by_version); break;
    default:
        // Ten characters are written without a terminator; columns 10 and 11 stay blank from the
        // memset and separate the mode from the version.
        write_unix_mode(upper, attribute_column);
        write_version(h.made_by_version);
        break;
    }
}

// The extra field, then the comment: 0 or 51.
static int skip_entry_fields()
{
    const CentralFileHeader& h = central_header;
    int status = h.extra_length != 0 ? read_counted_string(h.extra_length, skip) : STATUS_OK;
    if (status != STATUS_OK) return status;
    return h.comment_length != 0 ? read_counted_string(h.comment_length, skip) : STATUS_OK;
}

// The line is printed before the extra field and comment are skipped, so it appears even when that
// skip fails, and the status returned is that of the skip.
int report_entry_long()
{
    const CentralFileHeader& h = central_header;
    build_attribute_column(h);
    const bool encrypted = h.flags & 1;
    const bool text = h.internal_attributes & 1;
    const char type = encrypted ? (text ? 'T' : 'B') : (text ? 't' : 'b');
    const bool has_extra = h.extra_length != 0;
    // Flag bit 3 and the extra field share one letter. An encrypted text entry with bit 3 set and
    // no extra field shows "Tl"; with an extra field it shows "TX".
    const char extra = h.flags & 8 ? (has_extra ? 'X' : 'l') : (has_extra ? 'x' : '-');
    // "%s %s %7lu %c%c %7lu %s %s %s\n"
    TextCursor c = text_cursor(long_line, sizeof long_line);
    put_text(c, attribute_column);
    put_char(c, ' ');
    put_text(c, host_system_abbrevs[clamp_host_index(h.made_by_system)]);
    put_char(c, ' ');
    put_decimal(c, h.uncompressed_size, 7, ' ');
    put_char(c, ' ');
    put_char(c, type);
    put_char(c, extra);
    put_char(c, ' ');
    put_decimal(c, h.compressed_size, 7, ' ');
    put_char(c, ' ');
    put_text(c, settle_method_abbrev(h));
    put_char(c, ' ');
    put_text(c, format_entry_time(h.mod));
    put_char(c, ' ');
    put_text(c, entry_name);
    put_char(c, '\n');
    fwrite(long_line, 1, size_t(c.next - long_line), stdout);
    return skip_entry_fields();
}

// One matching pattern is enough; the order of the patterns does not matter.
static bool entry_selected()
{
    if (info_state.select_all) return true;
    for (int i = 0; i < info_state.filespec_count; i++)
        if (wildcard_match(entry_name, info_state.filespecs[i], false)) return true;
    return false;
}

static int report_selected_entry(unsigned j)
{
    switch (info_state.mode) {
    case mode_names:
        fputs(entry_name, stdout);
        fputc('\n', stdout);
        return skip_entry_fields();
    case mode_long: return report_entry_long();
    default:
        printf("%s\nCentral directory entry #%u:\n", "\f", j);
        fputs("---------------------------\n\n", stdout);
        return report_entry_verbose();
    }
}

// One entry: signature, header, name, then its report or its skip.
static int walk_one_entry(unsigned j, bool* any_matched)
{
    int got = 0;
    // A count of 0 is taken as the end of the archive; otherwise the signature was wrong, and the
    // walk cannot go on from an unknown position.
    if (!read_signature(central_signature, &got)) {
        if (got == 0) return STATUS_ARCHIVE_ENDED;
        fprintf(stderr, "error:  expected central file header signature not found (file #%u).\n", j);
        return STATUS_SEVERE;
    }
    if (read_central_header() != STATUS_OK) return STATUS_ARCHIVE_ENDED;
    // An empty name leaves the buffer as it was; it must not show the last entry's name.
    entry_name[0] = 0;
    int status = read_counted_string(central_header.name_length, name);
    if (status > STATUS_WARNING) return status;

    const bool selected = entry_selected();
    // Recorded only when patterns were given, since it decides the "not found" lines at the end.
    if (selected && !info_state.select_all) *any_matched = true;
    int result = selected ? report_selected_entry(j) : skip_entry_fields();
    // A warning from reading the name is kept even when the report itself succeeds.
    return raise_status(status, result);
}

int report_entries()
{
    int status = STATUS_OK;
    bool any_matched = false;
    for (unsigned j = 0; j < end_record.total_entries; j++) {
        int result = walk_one_entry(j, &any_matched);
        if (result > STATUS_WARNING) return result;
        status = raise_status(status, result);
    }
    // After the last counted entry the input should stand at the end record. If it does not, the
    // entries already printed stand and only a warning is raised.
    if (!read_signature(end_signature)) {
        fprintf(stderr, "\nwarning:  didn't find end-of-central-dir signature at end of central dir.\n");
        status = raise_status(status, STATUS_WARNING);
    }
    // Reached only when no entry matched any pattern, so each of them is named.
    if (!info_state.select_all && !any_matched)
        for (int i = 0; i < info_state.filespec_count; i++)
            printf("quovane:  %s not found in %s\n", info_state.filespecs[i], archive_name);
    return status;
}
