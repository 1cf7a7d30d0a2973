/*
 * Turns a log entry into its line of text and back. The reader finds the date and time at fixed
 * columns, 0 to 9 and 12 to 19, and splits the text from column 22 into satellite and reason; a
 * line that breaks this layout gives a message instead of an entry.
 */
#include "station/station_log.h"

namespace station {

namespace {

std::variant<StationLogEntry, std::string> stationLogEntry(std::string_view line) {
  const std::optional<DateTimeFields> date = fields::clockDate(fields::piece(line, 0, 10));
  const std::optional<DateTimeFields> when =
      date && fields::piece(line, 10, 2) == "  " ? fields::clockTime(fields::piece(line, 12, 8), *date) : std::nullopt;
  if (!when || fields::piece(line, 20, 2) != "  ") {
    return "no date and time at the start of the line";
  }
  StationLogEntry entry;
  entry.when = *when;
  const std::string_view rest = fields::piece(line, 22);
  // The first pair of blanks ends the satellite, so the reason may hold more of them. An empty
  // satellite puts the pair at 0.
  const std::size_t split = rest.find("  ");
  if (split == std::string_view::npos) {
    return "no reason after the satellite";
  }
  entry.satellite = std::string(fields::piece(rest, 0, split));
  entry.reason = std::string(fields::piece(rest, split + 2));
  return entry;
}

} // namespace

std::string stationLogLine(const StationLogEntry& e) {
  return printed("%02d-%02d-%04d  %02d:%02d:%02d  ", e.when.month, e.when.day, e.when.year, e.when.hour, e.when.minute,
                 e.when.second) +
         e.satellite + "  " + e.reason;
}

FileReading<StationLogEntry> readStationLog(std::string_view bytes) {
  return readFileLines<StationLogEntry>(bytes, stationLogEntry);
}

} // namespace station
