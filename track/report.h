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

// "2026-12-21 11:01:00 CET (2026-12-21 10:01:00 UTC)": the local time of TZ, then UTC.
std::string localAndUtcText(orbit::Instant t);

// The pass and the azimuth path chosen for it, a few lines for --dry-run, its times local and UTC.
std::string passDescription(const std::string& satellite, int32_t catalogNumber, const orbit::Pass& pass,
                            const AzimuthPath& path, const RotatorLimits& limits, std::string_view limitsFrom);

// The pre-position for --dry-run: when the turn to the AOS point begins, and how long the turn takes from where
// the rotator stands (turnSeconds below 0: not known).
std::string prePositionDescription(orbit::Instant from, Pointing aosPoint, double turnSeconds, double speedDegS);

} // namespace tracker
