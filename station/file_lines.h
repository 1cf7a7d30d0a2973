#pragma once
// What the readers of the station's files give back: every line read as its entry, or, for a line that cannot
// be read, its number, its text and why. A reader never stops on a line, so that a program that only shows
// these files shows all the rest of a file around a damaged line.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orbit/time.h"

namespace station {

struct UnreadableLine {
  int32_t number = 0; // counted from 1
  std::string text;   // the line without its line end
  std::string reason;
  bool operator==(const UnreadableLine&) const = default;
};

template <typename Entry> using LineReading = std::variant<Entry, UnreadableLine>;
// The lines of a file in file order; empty lines are left out.
template <typename Entry> using FileReading = std::vector<LineReading<Entry>>;

// A date and a time of day as a file writes them. Which clock they were read from (the station's local time or
// UTC) is said by each file's reader; the hour of a local time may read 24 (a clock text rounded up in the last
// half second of a day).
struct DateTimeFields {
  int32_t year = 0, month = 0, day = 0;
  int32_t hour = 0, minute = 0, second = 0;
  int32_t millisecond = 0;
  bool operator==(const DateTimeFields&) const = default;
};

// The instant of fields that hold a UTC date and time.
orbit::Instant utcInstant(const DateTimeFields& fields);
// The fields of an instant in UTC, to the nearest millisecond (so that no rounding shows as second 60).
DateTimeFields utcFields(orbit::Instant t);

// The fields of an instant on the station's clock: local time (TZ), to the second.
DateTimeFields localFields(std::time_t t);

// The lines of a text file: cut at each LF, a CR before it dropped; a last line without a line end counts too.
std::vector<std::string_view> textLines(std::string_view bytes);

// Reads each non-empty line with `readLine`, which gives the entry or the reason it cannot be read.
template <typename Entry, typename ReadLine>
FileReading<Entry> readFileLines(std::string_view bytes, ReadLine readLine) {
  FileReading<Entry> reading;
  const std::vector<std::string_view> lines = textLines(bytes);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) {
      continue;
    }
    std::variant<Entry, std::string> line = readLine(lines[i]);
    if (Entry* entry = std::get_if<Entry>(&line)) {
      reading.emplace_back(std::move(*entry));
    } else {
      reading.emplace_back(
          UnreadableLine{static_cast<int32_t>(i + 1), std::string(lines[i]), std::get<std::string>(std::move(line))});
    }
  }
  return reading;
}

// printf's text of the values, up to 255 characters.
template <typename... Values> std::string printed(const char* pattern, Values... values) {
  char buffer[256];
  const int n = std::snprintf(buffer, sizeof buffer, pattern, values...);
  return std::string(buffer, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// Pieces of fields shared by the readers.
namespace fields {
// Characters `from` (counted from 0) to `from + count - 1` of a line, as far as it reaches: never past its end.
constexpr std::string_view piece(std::string_view line, std::size_t from, std::size_t count = std::string_view::npos) {
  return from < line.size() ? line.substr(from, count) : std::string_view{};
}
// Exactly `text.size()` decimal digits, nothing else.
std::optional<int32_t> digits(std::string_view text);
// A decimal number as printf writes it, nothing else: station::decimalNumber without its "+" sign.
// (Whole numbers are station::wholeNumber.)
std::optional<double> decimalNumber(std::string_view text);
// "MM-DD-YYYY", the date of the station's clock.
std::optional<DateTimeFields> clockDate(std::string_view text);
// "HH:MM:SS" into the time of `date`.
std::optional<DateTimeFields> clockTime(std::string_view text, DateTimeFields date = {});
// "YYYY-MM-DD" and "HH:MM:SS", with `separator` between them.
std::optional<DateTimeFields> isoDateTime(std::string_view text, char separator);
} // namespace fields

} // namespace station
