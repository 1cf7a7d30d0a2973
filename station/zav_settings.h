#pragma once
// ZAV.CFG, the scheduler's ten settings: read by zav, and by the station's pages to count as zav counts.

#include <cstdint>
#include <string>

#include "devices/files.h"

namespace station {

// The ten settings of ZAV.CFG, in file order.
struct SchedulerConfig {
  std::string trackDirectory; // TRACK.BAT goes to trackDirectory + "\TRACK.BAT"
  int32_t launchLead = 0;     // seconds before AOS at which the pass is launched
  float alertLead = 0;        // seconds before AOS at which the alert sounds
  float hourOffset = 0;       // hours taken from the hour of the system time
  float minimumPasses = 0;    // fewer passes than this after the next one runs UPDATE.BAT
  int32_t frameColour = 0;
  int32_t backgroundColour = 0;
  float highlightColour = 0; // the next pass and the frame's "Next" label
  float textColour = 0;      // ordinary text; + 16 blinks
  float overlapColour = 0;   // first-page rows that begin before the next pass ends
  bool operator==(const SchedulerConfig&) const = default;
};

// The ten settings of ZAV.CFG, read from the current directory on channel 1 (left open: the caller closes).
SchedulerConfig readSchedulerConfig(Channels& channels);

} // namespace station
