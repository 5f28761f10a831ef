#include "extractor/names/mapname.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/counted_string.h"
#include "extractor/names/long_name.h"
#include "extractor/names/short_name.h"
#include "extractor/options.h"
#include "platform/directories.h"
#include "platform/file_status.h"
#include "platform/name_probe.h"
#include "platform/long_name_attribute.h"

constexpr char LITERAL_NEXT = 0x16;  // Ctrl-V: take the next character as it is

struct NameScan {
    char component[MAX_NAME_LENGTH + 1];
    int length = 0;
    bool literal_next = false;
    char closing = 0;  // ">" or "]" while inside brackets, else 0
    bool stop = false;
};

static void append(NameScan& scan, char c)
{
    if (scan.length < MAX_NAME_LENGTH) scan.component[scan.length++] = c;
    scan.component[scan.length] = 0;
}

static void print_unable(char* path)
{
    free(path);
    fprintf(stderr, "mapame:  unable to process [%s]\n", entry_name);
}

// Tests a name the file system may refuse; a refused one is rewritten in
// 8.3 form and its last part kept in long_name.
static void shorten_if_refused(char* name, const char* caution)
{
    long_name_needed = name_is_creatable(name) == 0;
    if (!long_name_needed) return;
    const char* slash = strrchr(name, '/');
    snprintf(long_name, sizeof long_name, "%s", slash ? slash + 1 : name);
    fprintf(stderr, "%s\"%s\"", caution, name);
    make_short_name(name);
    fprintf(stderr, " to \"%s\"\n", name);
}

// The component just ended is a directory level: append it, test it, and
// make it unless it exists. MAPNAME_OK to go on scanning.
static int end_directory_level(NameScan& scan, char* path, bool create_dirs)
{
    if (options.junk_paths || strcmp(scan.component, "..") == 0) {
        // Dropping ".." keeps every path below the current directory.
        scan.length = 0;
        scan.component[0] = 0;
        return MAPNAME_OK;
    }
    strcat(path, scan.component);
    shorten_if_refused(path, "caution:  renaming directory ");

    PathStatus status = path_status(path);
    if (status.kind == PATH_MISSING) {
        if (!create_dirs) {
            free(path);
            return MAPNAME_NO_DIRECTORY;
        }
        int error = make_directory(path);
        if (error != 0) {
            print_failure(path, error);
            print_unable(path);
            return MAPNAME_FAILED;
        }
        if (long_name_needed) set_long_name_attribute(path, long_name);
    } else if (status.kind != PATH_DIRECTORY) {
        // A link is in the way even when it leads to a directory: followed,
        // it could take the member out of the current directory.
        fprintf(stderr, "mapname:  %s exists but is not a directory\n", path);
        print_unable(path);
        return MAPNAME_FAILED;
    }
    strcat(path, "/");
    scan.length = 0;
    scan.component[0] = 0;
    return MAPNAME_OK;
}

// One character outside brackets and not escaped.
static int map_character(NameScan& scan, char c, char* path, bool create_dirs)
{
    unsigned char u = (unsigned char)c;
    switch (c) {
    case LITERAL_NEXT: scan.literal_next = true; break;
    case '/':
    case '\\': return end_directory_level(scan, path, create_dirs);
    case ' ': append(scan, options.allow_spaces ? ' ' : '_'); break;
    case ':': append(scan, '_'); break;
    case ';':
        if (options.keep_vms_versions) append(scan, ';');
        else scan.stop = true;  // a VMS version number and all behind it go
        break;
    case '<': scan.closing = '>'; break;
    case '[': scan.closing = ']'; break;
    default:
        if (u >= 0x21 && u <= 0x7E) append(scan, c);
        break;
    }
    return MAPNAME_OK;
}

int mapname(bool create_dirs)
{
    char* path = nullptr;
    if (!options.junk_paths) {
        path = static_cast<char*>(malloc(strlen(entry_name) + 3));
        if (!path) {
            fprintf(stderr, "mapname:  out of memory [%s]\n", entry_name);
            return MAPNAME_FAILED;
        }
        path[0] = 0;
    }

    NameScan scan;
    scan.component[0] = 0;
    for (const char* p = entry_name; *p && !scan.stop; p++) {
        if (scan.literal_next) {
            // An escaped "/" must not separate: it would let ".." climb out.
            append(scan, *p == '/' ? '_' : *p);
            scan.literal_next = false;
        } else if (scan.closing) {
            if (*p == scan.closing) scan.closing = 0;
        } else {
            int r = map_character(scan, *p, path, create_dirs);
            if (r != MAPNAME_OK) return r;
        }
    }

    if (scan.length == 0) {
        fprintf(stderr, "mapname:  conversion of [%s] failed\n", entry_name);
        free(path);
        return MAPNAME_FAILED;
    }

    shorten_if_refused(scan.component, "caution:  renaming ");

    if (options.junk_paths) {
        snprintf(entry_name, sizeof entry_name, "%s", scan.component);
    } else {
        snprintf(entry_name, sizeof entry_name, "%s%s", path, scan.component);
        free(path);
    }

    if (strlen(entry_name) > size_t(MAX_PATH_LENGTH)) {
        fprintf(stderr, "caution:  truncating filename.\n");
        entry_name[MAX_PATH_LENGTH] = 0;
        fprintf(stderr, "[ %s ]\n", entry_name);
        return MAPNAME_TRUNCATED;
    }
    return MAPNAME_OK;
}
