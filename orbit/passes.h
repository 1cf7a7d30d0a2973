#pragma once
// The pass search: every pass of one satellite over one site in a window of time, as a pure function of the
// propagator, the site and the window.

#include "orbit/frames.h"
#include "orbit/horizon_mask.h"
#include "orbit/sgp4.h"
#include "orbit/time.h"

#include <vector>

namespace orbit {

// One pass: the satellite above the site's horizon from AOS to LOS. Over a mask, each stretch above it is a pass.
struct Pass {
  Instant aos;         // the instant it rises through the horizon (before the window when already up at its start)
  Instant los;         // the instant it sets (after the window when still up at its end)
  Instant culmination; // the instant of the highest elevation
  double maxElevationDeg = 0.0;
  double aosAzimuthDeg = 0.0;
  double losAzimuthDeg = 0.0;
  bool losIsDecay = false; // the propagator stopped (decay) while the satellite was up: los is that instant
};

struct PassSearch {
  HorizonMask horizon;              // AOS and LOS are the crossings of this skyline at the satellite's azimuth
  double minimumElevationDeg = 0.0; // passes whose highest elevation stays below it are left out
};

struct PassSearchResult {
  std::vector<Pass> passes; // in AOS order
  bool alwaysUp = false;    // above the horizon through the whole window (a geostationary satellite in view)
  bool neverUp = false;     // never above the horizon in the window (one that stops is `decayed` instead)
  bool decayed = false;     // the propagator stopped within the window (decay or elements out of range)
  Instant stoppedAt;        // with decayed: the first instant it could not propagate
  PropagationStatus stopStatus = PropagationStatus::ok;
};

// Every pass whose AOS..LOS span overlaps [start, end) and whose highest elevation reaches the minimum; AOS and
// LOS to within 0.5 s, the highest elevation to within 0.1 degree, and no pass missed however short (30 s).
PassSearchResult findPasses(const Propagator& satellite, const Observer& site, Instant start, Instant end,
                            const PassSearch& search);

} // namespace orbit
