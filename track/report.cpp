/*
 * Turns a planned pass into the plain text of a dry run. The functions only format what they are
 * given: they move nothing and keep no state between calls. Both descriptions build one string
 * line by line and return it with its final newline, so the caller can print them one after the
 * other.
 */
#include "track/report.h"

#include <cmath>
#include <ctime>

namespace tracker {

using station::printed;

std::string localAndUtcText(orbit::Instant t) {
  // Rounded to the nearest second, so 59.6 s shows as the next full minute, where a plain cast
  // would cut it to 59.
  const std::time_t seconds = static_cast<std::time_t>(std::llround(t.unixSeconds));
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &local);
  return std::string(text) + " (" + utcText(t) + ")";
}

std::string passDescription(const std::string& satellite, int32_t catalogNumber, const orbit::Pass& pass,
                            const AzimuthPath& path, const RotatorLimits& limits, std::string_view limitsFrom) {
  std::string text = printed("%s (catalogue number %d)\n", satellite.c_str(), static_cast<int>(catalogNumber));
  text += "AOS      " + localAndUtcText(pass.aos) + printed("  azimuth %5.1f\n", pass.aosAzimuthDeg);
  text += "highest  " + localAndUtcText(pass.culmination) + printed("  elevation %4.1f\n", pass.maxElevationDeg);
  text += "LOS      " + localAndUtcText(pass.los) + printed("  azimuth %5.1f\n", pass.losAzimuthDeg);
  // The %g form drops trailing zeros, giving 0..450 rather than 0.0..450.0. limitsFrom is appended
  // as a string because a string_view need not end in the null character that %s relies on.
  text += printed("rotator  azimuth %.1f to %.1f (within %.1f..%.1f), limits %g..%g azimuth, %g..%g elevation (",
                  path.startAzimuth, path.endAzimuth, path.lowestAzimuth, path.highestAzimuth, limits.minAzimuth,
                  limits.maxAzimuth, limits.minElevation, limits.maxElevation) +
          std::string(limitsFrom) + ")\n";
  text += path.flipped ? "path     flipped: elevation 180 - el, azimuth + 180\n" : "path     not flipped\n";
  for (const EndStopWait& w : path.waits)
    text += "waits    " + utcText(w.from) + " to " + utcText(w.to) +
            printed(" at the end stop, azimuth %.1f", w.azimuth) + " (the pass beyond the rotator's limits)\n";
  if (path.waits.empty())
    text += "waits    none: the pass fits the rotator's limits\n";
  return text;
}

std::string prePositionDescription(orbit::Instant from, Pointing aosPoint, double turnSeconds, double speedDegS) {
  std::string text = "turns    from " + utcText(from) +
                     printed(" to the AOS point, azimuth %.1f elevation %.1f", aosPoint.azimuth, aosPoint.elevation);
  if (turnSeconds >= 0.0)
    text += printed(" (%.0f s at %g deg/s)", turnSeconds, speedDegS);
  return text + "\n";
}

} // namespace tracker
