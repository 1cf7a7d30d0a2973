/*
 * Converts between instants, calendar dates and Julian dates, and derives the sidereal angle.
 * Dates go through whole days since 1970: daysFromCivil feeds both constructors of instants, and
 * calendarTime undoes it. The sidereal angle takes its day and fraction from julianDate. Nothing
 * checks ranges, so callers pass valid dates.
 */
#include "orbit/time.h"

#include <numbers>

namespace orbit {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), by counting whole 400-year eras.
constexpr long long daysFromCivil(long long year, unsigned month, unsigned day) {
  // Years run from March, which puts the leap day last; January and February count in the previous
  // year.
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970-01-01 the year is 1969, era 4, day of era 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

} // namespace

JulianDate julianDate(Instant t) {
  // Floor, not truncation, keeps the fraction in [0, 1) before 1970: -43200 s gives day -1 and
  // fraction 0.5.
  const double days = std::floor(t.unixSeconds / secondsPerDay);
  return JulianDate{unixEpochJulianDate + days, (t.unixSeconds - days * secondsPerDay) / secondsPerDay};
}

Instant instantFromCalendar(int year, int month, int day, int hour, int minute, double second) {
  const long long days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return Instant{static_cast<double>(days) * secondsPerDay + hour * 3600.0 + minute * 60.0 + second};
}

Instant instantFromYearDay(int year, double dayOfYear) {
  const long long days = daysFromCivil(year, 1, 1);
  return Instant{static_cast<double>(days) * secondsPerDay + (dayOfYear - 1.0) * secondsPerDay};
}

CalendarTime calendarTime(Instant t) {
  // Civil date from a day count: the inverse of daysFromCivil.
  const double wholeDays = std::floor(t.unixSeconds / secondsPerDay);
  const double secondOfDay = t.unixSeconds - wholeDays * secondsPerDay;
  const long long z = static_cast<long long>(wholeDays) + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
  // The corrections remove leap days before dividing. On the era's last day, 146096, they give
  // 145999 / 365 = 399; without the final term it would be 400.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  CalendarTime c;
  c.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = static_cast<int>(static_cast<long long>(yearOfEra) + era * 400 + (c.month <= 2));
  c.hour = static_cast<int>(secondOfDay / 3600.0);
  c.minute = static_cast<int>((secondOfDay - c.hour * 3600.0) / 60.0);
  c.second = secondOfDay - c.hour * 3600.0 - c.minute * 60.0;
  return c;
}

double greenwichSiderealAngle(Instant t) {
  // Seconds of sidereal time as a polynomial in Julian centuries of UT1 from J2000 (Aoki et al. 1982).
  const JulianDate jd = julianDate(t);
  // Subtracting the large day numbers first keeps the fraction's precision.
  const double centuries = ((jd.day - 2451545.0) + jd.fraction) / 36525.0;
  double seconds = -6.2e-6 * centuries * centuries * centuries + 0.093104 * centuries * centuries +
                   (876600.0 * 3600.0 + 8640184.812866) * centuries + 67310.54841;
  constexpr double twoPi = 2.0 * std::numbers::pi;
  double angle = std::fmod(seconds * std::numbers::pi / 43200.0, twoPi);
  // fmod keeps the dividend's sign, so earlier instants can give a negative angle.
  if (angle < 0.0)
    angle += twoPi;
  return angle;
}

} // namespace orbit
