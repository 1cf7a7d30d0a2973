#pragma once
// The dry run's description of a pass (TRACK.LOG and the trace are station/track_log and station/trace_file).

#include "orbit/passes.h"
#include "station/track_log.h"
#include "track/planning.h"

#include <optional>
#include <string>
#include <string_view>

namespace tracker {

// Times as TRACK.LOG writes them.
using station::utcText;

// The pass and the azimuth path chosen for it, a few lines for --dry-run.
std::string passDescription(const std::string& satellite, int32_t catalogNumber, const orbit::Pass& pass,
                            const AzimuthPath& path, const RotatorLimits& limits, std::string_view limitsFrom);

// The pre-position for --dry-run: when the turn to the AOS point begins, and how long the turn takes from where
// the rotator stands (turnSeconds below 0: not known).
std::string prePositionDescription(orbit::Instant from, Pointing aosPoint, double turnSeconds, double speedDegS);

} // namespace tracker
