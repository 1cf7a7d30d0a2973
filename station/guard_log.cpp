/*
 * Writes one line of the guard's log and parses such lines back into entries. The two sides share
 * the label width and the texts before the retries and the outcome, and the reader finds the date
 * and times by fixed columns, so a change to the line's layout must be made in both. guardLogEntry
 * checks a line from left to right and returns the first reason it fails, which readFileLines
 * turns into an unreadable line.
 */
#include "station/guard_log.h"

#include <tuple>

#include "runtime/formatted_field.h"
#include "station/value_text.h"

namespace station {

namespace {

// Must equal the width of the label's picture in guardLogLine, two backslashes and the five blanks
// between them.
constexpr std::size_t labelWidth = 7;
constexpr std::string_view retriesText = " : Retries =";
constexpr std::string_view outcomeText = " : Status = ";

// The day after a date, by the calendar.
DateTimeFields nextDay(DateTimeFields date) {
  // Noon plus 86400 seconds is noon of the next day, well away from either midnight; 12-31-2026
  // gives 01-01-2027.
  const orbit::CalendarTime next =
      orbit::calendarTime(orbit::instantFromCalendar(date.year, date.month, date.day, 12, 0, 0) + 86400.0);
  date.year = next.year;
  date.month = next.month;
  date.day = next.day;
  return date;
}

std::variant<GuardLogEntry, std::string> guardLogEntry(std::string_view line) {
  // Label, blank, "MM-DD-YYYY  HH:MM:SS - HH:MM:SS": 39 characters before the retries.
  if (line.size() < labelWidth + 32 + retriesText.size() || line[labelWidth] != ' ') {
    return "not a line of the guard's log";
  }
  GuardLogEntry entry;
  entry.label = std::string(fields::piece(line, 0, labelWidth));
  // For a label of blanks alone npos + 1 wraps to 0, and the whole text is erased.
  entry.label.erase(entry.label.find_last_not_of(' ') + 1);
  const std::optional<DateTimeFields> date = fields::clockDate(fields::piece(line, 8, 10));
  const std::optional<DateTimeFields> start =
      date && fields::piece(line, 18, 2) == "  " ? fields::clockTime(fields::piece(line, 20, 8), *date) : std::nullopt;
  if (!start) {
    return "no start date and time in columns 9 to 28";
  }
  entry.start = *start;
  const std::optional<DateTimeFields> end =
      fields::piece(line, 28, 3) == " - " ? fields::clockTime(fields::piece(line, 31, 8), *date) : std::nullopt;
  if (!end) {
    return "no end time in columns 32 to 39";
  }
  // A start of 23:55:10 and an end of 00:04:30 put the end on the next day; equal times stay on
  // the same day.
  const bool pastMidnight =
      std::tie(end->hour, end->minute, end->second) < std::tie(start->hour, start->minute, start->second);
  entry.end = pastMidnight ? nextDay(*end) : *end;
  std::string_view rest = fields::piece(line, 39);
  const std::size_t outcomeAt = rest.find(outcomeText);
  if (!rest.starts_with(retriesText) || outcomeAt == std::string_view::npos) {
    return "no retries and status after the times";
  }
  // The subtraction cannot wrap: `rest` starts with retriesText, so the outcome's text is found
  // only after it.
  std::string_view retries = fields::piece(rest, retriesText.size(), outcomeAt - retriesText.size());
  retries.remove_prefix(std::min(retries.find_first_not_of(' '), retries.size()));
  if (retries.starts_with('%')) { // a count wider than its field
    // A count of 1000 overflows "###" and stands in the line as "%1000".
    retries.remove_prefix(1);
  }
  const std::optional<int32_t> count = wholeNumber(retries);
  if (!count) {
    return "the retries are no whole number";
  }
  entry.retries = *count;
  entry.outcome = std::string(fields::piece(rest, outcomeAt + outcomeText.size()));
  return entry;
}

} // namespace

std::string guardLogLine(std::string_view label, std::string_view startStamp, std::string_view endTime, float retries,
                         std::string_view outcome) {
  // The reader's columns hold only if `startStamp` has 20 characters and `endTime` 8; neither is
  // checked here.
  std::string line = formatText("\\     \\ ", label);
  line += startStamp;
  line += " - ";
  line += endTime;
  line += retriesText;
  line += formatNumber("###", static_cast<double>(retries));
  line += outcomeText;
  line += outcome;
  return line;
}

FileReading<GuardLogEntry> readGuardLog(std::string_view bytes) {
  return readFileLines<GuardLogEntry>(bytes, guardLogEntry);
}

} // namespace station
