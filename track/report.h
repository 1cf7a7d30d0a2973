#pragma once
// The tracker's texts: times, the dry run's description of a pass, the log line of a pass and the CSV trace.

#include "orbit/passes.h"
#include "track/planning.h"

#include <optional>
#include <string>
#include <string_view>

namespace tracker {

// "2026-12-21 10:01:00 UTC", to the nearest second.
std::string utcText(orbit::Instant t);

// The pass and the azimuth path chosen for it, a few lines for --dry-run.
std::string passDescription(const std::string& satellite, int32_t catalogNumber, const orbit::Pass& pass,
                            const AzimuthPath& path, const RotatorLimits& limits, std::string_view limitsFrom);

// The pre-position for --dry-run: when the turn to the AOS point begins, and how long the turn takes from where
// the rotator stands (turnSeconds below 0: not known).
std::string prePositionDescription(orbit::Instant from, Pointing aosPoint, double turnSeconds, double speedDegS);

struct PassRecord {
  std::string satellite;
  orbit::Pass pass;
  int positionsSent = 0;
  int frequenciesSent = 0;
  int faults = 0;
  std::string firstFault; // the first fault's message, when there was one
  std::string ending;     // why it ended before LOS, when it did
};
// One line of TRACK.LOG (without its line end).
std::string logLine(const PassRecord& record);

// The trace's first line, and one row of it: time, azimuth, elevation, range, range rate, both frequencies (empty
// when the link is not set), the rotator's position of the cycle and what was sent.
std::string traceHeader();
struct TraceRow {
  orbit::Instant t;
  double azimuthDeg = 0.0, elevationDeg = 0.0, rangeKm = 0.0, rangeRateKmS = 0.0;
  std::optional<double> downlinkHz, uplinkHz;
  Pointing rotator;
  bool positionSent = false, frequencySent = false;
};
std::string traceLine(const TraceRow& row);

} // namespace tracker
