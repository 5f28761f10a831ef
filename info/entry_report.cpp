/*
 * Prints the verbose description of the entry whose header and name already stand in the shared
 * records, then moves the input past the rest of that entry. The field lines come from memory and
 * cannot fail. Only the two counted reads behind them touch the archive, and their failures are
 * what report_entry_verbose passes on. The extra field has to be consumed before the comment,
 * since both are taken in turn from the same input.
 */
#include "info/entry_report.h"

#include <cstdio>

#include "common/counted_string.h"
#include "common/status.h"
#include "common/zip_records.h"
#include "info/entry_attributes.h"
#include "info/entry_time.h"

// Indexed through clamp_host_index for both the creating and the required system, so the table and
// that function must agree on the eleven places.
static const char* const host_system_names[11] = {
    "MS-DOS or OS/2 FAT", "Amiga", "VAX VMS", "Unix", "VM/CMS", "Atari ST", "OS/2 HPFS", "Macintosh",
    "Z-System", "CP/M", "unknown"};
static const char* const fixed_method_descriptions[9] = {
    "none (stored)", "shrunk", "reduced (factor 1)", "reduced (factor 2)", "reduced (factor 3)",
    "reduced (factor 4)", "imploded", "tokenized", "deflated"};
static const char* const deflate_subtype_names[4] = {"normal", "maximum", "fastest", "undefined"};

// "unknown (65535)" and its terminator.
static char unknown_method_description[24];

// Known methods return a constant text. An unknown one is formatted from the raw method number,
// not the clamped index, into a static buffer that the next unknown method overwrites, so the
// result must be printed before another call.
static const char* method_description(uint16_t method)
{
    const unsigned index = clamp_method_index(method);
    if (index != METHOD_INDEX_UNKNOWN) return fixed_method_descriptions[index];
    snprintf(unknown_method_description, sizeof unknown_method_description, "unknown (%d)", int(method));
    return unknown_method_description;
}

static void print_method_parameters(const CentralFileHeader& h)
{
    // The meaning of flag bits 1 and 2 depends on the method. For implosion they are separate
    // switches: flags 6 gives an 8K dictionary and 3 trees. For deflation they form one number:
    // flags 4 gives (4 >> 1) & 3 = 2, "fastest". Other methods print nothing here.
    const unsigned index = clamp_method_index(h.method);
    if (index == 6) {
        printf("  size of sliding dictionary (implosion):           %cK\n", h.flags & 2 ? '8' : '4');
        printf("  number of Shannon-Fano trees (implosion):         %c\n", h.flags & 4 ? '3' : '2');
    } else if (index == 8) {
        printf("  compression sub-type (deflation):                 %s\n", deflate_subtype_names[(h.flags >> 1) & 3]);
    }
}

// The owner's rights stand in both the system and the owner place.
static void print_vms_attributes(uint16_t h)
{
    // Each buffer is printed with %s, so a group may take at most four characters and its
    // terminator.
    char owner[5], group[5], world[5];
    write_vms_group(h, VMS_OWNER_SHIFT, owner);
    write_vms_group(h, VMS_GROUP_SHIFT, group);
    write_vms_group(h, VMS_WORLD_SHIFT, world);
    printf("  VMS file attributes (%06o octal):               (%s,%s,%s,%s)\n", unsigned(h), owner, owner, group,
           world);
}

static void print_unix_attributes(uint16_t h)
{
    char mode[11];
    write_unix_mode(h, mode);
    // The mode text fills places 0 to 9; the terminator is set here before the text is printed.
    mode[10] = 0;
    printf("  Unix file attributes (%06o octal):              %s\n", unsigned(h), mode);
}

static void print_dos_attributes(uint8_t a)
{
    // The values 0 and 1 get a whole word; all others list their set bits, so 0x21 prints "rdo
    // arc". Bits 6 and 7 have no word and show only in the hex value.
    if (a == 0)
        printf("  MS-DOS file attributes (%02X hex):                  none\n", unsigned(a));
    else if (a == 1)
        printf("  MS-DOS file attributes (%02X hex):                  read-only\n", unsigned(a));
    else
        printf("  MS-DOS file attributes (%02X hex):                  %s%s%s%s%s%s\n", unsigned(a),
               a & 0x01 ? "rdo " : "", a & 0x02 ? "hid " : "", a & 0x04 ? "sys " : "", a & 0x08 ? "lab " : "",
               a & 0x10 ? "dir " : "", a & 0x20 ? "arc" : "");
}

static void print_host_attributes(const CentralFileHeader& h)
{
    const uint16_t upper = uint16_t(h.external_attributes >> 16);
    // The upper 16 bits are read by the creating system: 0 and 6 print no line for them, 2 is
    // decoded as VMS rights, and every other index, the unknown one included, as a Unix mode. The
    // low byte is printed as DOS attributes in all cases.
    switch (clamp_host_index(h.made_by_system)) {
    case 0: case 6: break;
    case 2: print_vms_attributes(upper); break;
    default: print_unix_attributes(upper); break;
    }
    print_dos_attributes(uint8_t(h.external_attributes));
}

static void print_entry_fields(const CentralFileHeader& h)
{
    printf("  %s\n", entry_name);
    printf("\n  host operating system (created on):               %s\n",
           host_system_names[clamp_host_index(h.made_by_system)]);
    // Versions are stored as ten times the major number plus the minor one: 20 prints as 2.0.
    printf("  version of encoding software:                     %d.%d\n", h.made_by_version / 10,
           h.made_by_version % 10);
    printf("  minimum operating system compatibility required:  %s\n",
           host_system_names[clamp_host_index(h.needed_system)]);
    printf("  minimum software version required to extract:     %d.%d\n", h.needed_version / 10,
           h.needed_version % 10);
    printf("  compression method:                               %s\n", method_description(h.method));
    print_method_parameters(h);
    printf("  file security status:                             %sencrypted\n", h.flags & 1 ? "" : "not ");
    printf("  extended local header:                            %s\n", h.flags & 8 ? "yes" : "no");
    printf("  file last modified on:                            %s\n", format_entry_time(h.mod));
    printf("  32-bit CRC value (hex):                           %.8lx\n", static_cast<unsigned long>(h.crc32));
    printf("  compressed size:                                  %lu bytes\n",
           static_cast<unsigned long>(h.compressed_size));
    printf("  uncompressed size:                                %lu bytes\n",
           static_cast<unsigned long>(h.uncompressed_size));
    printf("  length of filename:                               %u characters\n", unsigned(h.name_length));
    printf("  length of extra field:                            %u bytes\n", unsigned(h.extra_length));
    printf("  length of file comment:                           %u characters\n", unsigned(h.comment_length));
    printf("  disk number on which file begins:                 disk %u\n", unsigned(h.start_disk));
    printf("  apparent file type:                               %s\n", h.internal_attributes & 1 ? "text" : "binary");
    print_host_attributes(h);
    printf("  offset of local header from start of archive:     %lu (%.8lXh) bytes\n",
           static_cast<unsigned long>(h.local_header_offset), static_cast<unsigned long>(h.local_header_offset));
}

int report_entry_verbose()
{
    const CentralFileHeader& h = central_header;
    print_entry_fields(h);

    if (h.extra_length != 0) {
        printf("\n  There is an extra field (skipping).\n");
        // A warning from the skip does not stop the report; the comment is still shown.
        int skipped = read_counted_string(h.extra_length, skip);
        if (skipped > STATUS_WARNING) return skipped;
    } else {
        printf("\n");
    }

    if (h.comment_length == 0) {
        printf("  There is no file comment.\n");
        return STATUS_OK;
    }
    printf("------------------------- file comment begins ----------------------------\n");
    int shown = read_counted_string(h.comment_length, display);
    // A failed display returns before the closing ruler is printed.
    if (shown > STATUS_WARNING) return shown;
    printf("\n-------------------------- file comment ends -----------------------------\n");
    return STATUS_OK;
}
