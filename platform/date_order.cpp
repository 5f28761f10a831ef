#include "platform/date_order.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>

// Format notes:
// - Day: %d %e. Month: %m %b %B %h. Year: %y %Y %C %G %g.
//   %D is %m/%d/%y and %F is %Y-%m-%d; %% is a plain percent sign.
// - Between "%" and the conversion there may be flags (- _ 0 ^ #), a width
//   and the modifiers E and O, as in "%Ey" or "%-d".
// - Only the first appearance of each field counts.

enum DateField : int { FIELD_NONE = -1, FIELD_DAY = 0, FIELD_MONTH = 1, FIELD_YEAR = 2 };

static DateField field_of_conversion(char c)
{
    switch (c) {
    case 'd': case 'e': return FIELD_DAY;
    case 'm': case 'b': case 'B': case 'h': return FIELD_MONTH;
    case 'y': case 'Y': case 'C': case 'G': case 'g': return FIELD_YEAR;
    default: return FIELD_NONE;
    }
}

static void note_field(DateField field, int* order, int* seen)
{
    if (field == FIELD_NONE) return;
    for (int k = 0; k < *seen; ++k)
        if (order[k] == field) return;
    order[(*seen)++] = field;
}

DateOrder date_order_of_format(const char* format)
{
    int order[3];
    int seen = 0;
    for (const char* p = format; *p != '\0' && seen < 3; ++p) {
        if (*p != '%') continue;
        ++p;
        while (*p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#') ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == 'E' || *p == 'O') ++p;
        if (*p == '\0') break;
        if (*p == 'D') {
            note_field(FIELD_MONTH, order, &seen);
            note_field(FIELD_DAY, order, &seen);
            note_field(FIELD_YEAR, order, &seen);
        } else if (*p == 'F') {
            note_field(FIELD_YEAR, order, &seen);
            note_field(FIELD_MONTH, order, &seen);
            note_field(FIELD_DAY, order, &seen);
        } else {
            note_field(field_of_conversion(*p), order, &seen);
        }
    }
    if (seen == 3) {
        if (order[0] == FIELD_DAY && order[1] == FIELD_MONTH && order[2] == FIELD_YEAR) return day_month_year;
        if (order[0] == FIELD_YEAR && order[1] == FIELD_MONTH && order[2] == FIELD_DAY) return year_month_day;
    }
    return month_day_year;
}

DateOrder country_date_order()
{
    // Only the time category is switched to the user's locale, and only for
    // the query, so that numbers and messages stay as in "C". (A separate
    // locale object would do too, but newlocale leaks its search path when
    // LOCPATH is set.)
    const char* previous = setlocale(LC_TIME, nullptr);
    char saved[256] = "C";
    if (previous) snprintf(saved, sizeof saved, "%s", previous);
    if (!setlocale(LC_TIME, "")) return month_day_year;
    char format[128];
    snprintf(format, sizeof format, "%s", nl_langinfo(D_FMT));
    setlocale(LC_TIME, saved);
    return date_order_of_format(format);
}
