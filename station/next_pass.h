#pragma once
// The pass zav counts down to: its walk through the pass table by the four pass statuses, without devices, so
// that the station's pages follow the same rule.

#include <cstdint>
#include <string>
#include <string_view>

#include "station/pass_file.h"

namespace station {

// One step of the walk through the pass table at `now`, from the entry after `previous`: the entry the walk
// stands on after the step, and whether it takes that pass (false: a past or Delete pass, and the walk goes on).
struct PassStep {
  int32_t index = 0;
  bool taken = false;
};
PassStep nextPassStep(const PassTable& table, int32_t previous, int32_t now);

// The name of a satellite's batch file as TRACK.BAT's "CALL <name>.BAT" holds it: the satellite's name with every
// byte other than a letter, digit, "-" or "_" as "_" ("AO 27" gives AO_27, an empty name "_"), so no command
// processor reads anything else into the line the outer loop runs.
std::string batchFileName(std::string_view satellite);

} // namespace station
