#pragma once
// The station as its files show it, read from the current directory (the station directory): AOS.DMP and
// ZAV.CFG through zav's own readers, STATION.CFG and the element files through the predictor's, the logs.
// Nothing is written. A missing file is named as missing; a line that cannot be read as unreadable.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orbit/elements.h"
#include "orbit/frames.h"
#include "status/logs.h"
#include "status/model.h"

namespace status {

struct Satellite {
  std::string name;
  int32_t catalogNumber = 0;
  std::optional<orbit::ElementSet> elements; // the newest set of the element files
  std::string downlink, uplink;              // as STATION.CFG gives them ("437.800 FM")
};

struct StationView {
  Seconds now = 0;
  std::vector<Pass> listed;           // AOS.DMP in file order
  std::optional<std::size_t> next;    // the pass zav takes next
  std::optional<std::size_t> current; // a pass zav took whose AOS has gone and whose LOS has not
  Logs logs;
  std::vector<Satellite> satellites;
  std::optional<orbit::Site> site;
  std::vector<SkyPoint> horizon{{0, 0}}; // as the pages draw it (Overview::horizon)
  double ageLimitDays = 7;
  Seconds launchLead = 0;
  std::vector<std::string> expectedCalls; // NUX.CFG's call lines; none when it is missing or unreadable
  double hourOffset = 0;
  std::optional<Seconds> listingTime;  // when AOS.DMP was written
  std::optional<Seconds> settingsTime; // the newest of the element files (the last update)
  std::string notifyCommand;           // STATION.CFG's notify
  std::string statusPort;              // STATION.CFG's status port
  std::vector<std::string> missing;    // "LOG.NUX", ...
  std::vector<std::string> warnings;   // readable lines: unreadable lines, settings that cannot be used
};

// Reads the station of the current directory as it stands at `now`.
StationView readStation(Seconds now);

// The sky track of a pass from AOS to LOS (a point every trackStep seconds and one at LOS), and its highest
// point and the azimuths at AOS and LOS. Nothing when the satellite has no usable elements or the station no site.
void computeTrack(Pass& pass, const orbit::ElementSet& elements, const orbit::Site& site);

// The listing's AOS of a pass as UTC: its times text ("20 DEC 26 10:15:30", listing time, which is local time
// less the hour offset) when it holds one, else the pass clock counted from `now`.
Seconds listedAos(std::string_view timesText, int32_t aos, double hourOffset, Seconds now, int32_t passClockNow);

// The files whose change makes the pages out of date.
std::vector<std::filesystem::path> watchedFiles();

} // namespace status
