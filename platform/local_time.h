// The local time zone, as the environment's TZ sets it.
#pragma once
#include <cstdint>

// Re-reads the zone from the environment and answers its standard offset in
// seconds west of UTC.
int64_t local_offset_west();

// True when daylight saving time is in effect at that instant (seconds since
// 1970) in the local zone.
bool daylight_saving_at(int64_t instant);
