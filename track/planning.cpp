/*
 * Chooses one continuous azimuth path for a whole pass and turns each look direction into a
 * position within the rotator's limits. planAzimuthPath unwraps the azimuths, lays them on several
 * turns, plain and perhaps flipped, and keeps the best candidate. stepOnPath can then continue
 * from that path's startUnwrapped, each call needing the previous call's unwrapped value and the
 * same flipped flag. Nothing here keeps state between calls, so the caller carries those values.
 */
#include "track/planning.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tracker {

namespace {

// An angle in [0, 360).
double wrap360(double a) {
  // fmod keeps the sign of its input: -30 stays -30 and needs the added turn to become 330.
  a = std::fmod(a, 360.0);
  return a < 0.0 ? a + 360.0 : a;
}

// An angle difference in (-180, 180].
double wrap180(double d) {
  // Going from 350 to 10 gives d = -340, which wraps to 20: the short way across north.
  d = wrap360(d);
  return d > 180.0 ? d - 360.0 : d;
}

// Degrees of slack for limits that a path touches exactly (a 0..360 rotator and a pass starting at north).
constexpr double slack = 1e-6;

// A flipped path points at 180 - e, which reaches 180 at the horizon, so the travel must extend
// that far.
bool tiltsOverTheTop(const RotatorLimits& limits) {
  return limits.maxElevation >= 180.0 - slack;
}

constexpr double degrees = 3.141592653589793 / 180.0;

// std::clamp requires ordered bounds; the inner max ensures this, and a maximum below the minimum
// collapses to the minimum.
double holdAzimuth(double azimuth, const RotatorLimits& limits) {
  return std::clamp(azimuth, limits.minAzimuth, std::max(limits.minAzimuth, limits.maxAzimuth));
}

bool beyondLimits(double azimuth, const RotatorLimits& limits) {
  return azimuth < limits.minAzimuth - slack || azimuth > limits.maxAzimuth + slack;
}

// The pass (flipped or not) on one turn, and how far its start lies from where the rotator stands.
struct Candidate {
  AzimuthPath path;
  double distance = 0.0;
};

Candidate candidatePath(std::span<const TrackPoint> track, const std::vector<double>& unwrapped, double turn,
                        const RotatorLimits& limits, bool flipped, double currentAzimuth) {
  Candidate c;
  AzimuthPath& path = c.path;
  path.flipped = flipped;
  // Kept unclamped, since stepOnPath continues the satellite's azimuth and not the rotator's.
  path.startUnwrapped = unwrapped.front() + turn;
  path.startAzimuth = holdAzimuth(path.startUnwrapped, limits);
  path.endAzimuth = holdAzimuth(unwrapped.back() + turn, limits);
  path.lowestAzimuth = path.highestAzimuth = path.startAzimuth;
  bool waiting = false;
  for (std::size_t i = 0; i < track.size(); ++i) {
    const double azimuth = unwrapped[i] + turn;
    const double held = holdAzimuth(azimuth, limits);
    path.lowestAzimuth = std::min(path.lowestAzimuth, held);
    path.highestAzimuth = std::max(path.highestAzimuth, held);
    const bool beyond = beyondLimits(azimuth, limits);
    // The last point has no successor and adds no time, so a pass beyond the stop only there lists
    // a wait but has secondsWaiting 0.
    if (beyond) {
      // Each point stands for the time to the next one.
      if (i + 1 < track.size())
        path.secondsWaiting += track[i + 1].t - track[i].t;
      // Consecutive points at one stop extend the same wait; a jump to the other stop opens a new
      // one. Exact equality works because clamping returns the limit itself.
      if (waiting && path.waits.back().azimuth == held)
        path.waits.back().to = track[i].t;
      else
        path.waits.push_back(EndStopWait{track[i].t, track[i].t, held});
    }
    waiting = beyond;
  }
  c.distance = std::abs(path.startAzimuth - currentAzimuth);
  return c;
}

// Every turn of the pass that comes within a turn of the limits.
void addCandidates(std::span<const TrackPoint> track, const RotatorLimits& limits, bool flipped, double currentAzimuth,
                   std::vector<Candidate>& into) {
  std::vector<double> unwrapped;
  unwrapped.reserve(track.size());
  for (const TrackPoint& p : track) {
    const double a = wrap360(p.azimuthDeg + (flipped ? 180.0 : 0.0));
    // Azimuths 350 then 10 become 350 then 370. This holds only while neighbouring points lie less
    // than 180 degrees apart.
    unwrapped.push_back(unwrapped.empty() ? a : unwrapped.back() + wrap180(a - unwrapped.back()));
  }
  const auto [lo, hi] = std::minmax_element(unwrapped.begin(), unwrapped.end());
  // Rounding outwards leaves no useful turn out. For limits 0..360 and a pass over 350..370, k
  // runs from -2 to 1. With ordered limits at least one candidate results, which planAzimuthPath
  // relies on when it dereferences the best.
  const int firstTurn = static_cast<int>(std::floor((limits.minAzimuth - *hi) / 360.0));
  const int lastTurn = static_cast<int>(std::ceil((limits.maxAzimuth - *lo) / 360.0));
  for (int k = firstTurn; k <= lastTurn; ++k)
    into.push_back(candidatePath(track, unwrapped, 360.0 * k, limits, flipped, currentAzimuth));
}

} // namespace

PathStep stepOnPath(double azimuthDeg, double elevationDeg, bool flipped, double previousUnwrapped,
                    const RotatorLimits& limits) {
  const double a = wrap360(azimuthDeg + (flipped ? 180.0 : 0.0));
  // With 370 before and 12 now, the result is 372. Feeding back the held azimuth instead could
  // lose the turn during a wait.
  const double unwrapped = previousUnwrapped + wrap180(a - previousUnwrapped);
  return PathStep{unwrapped, pointingFor(unwrapped, elevationDeg, flipped, limits)};
}

Pointing pointingFor(double unwrapped, double elevationDeg, bool flipped, const RotatorLimits& limits) {
  const double azimuth = holdAzimuth(unwrapped, limits);
  const double e = std::max(elevationDeg, 0.0);
  double elevation = flipped ? 180.0 - e : e;
  // Within the limits clamping returns its input, so the difference is exactly 0.
  if (const double off = unwrapped - azimuth; off != 0.0) {
    // The point of the rotator's half circle through the zenith at `azimuth` nearest the satellite, which stands
    // `off` degrees of azimuth beyond it (on the far side for a flipped path).
    const double across = std::cos(off * degrees) * (flipped ? -1.0 : 1.0);
    // At elevation 10 and off 30, across is 0.866 and the result about 11.5 degrees, or 168.5 when
    // flipped. At off 90 it reaches the zenith.
    elevation = std::atan2(std::sin(e * degrees), std::cos(e * degrees) * across) / degrees;
  }
  return Pointing{azimuth,
                  std::clamp(elevation, limits.minElevation, std::max(limits.minElevation, limits.maxElevation))};
}

AzimuthPath planAzimuthPath(std::span<const TrackPoint> track, const RotatorLimits& limits, bool flipAllowed,
                            double currentAzimuth) {
  if (track.empty())
    return AzimuthPath{};
  std::vector<Candidate> candidates;
  addCandidates(track, limits, false, currentAzimuth, candidates);
  if (flipAllowed && tiltsOverTheTop(limits))
    addCandidates(track, limits, true, currentAzimuth, candidates);
  // On a 0..450 rotator standing at 400, a pass over 10..60 fits as it is or as 370..420. Neither
  // waits, so the second wins, starting 30 degrees away instead of 390.
  const auto best = std::min_element(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.path.secondsWaiting != b.path.secondsWaiting)
      return a.path.secondsWaiting < b.path.secondsWaiting;
    if (a.path.flipped != b.path.flipped)
      return !a.path.flipped;
    return a.distance < b.distance;
  });
  return best->path;
}

double turnSeconds(Pointing from, Pointing to, double speedDegS) {
  // The axis with the longer way decides: 90 degrees of azimuth and 30 of elevation at 6 degrees a
  // second take 15 seconds. The speed must be above zero.
  return std::max(std::abs(to.azimuth - from.azimuth), std::abs(to.elevation - from.elevation)) / speedDegS;
}

double prePositionLead(double prePositionSeconds, double turnSeconds, double cycleSeconds) {
  return std::max(prePositionSeconds, turnSeconds + cycleSeconds);
}

bool positionNeedsSending(const std::optional<Pointing>& lastSent, Pointing next, double thresholdDeg) {
  if (!lastSent)
    return true;
  // Comparing with the last position sent, not the last computed, lets small movements add up
  // until they pass the threshold.
  return std::abs(next.azimuth - lastSent->azimuth) > thresholdDeg ||
         std::abs(next.elevation - lastSent->elevation) > thresholdDeg;
}

double receiveFrequency(double downlinkHz, double rangeRateKmS) {
  // At 435 MHz and -7 km/s (approaching) this gives about 10.16 kHz more.
  return downlinkHz * (1.0 - rangeRateKmS / speedOfLightKmS);
}

double transmitFrequency(double uplinkHz, double rangeRateKmS) {
  // The sign is opposite to reception, so an approaching satellite is sent a lower frequency. This
  // first-order form differs from the exact division by well under 1 Hz at 435 MHz and 7 km/s.
  return uplinkHz * (1.0 + rangeRateKmS / speedOfLightKmS);
}

bool frequencyNeedsSending(const std::optional<double>& held, const std::optional<double>& lastAsked, double wanted,
                           double thresholdHz) {
  if (!held || !lastAsked)
    return true;
  // With a threshold of 20, a rig asked for 1040 but holding 1000 is left alone at 1045, only 5
  // from the last request, and asked again at 1065.
  return std::abs(wanted - *held) > thresholdHz && std::abs(wanted - *lastAsked) > thresholdHz;
}

} // namespace tracker
