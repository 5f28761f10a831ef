// The modification date and time of an entry as the reports show them.
#pragma once

#include "common/zip_records.h"

// "%2u-%s-%u %02u:%02u" (year - 1900) in mode_long, "%u %s %u %02u:%02u:%02u"
// in mode_verbose. The text lives in one buffer that each call overwrites.
const char* format_entry_time(DosDateTime when);
