/*
 * Answers time zone questions from the C library's zone data.
 */
#include "platform/local_time.h"

#include <ctime>

int64_t local_offset_west()
{
    tzset();
    return int64_t(timezone);
}

bool daylight_saving_at(int64_t instant)
{
    time_t t = time_t(instant);
    struct tm parts;
    if (localtime_r(&t, &parts) == nullptr) return false;
    // A negative tm_isdst means unknown and counts as false.
    return parts.tm_isdst > 0;
}
