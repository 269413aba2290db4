// SPDX-License-Identifier: MIT
#include "platform/text/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using namespace plat::text;

namespace {

// The process's TZ for the life of the object; the old value comes back after.
class TzScope {
public:
    explicit TzScope(const char* tz)
    {
        // Copied into a string before setenv runs, because setenv may change or free the storage
        // that getenv's pointer refers to.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~TzScope()
    {
        // An m_old without a value means TZ was unset, which is not the same as TZ set to an empty
        // string, so the variable is removed again. The tzset call after either branch makes the C
        // library take up the change.
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

} // namespace

TEST(Dates, LongDateInAFixedZone)
{
    // Offsets are seconds east of UTC. 1797206400 is midnight at the start of December 14, 2026,
    // so -5 hours gives 19:00 on the 13th; the row 600 seconds earlier is 23:50 on the 13th, and
    // +3600 gives 00:50 on the 14th.
    struct Case {
        const char* name;
        std::int64_t utc;
        std::int32_t offset;
        const char* text;
    } cases[] = {
        {"epoch", 0, 0, "Thursday, January 01, 1970"},
        {"before the epoch", -1, 0, "Wednesday, December 31, 1969"},
        {"east moves to the next day", 1797205800, 3600, "Monday, December 14, 2026"},
        {"west stays on the day before", 1797206400, -5 * 3600, "Sunday, December 13, 2026"},
        {"leap day", 1709208000, 0, "Thursday, February 29, 2024"},
        {"century leap year", 951825600, 0, "Tuesday, February 29, 2000"},
        {"one-digit day is padded", 1804248000, 0, "Friday, March 05, 2027"},
        {"far past", -62135596800, 0, "Monday, January 01, 0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatLongDate(c.utc, FixedTimeZone(c.offset)), c.text);
    }
}

TEST(Dates, TheZoneInUseIsTheSystemsUnlessOverridden)
{
    // POSIX counts hours west as positive, so EST5 corresponds to an offsetAt of -5 hours.
    TzScope tz("EST5EDT,M3.2.0,M11.1.0");
    // 2026-07-01 03:30 UTC: still June 30 in New York's summer time (UTC-4).
    const std::int64_t summer = 1782876600;
    EXPECT_EQ(SystemTimeZone().offsetAt(summer), -4 * 3600);
    EXPECT_EQ(SystemTimeZone().offsetAt(1767225600), -5 * 3600); // 2026-01-01, winter
    EXPECT_EQ(formatLongDate(summer), "Tuesday, June 30, 2026");

    // Declared outside the block so that both zones outlive the overrides that point to them.
    FixedTimeZone utc(0);
    FixedTimeZone tokyo(9 * 3600);
    {
        TimeZoneOverride useUtc(&utc);
        EXPECT_EQ(formatLongDate(summer), "Wednesday, July 01, 2026");
        {
            TimeZoneOverride useTokyo(&tokyo);
            EXPECT_EQ(&timeZone(), &tokyo);
        }
        EXPECT_EQ(&timeZone(), &utc);
    }
    EXPECT_EQ(formatLongDate(summer), "Tuesday, June 30, 2026");
}
