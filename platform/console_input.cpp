/*
 * Collects one line in a local buffer and copies it out only once something was read.
 */
#include "platform/console_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

bool read_console_line(char* dest, int keep)
{
    char line[1025];
    // At most 1024 characters are kept, whatever the caller asks for; dest needs keep + 1 bytes.
    if (keep > int(sizeof line) - 1) keep = int(sizeof line) - 1;
    int kept = 0;
    bool got_any = false;
    for (;;) {
        char c;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // End of input and read errors both end the line; characters already read still count.
        if (n <= 0) break;
        got_any = true;
        if (c == '\n') break;
        if (kept < keep) line[kept++] = c;
    }
    if (!got_any) return false;
    line[kept] = 0;
    memcpy(dest, line, size_t(kept) + 1);
    return true;
}
