#include "info/entry_time.h"

#include "info/info_state.h"
#include "info/report_text.h"

static const char* const month_abbrevs[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The month field holds four bits; 0 and 13 to 15 name no month.
static const char unknown_month[] = "???";

// Large enough for the widest fields: "31 ??? 2107 31:63:62".
constexpr int TIME_TEXT_SIZE = 24;
static char time_text[TIME_TEXT_SIZE];

// Format notes: the date holds the day in bits 4-0, the month in 8-5 and the
// years since 1980 in 15-9; the time holds the hour in bits 15-11, the
// minute in 10-5 and the seconds halved in 4-0.
const char* format_entry_time(DosDateTime when)
{
    const unsigned day = when.date & 0x1F;
    const unsigned month = (when.date >> 5) & 0x0F;
    const unsigned year = (when.date >> 9) & 0x7F;
    const unsigned hour = (when.time >> 11) & 0x1F;
    const unsigned minute = (when.time >> 5) & 0x3F;
    const unsigned second = (when.time & 0x1F) * 2;
    const char* month_name = month >= 1 && month <= 12 ? month_abbrevs[month - 1] : unknown_month;
    TextCursor c = text_cursor(time_text, sizeof time_text);
    if (info_state.mode == mode_verbose) {
        // "%u %s %u %02u:%02u:%02u"
        put_decimal(c, day, 0, ' ');
        put_char(c, ' ');
        put_text(c, month_name);
        put_char(c, ' ');
        put_decimal(c, year + 1980, 0, ' ');
        put_char(c, ' ');
    } else {
        // "%2u-%s-%u %02u:%02u"
        put_decimal(c, day, 2, ' ');
        put_char(c, '-');
        put_text(c, month_name);
        put_char(c, '-');
        put_decimal(c, year + 80, 0, ' ');
        put_char(c, ' ');
    }
    put_decimal(c, hour, 2, '0');
    put_char(c, ':');
    put_decimal(c, minute, 2, '0');
    if (info_state.mode == mode_verbose) {
        put_char(c, ':');
        put_decimal(c, second, 2, '0');
    }
    return time_text;
}
