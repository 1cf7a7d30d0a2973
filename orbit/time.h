#pragma once
// Instants of time. An instant is a count of seconds of UTC since 1970-01-01 00:00 (as the system clock counts,
// leap seconds not counted); a double holds it to well under a microsecond for centuries around now.

#include <cmath>

namespace orbit {

inline constexpr double secondsPerDay = 86400.0;
// The Julian date of 1970-01-01 00:00 UTC.
inline constexpr double unixEpochJulianDate = 2440587.5;

struct Instant {
  double unixSeconds = 0.0;

  friend constexpr bool operator==(Instant, Instant) = default;
  friend constexpr auto operator<=>(Instant, Instant) = default;
};

constexpr Instant operator+(Instant t, double seconds) {
  return Instant{t.unixSeconds + seconds};
}
constexpr Instant operator-(Instant t, double seconds) {
  return Instant{t.unixSeconds - seconds};
}
constexpr double operator-(Instant a, Instant b) {
  return a.unixSeconds - b.unixSeconds;
}

// A Julian date held as its whole part (ending in .5) and the fraction of the day since, for full precision.
struct JulianDate {
  double day = 0.0;
  double fraction = 0.0;
  double value() const { return day + fraction; }
};

JulianDate julianDate(Instant t);
// The instant of a UTC calendar date and time (proleptic Gregorian calendar); second may hold a fraction.
Instant instantFromCalendar(int year, int month, int day, int hour, int minute, double second);
// The instant of an element-set epoch: a four-digit year and the day of that year, 1.0 being January 1, 00:00.
Instant instantFromYearDay(int year, double dayOfYear);

struct CalendarTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0.0;
};
// The UTC calendar date and time of an instant.
CalendarTime calendarTime(Instant t);

// Greenwich mean sidereal angle (IAU 1982 model), radians in [0, 2 pi), with UT1 taken as UTC.
double greenwichSiderealAngle(Instant t);

} // namespace orbit
