#pragma once
// The SGP4 propagator with its deep-space part (SDP4), WGS-72 constants, as revised in "Revisiting Spacetrack
// Report #3" (AIAA 2006-6753). It is made once from an element set (every constant term computed then) and then
// gives position and velocity in the TEME frame for any time; nothing is allocated or thrown while propagating.

#include "orbit/elements.h"
#include "orbit/frames.h"
#include "orbit/time.h"

namespace orbit {

// The propagator's error codes, as the revised report numbers them.
enum class PropagationStatus {
  ok = 0,
  meanEccentricity = 1,      // mean eccentricity out of range (< 0 or >= 1)
  meanMotion = 2,            // mean motion below zero
  perturbedEccentricity = 3, // perturbed eccentricity out of range
  semiLatusRectum = 4,       // semi-latus rectum below zero
  // 5 is no longer used
  decayed = 6, // the satellite is below the Earth's surface: it has decayed
};

struct Propagation {
  PropagationStatus status = PropagationStatus::ok;
  StateVector state; // TEME, km and km/s; meaningful only when status is ok
};

class Propagator {
public:
  explicit Propagator(const ElementSet& elements);
  const ElementSet& elements() const { return elements_; }
  Instant epoch() const { return epoch_; }
  // The state minutesSinceEpoch after (before, when negative) the epoch.
  Propagation propagate(double minutesSinceEpoch) const;
  Propagation at(Instant t) const { return propagate((t - epoch_) / 60.0); }

private:
  ElementSet elements_;
  Instant epoch_;
  // The constant terms of the initialisation live here (filled by the implementation).
};

} // namespace orbit
