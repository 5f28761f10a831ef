/*
 * Consumes one length-counted field at the archive's read position and, by mode, drops it, prints
 * it, or keeps it in entry_name or extra_data. Later calls overwrite those two globals, so a value
 * needed for longer must be copied. A handler that returns anything but STATUS_ARCHIVE_ENDED has
 * consumed the full length, any excess included, which leaves the input just behind the field.
 */
#include "common/counted_string.h"

#include <cstdio>
#include <cstdlib>

#include "common/access_profile.h"
#include "common/archive_input.h"
#include "common/status.h"
#include "common/zip_records.h"

char entry_name[MAX_NAME_LENGTH + 1];
uint8_t* extra_data = nullptr;

static int skip_field(uint32_t length) { return skip_archive_bytes(length); }

// Format notes: a carriage return is dropped and the byte after it is copied
// unexamined, so of two in a row the second survives; one that ends the chunk
// is simply dropped. Returns the length of the result.
static uint32_t remove_carriage_returns(uint8_t* text, uint32_t n)
{
    // The text shrinks in place, since out never passes i: "a\r\nb" becomes "a\nb" and the result
    // is 3.
    uint32_t out = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (text[i] == '\r') {
            if (++i == n) break;
        }
        text[out++] = text[i];
    }
    return out;
}

static int display_field(uint32_t length)
{
    uint8_t* chunk_buffer = access_profile.display_buffer;
    uint32_t remaining = length;
    while (remaining > 0) {
        uint32_t chunk = remaining < access_profile.display_chunk ? remaining : access_profile.display_chunk;
        uint32_t n = read_archive_bytes(chunk_buffer, chunk);
        if (n == 0) return STATUS_ARCHIVE_ENDED;
        // The terminator can land at index display_chunk, so the buffer needs one byte more than a
        // chunk. fputs stops at a zero byte inside the text, yet the whole chunk counts as
        // consumed.
        chunk_buffer[remove_carriage_returns(chunk_buffer, n)] = 0;
        fputs(reinterpret_cast<char*>(chunk_buffer), stdout);
        remaining -= n;
    }
    fputc('\n', stdout);
    return STATUS_OK;
}

static bool folds_names()
{
    return access_profile.derive_member_values && current_member != nullptr && current_member->lowercase_name;
}

static int name_field(uint32_t length)
{
    uint32_t excess = 0;
    int result = STATUS_OK;
    if (length > MAX_NAME_LENGTH) {
        fprintf(stderr, "warning:  filename too long--truncating.\n");
        // A length of 1030 gives an excess of 6: 1024 bytes are kept and 6 are skipped at the end.
        excess = length - MAX_NAME_LENGTH;
        length = MAX_NAME_LENGTH;
        result = STATUS_WARNING;
    }
    uint32_t got = read_archive_bytes(reinterpret_cast<uint8_t*>(entry_name), length);
    // Terminated at the count delivered, so entry_name is a proper string even when the archive
    // ends early.
    entry_name[got] = 0;
    if (got != length) return STATUS_ARCHIVE_ENDED;
    if (folds_names())
        for (char* c = entry_name; *c; c++)
            if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
    if (excess == 0) return result;
    fprintf(stderr, "[ %s ]\n", entry_name);
    return skip_field(excess) != STATUS_OK ? STATUS_ARCHIVE_ENDED : result;
}

static int extra_field(uint32_t length)
{
    free(extra_data);
    extra_data = static_cast<uint8_t*>(malloc(length));
    if (extra_data == nullptr) {
        fprintf(stderr, "warning:  extra field too long (%d).  Ignoring...\n", int(length));
        return skip_field(length);
    }
    if (read_archive_bytes(extra_data, length) != length) return STATUS_ARCHIVE_ENDED;
    return STATUS_OK;
}

int read_counted_string(uint32_t length, int mode)
{
    if (length == 0) {
        // An empty name is a name too: never leave the previous member's in place.
        if (mode == name) entry_name[0] = 0;
        return STATUS_OK;
    }
    switch (mode) {
    case skip: return skip_field(length);
    case display: return display_field(length);
    case name: return name_field(length);
    case extra: return extra_field(length);
    // An unknown mode consumes nothing, so the input still stands at the field.
    default: return STATUS_OK;
    }
}
