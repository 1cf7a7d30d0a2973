#pragma once
// What the predictor is told: its keys of STATION.CFG and the options that override them.

#include "common/station_settings.h"
#include "orbit/frames.h"
#include "orbit/horizon_mask.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace station {

// One satellite the station works: its catalogue number and the station's short name for it (the name of its
// batch file), optionally with its own minimum elevation.
struct SatelliteEntry {
  int32_t catalogNumber = 0;
  std::string name;
  std::optional<double> minimumElevation;
  std::string where; // "STATION.CFG:12", for messages
};

// An element file and where it was named ("STATION.CFG:4", "--elements").
struct ElementFileName {
  std::string path;
  std::string where;
};

struct PredictorSettings {
  std::optional<orbit::Site> site;
  std::vector<ElementFileName> elementFiles;
  double days = 7.0;
  double minimumElevation = 0.0; // degrees
  orbit::HorizonMask horizon;    // one elevation, or a mask of AZ:EL points
  double hourOffset = 0.0;       // hours taken from the local time, as zav takes them
  double ageLimit = 7.0;         // days
  std::vector<SatelliteEntry> satellites;
  std::string elementsUrl;
};

// The predictor's keys of a settings file read with readStationSettings. Keys of the tracker are passed over;
// a key other than "elements" or "satellite" given twice, or a value out of its range, fails with
// "<file>:<line>: ...".
void applyStationSettings(const std::vector<Setting>& settings, std::string_view fileName, PredictorSettings& into);

// Sets one key from its value text; `where` starts the message of a failure.
void setPredictorKey(PredictorSettings& into, std::string_view key, std::string_view value, std::string_view where);

// A short name the station may use: 1 to 6 capitals, digits and "-", but not "ITPASS" (the listing's header mark).
bool isShortName(std::string_view name);

} // namespace station
