#pragma once
// The tracker's computing half, free of any device: where the rotator points for a look direction, the azimuth
// path of a whole pass chosen from the rotator's limits, when a new position or frequency is worth sending, and
// the Doppler-shifted frequencies.

#include "orbit/time.h"

#include <optional>
#include <span>
#include <vector>

namespace tracker {

// The rotator's travel, degrees: azimuth from north through east (may reach below 0 and beyond 360 on rotators
// with overlap), elevation above the horizon (beyond 90 on rotators that tilt over the top).
struct RotatorLimits {
  double minAzimuth = 0.0;
  double maxAzimuth = 360.0;
  double minElevation = 0.0;
  double maxElevation = 90.0;
  friend bool operator==(const RotatorLimits&, const RotatorLimits&) = default;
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

// A stretch of the pass beyond the rotator's limits: the antenna waits at the end stop, pointing as near the
// satellite as that azimuth allows.
struct EndStopWait {
  orbit::Instant from, to; // the first and the last point of the pass beyond the stop
  double azimuth = 0.0;    // the end stop
};

// The azimuth path chosen for a pass before AOS. The rotator's azimuth is the satellite's azimuth (plus 180 when
// flipped) continued without a jump from one cycle to the next, taken on one turn for the whole pass and held
// within the limits: it never swings round, and where the pass leaves the limits it waits at the end stop.
struct AzimuthPath {
  bool flipped = false;        // elevation 180 - el, azimuth + 180 through the whole pass
  double startUnwrapped = 0.0; // the satellite's continued azimuth at the first point (AOS), on the chosen turn
  double startAzimuth = 0.0;   // the rotator's azimuth at the first point (AOS)
  double endAzimuth = 0.0;     // and at the last (LOS)
  double lowestAzimuth = 0.0, highestAzimuth = 0.0;
  std::vector<EndStopWait> waits; // empty when the pass fits the limits
  double secondsWaiting = 0.0;    // the time of the waits
};

// One cycle along the path: the satellite's azimuth continued from the previous cycle's (the turn of it nearest
// the previous continued azimuth), and the rotator position for it.
struct PathStep {
  double unwrapped = 0.0;
  Pointing pointing;
};
PathStep stepOnPath(double azimuthDeg, double elevationDeg, bool flipped, double previousUnwrapped,
                    const RotatorLimits& limits);

// The rotator position for a continued azimuth and the satellite's elevation: the azimuth held within the limits,
// and the elevation the nearest to the satellite that azimuth allows (its own while the azimuth is within the
// limits; towards the zenith as the satellite moves away beyond the end stop). A satellite below the horizon is
// taken at the horizon; the elevation is held within the limits.
Pointing pointingFor(double unwrapped, double elevationDeg, bool flipped, const RotatorLimits& limits);

// Chooses the path of a pass (its points in time order) before AOS, from the whole pass: of the turns of the plain
// path (and of the flipped one, when flipping is allowed and the rotator tilts over the top), the one that spends
// the least time waiting at an end stop; on a tie the plain path, then the turn starting nearest `currentAzimuth`.
AzimuthPath planAzimuthPath(std::span<const TrackPoint> track, const RotatorLimits& limits, bool flipAllowed,
                            double currentAzimuth);

// The seconds a rotator turning `speedDegS` on both axes at once takes from one position to another.
double turnSeconds(Pointing from, Pointing to, double speedDegS);

// How long before AOS the turn to the AOS point begins: the pre-position time, or the turn's own time and a cycle
// to spare when that is longer, so that the antenna is there at AOS.
double prePositionLead(double prePositionSeconds, double turnSeconds, double cycleSeconds);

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
