// SPDX-License-Identifier: MIT
#include "platform/text/dates.h"

#include <ctime>

namespace plat::text {

namespace {

// Turns UTC seconds into an English date such as "Thursday, January 01, 1970": the zone's offset
// is added first, then whole local days give both the civil date and the weekday. The zone in
// force is a shared pointer, null meaning the system's. Overrides nest and must end in reverse
// order, since each puts back the pointer it found.
const TimeZone* g_zone = nullptr;

const char* const kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

// Floor division, for days before 1970.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    // Division truncates toward zero, so an inexact quotient of mixed signs is lowered by one: -1
    // / 86400 gives 0, then -1.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct CivilDate {
    std::int64_t year;
    int month; // 1..12
    int day;   // 1..31
};

// The proleptic Gregorian date of day `days` after 1970-01-01 (Howard Hinnant's algorithm).
CivilDate civilFromDays(std::int64_t days)
{
    // Count from 0000-03-01, so a leap day comes last in its year.
    days += 719468;
    const std::int64_t era = floorDiv(days, 146097);
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year: day 0 gives year 1969 and mp 10, hence
    // month 1 of 1970.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

} // namespace

std::int32_t SystemTimeZone::offsetAt(std::int64_t utcSeconds) const
{
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm local{};
    // A time that cannot be converted counts as UTC.
    if (!localtime_r(&t, &local))
        return 0;
    return static_cast<std::int32_t>(local.tm_gmtoff);
}

const TimeZone& timeZone()
{
    static const SystemTimeZone system;
    return g_zone ? *g_zone : system;
}

TimeZoneOverride::TimeZoneOverride(const TimeZone* replacement)
    : m_previous(g_zone)
{
    g_zone = replacement;
}

TimeZoneOverride::~TimeZoneOverride()
{
    g_zone = m_previous;
}

std::string formatLongDate(std::int64_t utcSeconds, const TimeZone& zone)
{
    const std::int64_t local = utcSeconds + zone.offsetAt(utcSeconds);
    const std::int64_t days = floorDiv(local, 86400);
    const CivilDate date = civilFromDays(days);
    // 1970-01-01 was a Thursday.
    const int weekday = int(((days % 7) + 7 + 4) % 7);
    std::string out = kWeekdays[weekday];
    out += ", ";
    out += kMonths[date.month - 1];
    out += ' ';
    out += char('0' + date.day / 10);
    out += char('0' + date.day % 10);
    out += ", ";
    std::string year = std::to_string(date.year < 0 ? -date.year : date.year);
    // Pad before the sign goes on, so year -5 reads -0005.
    if (year.size() < 4)
        year.insert(0, 4 - year.size(), '0');
    if (date.year < 0)
        year.insert(0, 1, '-');
    out += year;
    return out;
}

} // namespace plat::text
