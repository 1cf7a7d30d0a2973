#pragma once
// The tracker's trace (track --trace FILE): a CSV file, LF at the end of each line, a header line and then one
// row per cycle: the time in UTC ("2026-12-21T10:01:00.250Z", to the millisecond), azimuth and elevation
// (degrees, 4 decimals), range (km, 3) and range rate (km/s, 6), the downlink and uplink frequencies (Hz, whole,
// empty when the link is not set), the rotator's position of the cycle (4 decimals) and whether a position and a
// frequency were sent (0 or 1).

#include <optional>
#include <string>
#include <string_view>

#include "orbit/time.h"
#include "station/file_lines.h"

namespace station {

struct TraceRow {
  orbit::Instant t;
  double azimuthDeg = 0.0, elevationDeg = 0.0, rangeKm = 0.0, rangeRateKmS = 0.0;
  std::optional<double> downlinkHz, uplinkHz;
  double rotatorAzimuthDeg = 0.0, rotatorElevationDeg = 0.0;
  bool positionSent = false, frequencySent = false;
  bool operator==(const TraceRow&) const = default;
};

// The first line, and one row (without their line ends).
std::string traceHeader();
std::string traceLine(const TraceRow& row);

// The rows as written, to the digits the file holds; the header line is passed over.
FileReading<TraceRow> readTrace(std::string_view bytes);

} // namespace station
