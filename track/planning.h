#pragma once
// The tracker's computing half, free of any device: where the rotator points for a look direction, the azimuth
// path of a whole pass chosen from the rotator's limits, when a new position or frequency is worth sending, and
// the Doppler-shifted frequencies.

#include "orbit/time.h"

#include <optional>
#include <span>

namespace tracker {

// The rotator's travel, degrees: azimuth from north through east (may reach below 0 and beyond 360 on rotators
// with overlap), elevation above the horizon (beyond 90 on rotators that tilt over the top).
struct RotatorLimits {
  double minAzimuth = 0.0;
  double maxAzimuth = 360.0;
  double minElevation = 0.0;
  double maxElevation = 90.0;
};

// A rotator position, degrees, in the rotator's own azimuth (-180..450 style) and elevation.
struct Pointing {
  double azimuth = 0.0;
  double elevation = 0.0;
};

// The satellite's direction at one instant of the pass.
struct TrackPoint {
  orbit::Instant t;
  double azimuthDeg = 0.0; // [0, 360)
  double elevationDeg = 0.0;
};

// The azimuth path chosen for a pass before AOS.
struct AzimuthPath {
  bool flipped = false;      // elevation 180 - el, azimuth + 180 through the whole pass
  double startAzimuth = 0.0; // the rotator's azimuth at the first point (AOS)
  double endAzimuth = 0.0;   // and at the last (LOS)
  double lowestAzimuth = 0.0, highestAzimuth = 0.0;
  int swings = 0;            // times the antenna must turn round because the pass does not fit the limits
  orbit::Instant firstSwing; // with swings: the instant of the first
};

// The rotator position for the satellite's direction: flipped when the path is, the azimuth taken as the turn
// within the limits nearest the previous one (so the antenna follows the path without a jump), the elevation
// held within the limits (a satellite below the horizon gives the lowest elevation).
Pointing pointOnPath(double azimuthDeg, double elevationDeg, bool flipped, double previousAzimuth,
                     const RotatorLimits& limits);

// Chooses the path of a pass (its points in time order): the plain path when it fits the limits without a
// swing, otherwise the flipped one when flipping is allowed, the rotator tilts far enough and that path fits, and
// otherwise the one with the fewest swings. Of the turns that fit, the one starting nearest `currentAzimuth`.
AzimuthPath planAzimuthPath(std::span<const TrackPoint> track, const RotatorLimits& limits, bool flipAllowed,
                            double currentAzimuth);

// True when a new position differs from the last one sent by more than the threshold on either axis.
bool positionNeedsSending(const std::optional<Pointing>& lastSent, Pointing next, double thresholdDeg);

// The speed of light, km/s.
inline constexpr double speedOfLightKmS = 299792.458;
// The receive frequency of a downlink for a range rate (km/s, positive while the satellite moves away).
double receiveFrequency(double downlinkHz, double rangeRateKmS);
// The transmit frequency that reaches the satellite on its uplink frequency.
double transmitFrequency(double uplinkHz, double rangeRateKmS);

// True when the wanted frequency differs from what the rig holds by more than the threshold, and from what was
// asked last by more too (a rig with coarse tuning steps is not asked again for the same step).
bool frequencyNeedsSending(const std::optional<double>& held, const std::optional<double>& lastAsked, double wanted,
                           double thresholdHz);

} // namespace tracker
