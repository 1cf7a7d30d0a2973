#pragma once
// sked, the predictor: today's element sets to the pass listing SCHEDULE.DMP (and, when asked, the element
// bulletin for teb). One run: the options, the settings of STATION.CFG, the element files, the satellites to
// predict, the passes of each over the site, then the files, written only when everything before went well.

#include "orbit/element_file.h"
#include "orbit/passes.h"
#include "station/bulletin.h"
#include "station/satellites.h"
#include "station/schedule_listing.h"
#include "station/settings.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace station {

// What the command line says beyond the settings' keys.
struct PredictorOptions {
  std::vector<std::pair<const KeyRow*, std::string>> keys; // (settings key, value) in command-line order
  std::optional<std::string> start;                        // "YYYY-MM-DD hh:mm:ss", local time
  std::string output = "SCHEDULE.DMP";
  std::optional<std::string> bulletin;
  bool fetch = false;                      // fetch the elements url (when set) into the first element file first
  bool whenNewer = false;                  // predict only when an element file or STATION.CFG is newer than the listing
  std::optional<std::string> printSetting; // print this key's value of STATION.CFG and do nothing else
  bool help = false;
  bool version = false;
};

// Reads the command line (without the program name); a wrong option fails with its message.
PredictorOptions parsePredictorOptions(const std::vector<std::string>& arguments);

// The usage text of --help.
std::string predictorUsage();

// The settings of a run: the text of STATION.CFG (none when it is not read: both --site and --elements given
// and no file there) with the options over it. A run needs a site and an element file.
StationSettings predictorSettings(const std::optional<std::string>& settingsText, const PredictorOptions& options);

// Makes the station's time zone the process's local time: TZ set to `zone`, or taken away for the machine's own
// (an empty zone), so that every local time of the run is the station's whatever TZ sked was started with.
// Returns the TZ it was started with when that differed (a note for the operator), else empty.
std::string useStationTimeZone(const std::string& zone);

// ZAV.CFG's hour offset (its fourth line) when the station directory has a ZAV.CFG; STATION.CFG's (or
// --hour-offset) must then agree with it: a different one fails naming both.
void takeZavHourOffset(StationSettings& settings, const std::string& zavConfig);

// The window's start: --start in the station's local time, else `now`.
orbit::Instant windowStart(const PredictorOptions& options, orbit::Instant now);

class Predictor {
public:
  // `now` is the machine's clock at the start; `report` takes the lines for standard output, `warnings` those
  // for standard error.
  Predictor(PredictorOptions options, orbit::Instant now, std::ostream& report, std::ostream& warnings);

  void run();

  // The steps of a run, in order.
  void readSettings();
  void printSetting();
  void fetchElements();
  bool listingIsCurrent() const;
  void readElementFiles();
  void chooseSatellites();
  void predictPasses();
  void writeListing();

  const StationSettings& settings() const { return settings_; }

private:
  void warn(const std::string& text);

  PredictorOptions options_;
  orbit::Instant now_;
  std::ostream& report_;
  std::ostream& warnings_;
  StationSettings settings_;
  bool haveSettingsFile_ = false;
  orbit::Instant start_, end_;
  StationSatellites satellites_;
  std::vector<ListedPass> passes_;
  std::vector<std::string> tooOld_;
  std::vector<std::string> cannotPass_; // satellites that have no pass whatever the elements' age (see ListingFacts)
};

} // namespace station
