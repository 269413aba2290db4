// SPDX-License-Identifier: MIT
// Calendar dates in English, independent of the process locale, in a time zone the caller may
// replace: the system's local zone unless a TimeZoneOverride is alive.
//
//   std::string shown = plat::text::formatLongDate(stat.st_mtime);   // "Sunday, December 13, 2026"
//
//   plat::text::FixedTimeZone berlin(3600);                         // in a test
//   plat::text::TimeZoneOverride use(&berlin);
#pragma once

#include <cstdint>
#include <string>

namespace plat::text {

// A time zone: how far its clocks stand from UTC at an instant.
class TimeZone {
public:
    virtual ~TimeZone() = default;
    // Seconds east of UTC in force at `utcSeconds` (seconds since 1970-01-01 00:00 UTC).
    virtual std::int32_t offsetAt(std::int64_t utcSeconds) const = 0;
};

// The system's local zone (TZ and the zone files), with its daylight saving rules.
class SystemTimeZone : public TimeZone {
public:
    std::int32_t offsetAt(std::int64_t utcSeconds) const override;
};

// A zone whose offset never changes.
class FixedTimeZone : public TimeZone {
public:
    explicit FixedTimeZone(std::int32_t secondsEast)
        : m_offset(secondsEast)
    {}
    std::int32_t offsetAt(std::int64_t) const override { return m_offset; }

private:
    std::int32_t m_offset;
};

// The zone in use: the system's unless a TimeZoneOverride is alive.
const TimeZone& timeZone();

// Puts `replacement` (not owned) in use for the life of the object; overrides nest.
class TimeZoneOverride {
public:
    explicit TimeZoneOverride(const TimeZone* replacement);
    ~TimeZoneOverride();
    TimeZoneOverride(const TimeZoneOverride&) = delete;
    TimeZoneOverride& operator=(const TimeZoneOverride&) = delete;

private:
    const TimeZone* m_previous;
};

// The day of `utcSeconds` in `zone` as "%A, %B %d, %Y" reads in English: full weekday name,
// full month name, two-digit day and the year ("Friday, March 05, 2027"). Years before 1 or
// after 9999 are written with as many digits as they need (a sign for negatives).
std::string formatLongDate(std::int64_t utcSeconds, const TimeZone& zone = timeZone());

} // namespace plat::text
