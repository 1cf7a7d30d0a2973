/*
 * Converts between instants and calendar fields, cuts file bytes into lines, and parses the
 * fixed-width dates and times in them. The parsers build on one another: isoDateTime passes its
 * second half to clockTime, and all of them get their numbers from digits. A text of the wrong
 * shape or range gives nullopt rather than an exception, which lets a reader report the line and
 * go on.
 */
#include "station/file_lines.h"

#include <cmath>

#include "station/value_text.h"

namespace station {

orbit::Instant utcInstant(const DateTimeFields& f) {
  return orbit::instantFromCalendar(f.year, f.month, f.day, f.hour, f.minute, f.second + f.millisecond / 1000.0);
}

DateTimeFields utcFields(orbit::Instant t) {
  // Rounding comes before the split into fields, so a carry runs through all of them:
  // 23:59:59.9996 becomes 00:00:00.000 of the next day.
  const long long ms = std::llround(t.unixSeconds * 1000.0);
  // Division truncates towards zero, so negative times are shifted first to round down. For ms =
  // -1 this gives day -1 and ofDay 86399999, which is 23:59:59.999 of the day before the epoch.
  const long long days = (ms >= 0 ? ms : ms - 86'399'999) / 86'400'000;
  const long long ofDay = ms - days * 86'400'000;
  const orbit::CalendarTime date = orbit::calendarTime(orbit::Instant{static_cast<double>(days) * 86400.0});
  return DateTimeFields{date.year,
                        date.month,
                        date.day,
                        static_cast<int32_t>(ofDay / 3'600'000),
                        static_cast<int32_t>(ofDay / 60'000 % 60),
                        static_cast<int32_t>(ofDay / 1000 % 60),
                        static_cast<int32_t>(ofDay % 1000)};
}

DateTimeFields localFields(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  // std::tm counts years from 1900 and months from 0.
  return DateTimeFields{
      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
}

// The views point into `bytes`, which must outlive them. Empty lines are kept, because
// readFileLines takes its line numbers from the positions here.
std::vector<std::string_view> textLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    // Without a further LF the rest is the last line and everything is removed, which ends the
    // loop. A text ending in LF gives no extra empty line.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
  }
  return lines;
}

namespace fields {

std::optional<int32_t> digits(std::string_view text) {
  int32_t value = 0;
  // Nine digits at most: 999999999 fits an int32_t, while ten digits could overflow it.
  if (text.empty() || text.size() > 9) {
    return std::nullopt;
  }
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<double> decimalNumber(std::string_view text) {
  if (text.starts_with('+')) {
    return std::nullopt;
  }
  return station::decimalNumber(text);
}

namespace {

bool plausibleDate(const DateTimeFields& f) {
  // Only the ranges are checked; the day is not compared with the length of the month.
  return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= 31;
}

} // namespace

std::optional<DateTimeFields> clockDate(std::string_view text) {
  // The length is tested first, which makes the fixed positions below valid.
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') {
    return std::nullopt;
  }
  const auto month = digits(text.substr(0, 2));
  const auto day = digits(text.substr(3, 2));
  const auto year = digits(text.substr(6, 4));
  if (!month || !day || !year) {
    return std::nullopt;
  }
  DateTimeFields date;
  date.year = *year;
  date.month = *month;
  date.day = *day;
  return plausibleDate(date) ? std::optional(date) : std::nullopt;
}

std::optional<DateTimeFields> clockTime(std::string_view text, DateTimeFields date) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') {
    return std::nullopt;
  }
  const auto hour = digits(text.substr(0, 2));
  const auto minute = digits(text.substr(3, 2));
  const auto second = digits(text.substr(6, 2));
  // 24:00:00 is the last half second of a day, rounded up.
  if (!hour || !minute || !second || *hour > 24 || *minute > 59 || *second > 59 ||
      (*hour == 24 && (*minute != 0 || *second != 0))) {
    return std::nullopt;
  }
  // Only the time is replaced; the date and the millisecond stay as the caller gave them.
  date.hour = *hour;
  date.minute = *minute;
  date.second = *second;
  return date;
}

std::optional<DateTimeFields> isoDateTime(std::string_view text, char separator) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != separator) {
    return std::nullopt;
  }
  const auto year = digits(text.substr(0, 4));
  const auto month = digits(text.substr(5, 2));
  const auto day = digits(text.substr(8, 2));
  if (!year || !month || !day) {
    return std::nullopt;
  }
  DateTimeFields date;
  date.year = *year;
  date.month = *month;
  date.day = *day;
  const std::optional<DateTimeFields> time = clockTime(text.substr(11), date);
  // clockTime lets 24:00:00 through for clock texts, so hour 24 is refused here.
  return plausibleDate(date) && time && time->hour < 24 ? time : std::nullopt;
}

} // namespace fields

} // namespace station
