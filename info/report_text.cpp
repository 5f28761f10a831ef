/*
 * Appends text through a cursor that each call advances; characters that no longer fit are dropped
 * silently.
 */
#include "info/report_text.h"

// The ten digits of 4294967295.
constexpr int MAX_DECIMAL_DIGITS = 10;

void put_text(TextCursor& c, const char* text)
{
    while (*text && c.next < c.limit) *c.next++ = *text++;
    *c.next = 0;
}

void put_char(TextCursor& c, char ch)
{
    if (c.next < c.limit) *c.next++ = ch;
    *c.next = 0;
}

void put_decimal(TextCursor& c, uint32_t value, int width, char pad)
{
    char digits[MAX_DECIMAL_DIGITS];
    int n = 0;
    // Digits arrive lowest first, 305 as 5, 0, 3, and are written backwards; zero still yields one
    // digit.
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < width; i++) put_char(c, pad);
    while (n > 0) put_char(c, digits[--n]);
}
