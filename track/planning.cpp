#include "track/planning.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tracker {

namespace {

// An angle in [0, 360).
double wrap360(double a) {
  a = std::fmod(a, 360.0);
  return a < 0.0 ? a + 360.0 : a;
}

// An angle difference in (-180, 180].
double wrap180(double d) {
  d = wrap360(d);
  return d > 180.0 ? d - 360.0 : d;
}

// Degrees of slack for limits that a path touches exactly (a 0..360 rotator and a pass starting at north).
constexpr double slack = 1e-6;

bool tiltsOverTheTop(const RotatorLimits& limits) {
  return limits.maxElevation >= 180.0 - slack;
}

// The path of the pass as given (flipped or not): the turn that fits, or the one swinging the fewest times.
AzimuthPath candidatePath(std::span<const TrackPoint> track, const RotatorLimits& limits, bool flipped,
                          double currentAzimuth) {
  AzimuthPath result;
  result.flipped = flipped;
  // The directions unwrapped into one continuous azimuth.
  std::vector<double> unwrapped;
  unwrapped.reserve(track.size());
  for (const TrackPoint& p : track) {
    const double a = wrap360(p.azimuthDeg + (flipped ? 180.0 : 0.0));
    unwrapped.push_back(unwrapped.empty() ? a : unwrapped.back() + wrap180(a - unwrapped.back()));
  }
  const auto [lo, hi] = std::minmax_element(unwrapped.begin(), unwrapped.end());
  const double low = *lo, high = *hi;
  const int firstTurn = static_cast<int>(std::ceil((limits.minAzimuth - slack - low) / 360.0));
  const int lastTurn = static_cast<int>(std::floor((limits.maxAzimuth + slack - high) / 360.0));
  if (firstTurn <= lastTurn) {
    int best = firstTurn;
    for (int k = firstTurn + 1; k <= lastTurn; ++k) {
      if (std::abs(unwrapped.front() + 360.0 * k - currentAzimuth) <
          std::abs(unwrapped.front() + 360.0 * best - currentAzimuth))
        best = k;
    }
    result.startAzimuth = unwrapped.front() + 360.0 * best;
    result.endAzimuth = unwrapped.back() + 360.0 * best;
    result.lowestAzimuth = low + 360.0 * best;
    result.highestAzimuth = high + 360.0 * best;
    return result;
  }
  // It does not fit: follow it turn by turn as the tracker will, counting the swings.
  double previous = pointOnPath(track.front().azimuthDeg, 0.0, flipped, currentAzimuth, limits).azimuth;
  result.startAzimuth = result.lowestAzimuth = result.highestAzimuth = previous;
  for (const TrackPoint& p : track) {
    const double next = pointOnPath(p.azimuthDeg, p.elevationDeg, flipped, previous, limits).azimuth;
    if (std::abs(next - previous) > 180.0 && result.swings++ == 0)
      result.firstSwing = p.t;
    result.lowestAzimuth = std::min(result.lowestAzimuth, next);
    result.highestAzimuth = std::max(result.highestAzimuth, next);
    previous = next;
  }
  result.endAzimuth = previous;
  return result;
}

} // namespace

Pointing pointOnPath(double azimuthDeg, double elevationDeg, bool flipped, double previousAzimuth,
                     const RotatorLimits& limits) {
  const double a = wrap360(azimuthDeg + (flipped ? 180.0 : 0.0));
  const double e = flipped ? 180.0 - std::max(elevationDeg, 0.0) : std::max(elevationDeg, 0.0);
  // The turn of `a` nearest the previous azimuth, then the nearest turn within the limits.
  double azimuth = previousAzimuth + wrap180(a - previousAzimuth);
  while (azimuth > limits.maxAzimuth + slack && azimuth - 360.0 >= limits.minAzimuth - slack)
    azimuth -= 360.0;
  while (azimuth < limits.minAzimuth - slack && azimuth + 360.0 <= limits.maxAzimuth + slack)
    azimuth += 360.0;
  // A rotator of less than a full turn cannot reach every azimuth: the nearer end stop.
  azimuth = std::clamp(azimuth, limits.minAzimuth, std::max(limits.minAzimuth, limits.maxAzimuth));
  const double elevation = std::clamp(e, limits.minElevation, std::max(limits.minElevation, limits.maxElevation));
  return Pointing{azimuth, elevation};
}

AzimuthPath planAzimuthPath(std::span<const TrackPoint> track, const RotatorLimits& limits, bool flipAllowed,
                            double currentAzimuth) {
  if (track.empty())
    return AzimuthPath{};
  const AzimuthPath plain = candidatePath(track, limits, false, currentAzimuth);
  if (plain.swings == 0 || !flipAllowed || !tiltsOverTheTop(limits))
    return plain;
  const AzimuthPath flipped = candidatePath(track, limits, true, currentAzimuth);
  return flipped.swings < plain.swings ? flipped : plain;
}

bool positionNeedsSending(const std::optional<Pointing>& lastSent, Pointing next, double thresholdDeg) {
  if (!lastSent)
    return true;
  return std::abs(next.azimuth - lastSent->azimuth) > thresholdDeg ||
         std::abs(next.elevation - lastSent->elevation) > thresholdDeg;
}

double receiveFrequency(double downlinkHz, double rangeRateKmS) {
  return downlinkHz * (1.0 - rangeRateKmS / speedOfLightKmS);
}

double transmitFrequency(double uplinkHz, double rangeRateKmS) {
  return uplinkHz * (1.0 + rangeRateKmS / speedOfLightKmS);
}

bool frequencyNeedsSending(const std::optional<double>& held, const std::optional<double>& lastAsked, double wanted,
                           double thresholdHz) {
  if (!held || !lastAsked)
    return true;
  return std::abs(wanted - *held) > thresholdHz && std::abs(wanted - *lastAsked) > thresholdHz;
}

} // namespace tracker
