/*
 * Writes the tracker's rows as CSV text and reads them back. On reading, traceRow turns one line
 * into a row or into the reason it was refused, and readTrace then removes the header, which comes
 * back as an unreadable line. The column order is held by the header text, the format in traceLine
 * and the indexes in traceRow, so these must change together.
 */
#include "station/trace_file.h"

#include <array>

namespace station {

namespace {

constexpr std::size_t columnCount = 11;

std::variant<TraceRow, std::string> traceRow(std::string_view line) {
  std::array<std::string_view, columnCount> column;
  std::size_t count = 0;
  // Ends with count equal to the number of commas, one less than the number of columns. Columns
  // past the eleventh are counted but not stored, so a line that is too long is refused without
  // writing outside the array.
  for (std::string_view rest = line;; ++count) {
    const std::size_t comma = rest.find(',');
    if (count < columnCount) {
      column[count] = rest.substr(0, comma);
    }
    if (comma == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(comma + 1);
  }
  if (count + 1 != columnCount) {
    return "not 11 columns";
  }
  const std::string_view time = column[0];
  // The size is tested first, which keeps the indexes 19 and 23 inside the text.
  const std::optional<DateTimeFields> stamp = time.size() == 24 && time[19] == '.' && time[23] == 'Z'
                                                  ? fields::isoDateTime(time.substr(0, 19), 'T')
                                                  : std::nullopt;
  const std::optional<int32_t> millisecond = fields::digits(fields::piece(time, 20, 3));
  if (!stamp || !millisecond) {
    return "no time in the first column";
  }
  DateTimeFields when = *stamp;
  when.millisecond = *millisecond;
  TraceRow row;
  row.t = utcInstant(when);
  std::array<double*, 6> numbers = {&row.azimuthDeg,   &row.elevationDeg,      &row.rangeKm,
                                    &row.rangeRateKmS, &row.rotatorAzimuthDeg, &row.rotatorElevationDeg};
  // Runs parallel to numbers. Columns 5 and 6 are left out because a frequency may be empty.
  // Messages count columns from 1, so a bad range at index 3 is reported as column 4.
  constexpr std::array<std::size_t, 6> numberColumns = {1, 2, 3, 4, 7, 8};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::optional<double> value = fields::decimalNumber(column[numberColumns[i]]);
    if (!value) {
      return "column " + std::to_string(numberColumns[i] + 1) + " holds no number";
    }
    *numbers[i] = *value;
  }
  for (const auto& [index, hz] : {std::pair{5, &row.downlinkHz}, std::pair{6, &row.uplinkHz}}) {
    if (!column[index].empty()) {
      *hz = fields::decimalNumber(column[index]);
      if (!*hz) {
        return "column " + std::to_string(index + 1) + " holds no frequency";
      }
    }
  }
  for (const auto& [index, sent] : {std::pair{9, &row.positionSent}, std::pair{10, &row.frequencySent}}) {
    if (column[index] != "0" && column[index] != "1") {
      return "column " + std::to_string(index + 1) + " is neither 0 nor 1";
    }
    *sent = column[index] == "1";
  }
  return row;
}

} // namespace

std::string traceHeader() {
  return "time,azimuth,elevation,range_km,range_rate_km_s,downlink_hz,uplink_hz,rotator_azimuth,rotator_elevation,"
         "position_sent,frequency_sent";
}

std::string traceLine(const TraceRow& row) {
  const DateTimeFields s = utcFields(row.t);
  auto frequency = [](const std::optional<double>& hz) { return hz ? printed("%.0f", *hz) : std::string(); };
  return printed("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ,%.4f,%.4f,%.3f,%.6f,", s.year, s.month, s.day, s.hour, s.minute,
                 s.second, s.millisecond, row.azimuthDeg, row.elevationDeg, row.rangeKm, row.rangeRateKmS) +
         frequency(row.downlinkHz) + "," + frequency(row.uplinkHz) +
         printed(",%.4f,%.4f,%d,%d", row.rotatorAzimuthDeg, row.rotatorElevationDeg, row.positionSent ? 1 : 0,
                 row.frequencySent ? 1 : 0);
}

FileReading<TraceRow> readTrace(std::string_view bytes) {
  FileReading<TraceRow> reading = readFileLines<TraceRow>(bytes, traceRow);
  // The header is no row.
  if (!reading.empty()) {
    const auto* first = std::get_if<UnreadableLine>(&reading.front());
    if (first && first->number == 1 && first->text == traceHeader()) {
      reading.erase(reading.begin());
    }
  }
  return reading;
}

} // namespace station
