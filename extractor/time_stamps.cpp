#include "extractor/time_stamps.h"

#include <unistd.h>

#include "common/counted_string.h"
#include "common/zip_records.h"
#include "extractor/names/long_name.h"
#include "extractor/options.h"
#include "extractor/output_sink.h"
#include "platform/file_status.h"
#include "platform/file_times.h"
#include "platform/local_time.h"
#include "platform/long_name_attribute.h"

int close_output_file()
{
    if (options.to_stdout) return close(output_handle);
    stamp_open_file(output_handle, dos_to_unix_time(local_header.mod.date, local_header.mod.time),
                    current_member->dos_attributes);
    int closed = close(output_handle);
    if (long_name_needed) return set_long_name_attribute(entry_name, long_name);
    return closed;
}

constexpr int64_t SECONDS_PER_DAY = 86400;
constexpr int DOS_EPOCH_YEAR = 1980;
constexpr int NON_LEAP_2100 = 2100;  // the one DOS year divisible by 4 that is not leap

// Days before each month in a common year, indexed by the 4-bit month field.
// Months 0 and 13 to 15 carry into the neighbouring year like the other
// fields do: 0 is December of the year before, 13 January of the next.
static const int days_before_month[16] = {-31, 0,   31,  59,  90,  120, 151, 181,
                                          212, 243, 273, 304, 334, 365, 396, 424};

// Format notes:
// - Date: bits 15-9 years since 1980, 8-5 month, 4-0 day; time: bits 15-11
//   hours, 10-5 minutes, 4-0 seconds halved. No field is range-checked: an
//   out-of-range value carries into the next unit through the arithmetic.
// - Leap days before year Y (counted from 1970) are the years divisible by 4
//   from 1972 on; 2100 is not leap, so it is left out both before and within
//   its year. The count is 64-bit, so dates after 2038 come out right.
// - The result is the wall-clock time read in the local zone: its standard
//   offset west of UTC is added and an hour taken off where daylight saving
//   is in effect at that instant.
int64_t dos_to_unix_time(uint16_t date, uint16_t time)
{
    int64_t years = (date >> 9) + (DOS_EPOCH_YEAR - 1970);
    int month = (date >> 5) & 0x0f;
    int day = date & 0x1f;
    int hour = time >> 11;
    int minute = (time >> 5) & 0x3f;
    int second = 2 * (time & 0x1f);

    int64_t calendar_year = 1970 + years;
    int64_t days = 365 * years + days_before_month[month] + ((years + 1969) / 4 - 492) + (day - 1);
    if (calendar_year > NON_LEAP_2100) days -= 1;
    if (month >= 3 && calendar_year % 4 == 0 && calendar_year != NON_LEAP_2100) days += 1;

    int64_t t = days * SECONDS_PER_DAY + hour * 3600 + minute * 60 + second;
    t += local_offset_west();
    if (daylight_saving_at(t)) t -= 3600;
    return t;
}

int existing_file_is_newer(const char* name)
{
    // The name's own status: a link, dangling or not, is an existing name
    // with its own time, whatever it leads to.
    PathStatus status = path_status(name);
    if (status.kind == PATH_MISSING) return -1;
    int64_t modified = status.modified;
    // Member times have a two-second grain: an odd file time counts as the next even one.
    if (modified % 2 != 0) modified += 1;
    return dos_to_unix_time(local_header.mod.date, local_header.mod.time) <= modified ? 1 : 0;
}
