#include "track/report.h"

#include <cmath>
#include <cstdio>

namespace tracker {

namespace {

std::string format(const char* pattern, auto... values) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, pattern, values...);
  return buffer;
}

// The date and time of an instant counted in whole milliseconds, so that no rounding shows as second 60.
struct Stamp {
  int year, month, day, hour, minute, second, millisecond;
};
Stamp stamp(orbit::Instant t) {
  const long long ms = std::llround(t.unixSeconds * 1000.0);
  const long long days = (ms >= 0 ? ms : ms - 86'399'999) / 86'400'000;
  const long long ofDay = ms - days * 86'400'000;
  const orbit::CalendarTime date = orbit::calendarTime(orbit::Instant{static_cast<double>(days) * 86400.0});
  return Stamp{date.year,
               date.month,
               date.day,
               static_cast<int>(ofDay / 3'600'000),
               static_cast<int>(ofDay / 60'000 % 60),
               static_cast<int>(ofDay / 1000 % 60),
               static_cast<int>(ofDay % 1000)};
}

} // namespace

std::string utcText(orbit::Instant t) {
  const Stamp s = stamp(orbit::Instant{std::round(t.unixSeconds)});
  return format("%04d-%02d-%02d %02d:%02d:%02d UTC", s.year, s.month, s.day, s.hour, s.minute, s.second);
}

std::string passDescription(const std::string& satellite, int32_t catalogNumber, const orbit::Pass& pass,
                            const AzimuthPath& path, const RotatorLimits& limits, std::string_view limitsFrom) {
  std::string text = format("%s (catalogue number %d)\n", satellite.c_str(), static_cast<int>(catalogNumber));
  text += "AOS      " + utcText(pass.aos) + format("  azimuth %5.1f\n", pass.aosAzimuthDeg);
  text += "highest  " + utcText(pass.culmination) + format("  elevation %4.1f\n", pass.maxElevationDeg);
  text += "LOS      " + utcText(pass.los) + format("  azimuth %5.1f\n", pass.losAzimuthDeg);
  text += format("rotator  azimuth %.1f to %.1f (within %.1f..%.1f), limits %g..%g azimuth, %g..%g elevation (",
                 path.startAzimuth, path.endAzimuth, path.lowestAzimuth, path.highestAzimuth, limits.minAzimuth,
                 limits.maxAzimuth, limits.minElevation, limits.maxElevation) +
          std::string(limitsFrom) + ")\n";
  text += path.flipped ? "path     flipped: elevation 180 - el, azimuth + 180\n" : "path     not flipped\n";
  for (const EndStopWait& w : path.waits)
    text += "waits    " + utcText(w.from) + " to " + utcText(w.to) +
            format(" at the end stop, azimuth %.1f", w.azimuth) + " (the pass beyond the rotator's limits)\n";
  if (path.waits.empty())
    text += "waits    none: the pass fits the rotator's limits\n";
  return text;
}

std::string prePositionDescription(orbit::Instant from, Pointing aosPoint, double turnSeconds, double speedDegS) {
  std::string text = "turns    from " + utcText(from) +
                     format(" to the AOS point, azimuth %.1f elevation %.1f", aosPoint.azimuth, aosPoint.elevation);
  if (turnSeconds >= 0.0)
    text += format(" (%.0f s at %g deg/s)", turnSeconds, speedDegS);
  return text + "\n";
}

std::string logLine(const PassRecord& r) {
  std::string line = r.satellite + " AOS " + utcText(r.pass.aos) + " LOS " + utcText(r.pass.los) +
                     format(" highest %.1f positions %d frequencies %d faults %d", r.pass.maxElevationDeg,
                            r.positionsSent, r.frequenciesSent, r.faults);
  if (!r.firstFault.empty())
    line += " (first: " + r.firstFault + ")";
  if (!r.ending.empty())
    line += "; " + r.ending;
  return line;
}

std::string traceHeader() {
  return "time,azimuth,elevation,range_km,range_rate_km_s,downlink_hz,uplink_hz,rotator_azimuth,rotator_elevation,"
         "position_sent,frequency_sent";
}

std::string traceLine(const TraceRow& row) {
  const Stamp s = stamp(row.t);
  auto frequency = [](const std::optional<double>& hz) { return hz ? format("%.0f", *hz) : std::string(); };
  return format("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ,%.4f,%.4f,%.3f,%.6f,", s.year, s.month, s.day, s.hour, s.minute,
                s.second, s.millisecond, row.azimuthDeg, row.elevationDeg, row.rangeKm, row.rangeRateKmS) +
         frequency(row.downlinkHz) + "," + frequency(row.uplinkHz) +
         format(",%.4f,%.4f,%d,%d", row.rotator.azimuth, row.rotator.elevation, row.positionSent ? 1 : 0,
                row.frequencySent ? 1 : 0);
}

} // namespace tracker
