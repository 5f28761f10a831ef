// The country's date order: reading locale date formats, and the listing's
// dates under real locales.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "platform/date_order.h"
#include "support/run_program.h"
#include "support/zip_builder.h"

namespace {

// Format strings go straight into date_order_of_format, so these rows need no installed locale.
TEST(DateOrderOfFormat, Table)
{
    // Rows that lack a day, month or year, or have them in an order outside the three known ones,
    // expect month_day_year: "%d.%m." has no year and "%Y-%d-%m" fits none. In "%%Y %d.%m.%Y" the
    // first Y is literal text; counted as a year it would give year, day, month and so the
    // fallback instead of day_month_year.
    struct Row {
        const char* label;
        const char* format;
        DateOrder order;
    } rows[] = {
        {"dotted_day_first", "%d.%m.%Y", day_month_year},
        {"iso", "%Y-%m-%d", year_month_day},
        {"slashed_month_first", "%m/%d/%y", month_day_year},
        {"slashed_day_first", "%d/%m/%y", day_month_year},
        {"short_form_D", "%D", month_day_year},
        {"short_form_F", "%F", year_month_day},
        {"padded_day", "%e/%m/%Y", day_month_year},
        {"month_name", "%d %b %Y", day_month_year},
        {"full_month_name", "%B %d, %Y", month_day_year},
        {"h_month_name", "%Y %h %e", year_month_day},
        {"east_asian", "%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5", year_month_day},
        {"modifiers_and_flags", "%-d.%Om.%EY", day_month_year},
        {"width", "%4Y-%2m-%2d", year_month_day},
        {"escaped_percent_ignored", "%%Y %d.%m.%Y", day_month_year},
        {"first_appearance_counts", "%d.%m.%Y (%Y-%m-%d)", day_month_year},
        {"c_locale", "%m/%d/%y", month_day_year},
        {"empty", "", month_day_year},
        {"no_year", "%d.%m.", month_day_year},
        {"time_only", "%H:%M:%S", month_day_year},
        {"unknown_order", "%Y-%d-%m", month_day_year},
        {"trailing_percent", "%d.%m.%", month_day_year},
    };
    for (const Row& r : rows) EXPECT_EQ(date_order_of_format(r.format), r.order) << r.label;
}

// Locales compiled once for the suite into a private folder.
class DateOrderLocale : public testing::Test {
protected:
    // Leaves folder null when no localedef is found; the tests take that as their cue to skip.
    static void SetUpTestSuite()
    {
        const char* candidates[] = {"/usr/bin/localedef", "/usr/sbin/localedef", "/bin/localedef"};
        // There is no break, so the last executable candidate wins.
        for (const char* c : candidates)
            if (access(c, X_OK) == 0) localedef = c;
        if (localedef.empty()) return;
        folder = std::make_unique<TempDir>();
        // A missing source is passed over, so a test must ask have_locale before relying on a
        // locale.
        for (const char* source : {"de_DE", "sv_SE", "en_US"}) {
            struct stat st;
            if (stat((std::string("/usr/share/i18n/locales/") + source).c_str(), &st) != 0) continue;
            // Warnings give a nonzero status although the locale is written.
            // The compiled files are in a byte order of their own, which must
            // be that of the programs' machine (not the host's, under an emulator).
            const char* byte_order = std::endian::native == std::endian::big ? "--big-endian" : "--little-endian";
            // The slash in the output path makes localedef write a directory there instead of
            // adding to the system's locale archive.
            run_program(localedef, {byte_order, "-i", source, "-f", "UTF-8", folder->file(std::string(source) + ".UTF-8")});
        }
    }
    static void TearDownTestSuite() { folder.reset(); }

    // Checks folder first, so it is also false when nothing could be compiled.
    static bool have_locale(const std::string& locale)
    {
        struct stat st;
        return folder && stat(folder->file(locale).c_str(), &st) == 0;
    }

    // Lists a one-member archive under the given variables. It dereferences folder, so callers
    // must have made sure that it is set.
    static RunResult list_under(const std::vector<std::pair<std::string, std::string>>& env,
                                const std::vector<std::string>& unset = {})
    {
        ZipArchive a;
        ZipEntry e = stored_entry("ledger.txt", "1234567890");
        // With day 24 and year 91 the three orders print differently: 12-24-91, 24-12-91 and
        // 91-12-24.
        e.mod_date = dos_date(1991, 12, 24);
        e.mod_time = dos_time(18, 30, 0);
        a.entries = {e};
        TempDir dir;
        write_file(dir.file("t.zip"), a.build());
        RunOptions options;
        options.env = env;
        // LOCPATH makes the C library look for locales in the private folder.
        options.env.push_back({"LOCPATH", folder->path});
        options.unset_env = unset;
        return run_program(OVREL_BIN, {"-vqq", dir.file("t.zip")}, options);
    }

    // Size, time and CRC belong to the member built in list_under and must change with it.
    static std::string line_with_date(const char* date)
    {
        return std::string("     10  Stored      10   0%  ") + date + "  18:30  261daee5   ledger.txt\n";
    }

    static std::string localedef;
    static std::unique_ptr<TempDir> folder;
};

std::string DateOrderLocale::localedef;
std::unique_ptr<TempDir> DateOrderLocale::folder;

TEST_F(DateOrderLocale, C_locale_month_first)
{
    // "C" needs no compiling, but list_under needs the folder.
    if (!folder) GTEST_SKIP() << "localedef not available";
    RunResult r = list_under({{"LC_ALL", "C"}});
    EXPECT_EQ(r.out, line_with_date("12-24-91"));
    EXPECT_EQ(r.err, "");
}

TEST_F(DateOrderLocale, LocalesGiveTheirOrder)
{
    struct Row {
        const char* locale;
        const char* date;
    } rows[] = {{"de_DE.UTF-8", "24-12-91"}, {"sv_SE.UTF-8", "91-12-24"}, {"en_US.UTF-8", "12-24-91"}};
    // Counts the locales really checked, so that a loop that skipped every row is reported as
    // skipped, not passed.
    int tried = 0;
    for (const Row& row : rows) {
        if (!have_locale(row.locale)) continue;
        ++tried;
        RunResult r = list_under({{"LC_ALL", row.locale}});
        // Only the date changes: numbers and messages stay as in "C".
        EXPECT_EQ(r.out, line_with_date(row.date)) << row.locale;
        EXPECT_EQ(r.err, "") << row.locale;
        EXPECT_EQ(r.status, 0) << row.locale;
    }
    if (tried == 0) GTEST_SKIP() << "no locale could be compiled";
}

// The date order follows the usual precedence: LC_ALL, then LC_TIME, then LANG.
TEST_F(DateOrderLocale, EnvironmentPrecedence)
{
    // Both are needed: their orders differ from each other and from the default, so the date shows
    // which variable won.
    if (!have_locale("de_DE.UTF-8") || !have_locale("sv_SE.UTF-8")) GTEST_SKIP() << "locales not compiled";
    EXPECT_EQ(list_under({{"LANG", "de_DE.UTF-8"}}, {"LC_ALL"}).out, line_with_date("24-12-91"));
    EXPECT_EQ(list_under({{"LANG", "de_DE.UTF-8"}, {"LC_TIME", "sv_SE.UTF-8"}}, {"LC_ALL"}).out,
              line_with_date("91-12-24"));
    EXPECT_EQ(list_under({{"LC_ALL", "de_DE.UTF-8"}, {"LC_TIME", "sv_SE.UTF-8"}}).out, line_with_date("24-12-91"));
    // A locale that does not exist falls back to month first, as under "C".
    EXPECT_EQ(list_under({{"LC_ALL", "xx_NOWHERE.UTF-8"}}).out, line_with_date("12-24-91"));
}

}  // namespace
