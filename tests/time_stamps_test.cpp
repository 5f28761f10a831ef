// Member times: the conversion of DOS date and time read as local time, the
// age comparison with files on disk, and the times extracted files receive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "common/zip_records.h"
#include "extract_run.h"
#include "extractor/time_stamps.h"

namespace {

// A zone with daylight saving: the zone database's when present, else the
// same rules as a POSIX string.
std::string eastern_zone()
{
    if (std::filesystem::exists("/usr/share/zoneinfo/America/New_York")) return "America/New_York";
    // These rules hold for every year, while the database knows that the change dates moved over
    // time. The tests use only January and July dates, which get the same offset from both.
    return "EST5EDT,M3.2.0,M11.1.0";
}

// Sets TZ for this process for the lifetime of the object.
struct ZoneScope {
    std::string saved;
    // Tells an unset TZ from one set to an empty string, so that the destructor restores the right
    // one.
    bool had = false;
    explicit ZoneScope(const std::string& zone)
    {
        // The value is copied because setenv may invalidate the pointer that getenv returned.
        if (const char* tz = getenv("TZ")) had = true, saved = tz;
        setenv("TZ", zone.c_str(), 1);
        // Makes the C library take up the new TZ now; not every conversion function rereads it by
        // itself.
        tzset();
    }
    ~ZoneScope()
    {
        if (had) setenv("TZ", saved.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
};

struct ConversionCase {
    const char* label;
    bool eastern;
    // Raw packed fields, so that a row can also hold values no calendar has, such as hour 24.
    uint16_t date, time;
    int64_t expected;
};
// GoogleTest calls this to print the parameter; without it a failure would show the struct's raw
// bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.label; }

// Out-of-range fields carry into the next larger unit: 23:60:60 on 1990-12-31 becomes 00:01:00 on
// 1991-01-01, and day 0 of January 1991 is 1990-12-31. In the eastern rows noon is 16:00 UTC in
// July and 17:00 UTC in January.
const ConversionCase conversions[] = {
    {"dos_epoch", false, dos_date(1980, 1, 1), dos_time(0, 0, 0), 315532800},
    {"leap_day", false, dos_date(1984, 2, 29), dos_time(12, 0, 0), 446904000},
    {"day_after_leap_day", false, dos_date(1984, 3, 1), dos_time(0, 0, 0), 446947200},
    {"after_2038", false, dos_date(2040, 6, 1), dos_time(0, 0, 0), 2222121600},
    {"2100_not_leap", false, dos_date(2100, 3, 1), dos_time(0, 0, 0), 4107542400},
    {"after_2100", false, dos_date(2104, 1, 1), dos_time(0, 0, 0), 4228588800},
    {"last_dos_second", false, dos_date(2107, 12, 31), dos_time(23, 59, 58), 4354819198},
    {"hour_24_carries", false, dos_date(1990, 6, 1), uint16_t(24 << 11), 644284800},
    {"minute_and_second_carry", false, dos_date(1990, 12, 31), uint16_t((23 << 11) | (60 << 5) | 30), 662688060},
    {"day_0_carries_back", false, dos_date(1991, 1, 0), dos_time(0, 0, 0), 662601600},
    {"month_13_carries", false, dos_date(1990, 13, 1), dos_time(0, 0, 0), 662688000},
    {"month_0_carries_back", false, dos_date(1991, 0, 31), dos_time(0, 0, 0), 662601600},
    {"eastern_summer", true, dos_date(1993, 7, 15), dos_time(12, 0, 0), 742752000},
    {"eastern_winter", true, dos_date(1993, 1, 15), dos_time(12, 0, 0), 727117200},
    {"eastern_summer_after_2038", true, dos_date(2040, 7, 1), dos_time(12, 0, 0), 2224771200},
};

class Conversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, ReadsLocalTime)
{
    const ConversionCase& c = GetParam();
    ZoneScope zone(c.eastern ? eastern_zone() : "UTC");
    EXPECT_EQ(dos_to_unix_time(c.date, c.time), c.expected);
}

// The labels become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Conversion, testing::ValuesIn(conversions),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Conversion, FollowsTzChangesWithinTheRun)
{
    uint16_t date = dos_date(1993, 7, 15), time = dos_time(12, 0, 0);
    int64_t utc, eastern;
    {
        ZoneScope zone("UTC");
        utc = dos_to_unix_time(date, time);
    }
    {
        ZoneScope zone(eastern_zone());
        eastern = dos_to_unix_time(date, time);
    }
    // Noon in the eastern summer is 16:00 UTC. A zone remembered from the first conversion would
    // make the difference 0.
    EXPECT_EQ(eastern - utc, 4 * 3600);
}

// existing_file_is_newer against a member dated 1993-03-25 12:00:00 UTC.
struct AgeCase {
    const char* label;
    int64_t file_offset;  // the file's time relative to the member's; no file when absent
    bool file_present;
    // -1 without a file, 1 when the file is as old as the member or newer, 0 when it is older.
    int expected;
};
void PrintTo(const AgeCase& c, std::ostream* os) { *os << c.label; }

// An odd file time is rounded up to the next even second before comparing: 11:59:59 counts as
// 12:00:00 and ties with the member, while 11:59:57 becomes 11:59:58 and is still older.
const AgeCase ages[] = {
    {"no_file", 0, false, -1},
    {"same_second", 0, true, 1},
    {"one_second_later_odd", 1, true, 1},
    {"one_second_earlier_odd_rounds_up", -1, true, 1},
    {"two_seconds_earlier", -2, true, 0},
    {"three_seconds_earlier", -3, true, 0},
    {"a_day_later", 86400, true, 1},
};

class FileAge : public testing::TestWithParam<AgeCase> {};

TEST_P(FileAge, ComparesWithTwoSecondGrain)
{
    const AgeCase& c = GetParam();
    ZoneScope zone("UTC");
    ExtractDir place;
    // The function tested takes only a path and reads the member's time from this global header,
    // so it has to be filled in before the call.
    local_header.mod.date = dos_date(1993, 3, 25);
    local_header.mod.time = dos_time(12, 0, 0);
    int64_t member = dos_to_unix_time(local_header.mod.date, local_header.mod.time);
    if (c.file_present) {
        write_file(place.dir.file("f"), to_bytes("x"));
        // Must follow write_file, since writing sets the file's time to the present.
        place.set_mtime("f", member + c.file_offset);
    }
    EXPECT_EQ(existing_file_is_newer(place.dir.file("f").c_str()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileAge, testing::ValuesIn(ages),
                         [](const auto& info) { return std::string(info.param.label); });

// End to end: the extracted file's modification time is the member's time
// read in the zone TZ names.
TEST(ExtractedTimes, FollowTz)
{
    struct Row {
        // EASTERN is a marker that the loop replaces with eastern_zone(), not a value for TZ.
        const char* zone;
        uint16_t date, time;
        int64_t expected;
    } rows[] = {
        {"UTC", dos_date(1993, 3, 25), dos_time(12, 0, 0), 733060800},
        {"EASTERN", dos_date(1993, 7, 15), dos_time(12, 0, 0), 742752000},
        {"EASTERN", dos_date(1993, 1, 15), dos_time(12, 0, 0), 727117200},
        {"UTC", dos_date(2040, 6, 1), dos_time(0, 0, 0), 2222121600},
    };
    for (const Row& row : rows) {
        std::string zone = std::string(row.zone) == "EASTERN" ? eastern_zone() : row.zone;
        SCOPED_TRACE(zone + " " + std::to_string(row.expected));
        ExtractDir place;
        ZipEntry e = stored_entry("t.txt", "time\n");
        e.mod_date = row.date;
        e.mod_time = row.time;
        // The local header's time is the one that counts.
        e.local_mod_date = row.date;
        e.local_mod_time = row.time;
        // The central header gets another date, so a program that took its date from there would
        // miss the expected time.
        e.mod_date = dos_date(2000, 1, 1);
        place.write(archive_of({e}));
        // TZ goes to the extracting program alone. This process keeps its own zone, which doesn't
        // matter for the comparison because the expected times are Unix seconds.
        RunResult r = place.run({"-q"}, "", {{"TZ", zone}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(place.mtime("t.txt"), row.expected);
    }
}

// The first run gives the file the member's own time, and a tie counts as newer, so -u has nothing
// to do. Both runs need the same zone, or the member's time would shift between them.
TEST(ExtractedTimes, UpdatePassesOverWhatItJustExtracted)
{
    ExtractDir place;
    place.write(archive_of({stored_entry("t.txt", "time\n")}));
    std::vector<std::pair<std::string, std::string>> zone = {{"TZ", eastern_zone()}};
    RunResult first = place.run({}, "", zone);
    ASSERT_EQ(first.status, 0) << first.err;
    RunResult again = place.run({"-u"}, "", zone);
    // Without -q here, the empty output shows that the member was passed over and not merely
    // extracted in silence.
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.status, 0);
}

}  // namespace
