#pragma once
// What the tracker takes from STATION.CFG for one satellite: the site, the element files, the satellite's
// catalogue number, the rotator and the rig, and how it follows a pass.

#include "common/station_settings.h"
#include "orbit/frames.h"
#include "orbit/horizon_mask.h"
#include "track/planning.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tracker {

// A Hamlib device: `rotator = MODEL DEVICE [SPEED]` or `rig = MODEL DEVICE [SPEED]`.
struct DeviceSetting {
  int model = 0;
  std::string device; // a serial device, or HOST:PORT for the network model 2
  int speed = 0;      // serial speed; 0: the model's default
};

// Which VFOs carry the downlink and the uplink.
enum class VfoChoice {
  none,    // the downlink on the current VFO, the uplink as the rig's split transmit frequency
  mainSub, // the downlink on Main, the uplink on Sub
  aB,      // the downlink on VFO A, the uplink on VFO B, split on
};

struct Link {
  double hz = 0.0;
  std::string mode; // a Hamlib mode name: FM, USB, LSB, CW, ...
};

struct TrackerSettings {
  orbit::Site site;
  std::vector<std::filesystem::path> elementFiles; // relative paths already taken from the station directory
  int32_t catalogNumber = 0;
  double minimumElevationDeg = 0.0; // the satellite's own, else the station's `minimum elevation`
  orbit::HorizonMask horizon;
  double ageLimitDays = 7.0;
  std::optional<DeviceSetting> rotator;
  std::optional<DeviceSetting> rig;
  double cycleSeconds = 1.0;
  double rotatorThresholdDeg = 2.0;
  double rotatorSpeedDegS = 6.0; // how fast the rotator turns, for the pre-position
  double prePositionSeconds = 60.0;
  std::optional<Pointing> park;
  double dopplerThresholdHz = 10.0;
  bool flip = false;
  VfoChoice vfo = VfoChoice::none;
  std::optional<Link> downlink;
  std::optional<Link> uplink;
};

// The tracker's settings for the satellite of that station name; throws the failure "<file>:<line>: ..." for a
// value it cannot use, and names the key that is missing (`site`, `elements`, the satellite's `satellite` line).
TrackerSettings trackerSettings(const std::vector<station::Setting>& settings, std::string_view satellite,
                                const std::filesystem::path& settingsFile);

} // namespace tracker
