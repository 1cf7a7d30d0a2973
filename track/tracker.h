#pragma once
// track: follows one pass of one satellite, pointing the rotator and tuning the radio through Hamlib. The
// tracker is one object; its steps run in the order of its members below.

#include "common/clock.h"
#include "orbit/passes.h"
#include "orbit/sgp4.h"
#include "station/satellites.h"
#include "station/settings.h"
#include "track/devices.h"
#include "track/planning.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tracker {

struct TrackerOptions {
  std::string satellite;                          // the station's name of the satellite (its batch file's)
  std::optional<std::filesystem::path> traceFile; // --trace FILE
  bool dryRun = false;                            // --dry-run: print the pass and the path, move nothing
  std::filesystem::path stationDirectory = ".";   // STATION.CFG and the log TRACK.LOG live here
  bool check = false;                             // --check: open the devices, print what they hold, end
  std::optional<double> forMinutes;               // --for MINUTES: follow from now for that long
};

// The satellite the tracker follows, as the station's settings give it.
struct FollowedSatellite {
  int32_t catalogNumber = 0;
  double minimumElevation = 0.0; // degrees: the satellite's own, else the station's `minimum elevation`
  std::optional<station::Link> downlink;
  std::optional<station::Link> uplink;
};

// The satellite of that station name in settings read from `settingsFile`; throws the failure naming the key
// that is missing (`site`, `elements`, the satellite's `satellite` line).
FollowedSatellite followedSatellite(const station::StationSettings& settings, std::string_view name,
                                    const std::string& settingsFile);

// What ends the tracker from outside: the stop that SIGTERM and SIGINT request, and the watchdog that ends the
// process whatever it is doing. Its time is the station's clock (common/clock.h); unit tests hand it fakes.
class StopControl {
public:
  virtual ~StopControl() = default;
  virtual bool stopRequested() = 0;
  // Ends the program at instant t whatever it is doing then (a device call that hangs), after appending
  // `logLine` to the file at `logPath`. The tracker's own deadline comes first; this is the last resort.
  virtual void endAt(orbit::Instant, const std::string& /*logPath*/, const std::string& /*logLine*/) {}
};

// The signal handlers of main, and a watchdog thread on the clock.
class SystemStopControl final : public StopControl {
public:
  // Installs the handlers of SIGTERM and SIGINT and ignores SIGPIPE (a daemon that went away is a fault).
  explicit SystemStopControl(station::Clock& clock);
  // The run is over: the watchdog is called off (it touches the clock, which ends with the run).
  ~SystemStopControl() override;
  SystemStopControl(const SystemStopControl&) = delete;
  SystemStopControl& operator=(const SystemStopControl&) = delete;
  bool stopRequested() override;
  void endAt(orbit::Instant t, const std::string& logPath, const std::string& logLine) override;

private:
  station::Clock& clock_;
  std::atomic<bool> calledOff_{false};
  std::thread watchdog_;
};

// Where the tracker's messages go: standard error is the guard's terminal during a pass.
struct TrackerOutput {
  std::ostream& out;     // --dry-run's description
  std::ostream& errors;  // fault messages, when `errorsToTerminal` is false
  bool errorsToTerminal; // standard error is a terminal: faults go to the log only
  // Run by hand in a terminal: one status line, rewritten as the tracker goes, on this stream.
  std::ostream* status = nullptr;
};

// A device with its faults: open or not, when to try again, and how long the pause has grown.
struct DeviceState {
  bool up = false;
  bool answering = false; // a command has succeeded since the device was last opened
  orbit::Instant retryAt;
  double pauseSeconds = 1.0;
  int faults = 0;
};

class Tracker {
public:
  Tracker(TrackerOptions options, station::Clock& clock, StopControl& stop, Devices& devices, TrackerOutput output);

  // The whole run: exitDone when the pass was followed (whatever faults there were) or the tracker was stopped;
  // a failure before the pass (settings, elements, no pass in the next hour) is thrown.
  int run();
  // A failure has ended the run before the pass: why, in TRACK.LOG (a dry run or a check leaves it as it is).
  void refused(std::string_view message);

  // STATION.CFG in the station directory, for the satellite of the options: the tracker's keys and the
  // predictor's are checked, so that a settings file the tracker takes is one the predictor takes; and
  // Hamlib's models and options, so that a wrong one is found now.
  void readSettings();
  // --check: opens the rotator and the rig, prints their position, limits, frequencies and modes; 0 when every
  // device of the settings answered, 1 otherwise.
  int checkDevices();
  // The newest element set of the satellite from the element files; one the orbit theory cannot use ends the
  // run, one past the age limit is followed with a note in the log.
  void loadElements();
  // The pass in progress or the next one whose AOS is less than an hour away (any time ahead for a dry run);
  // with --for, the span from now.
  void findNextPass();
  // Waits until the pre-position time, then opens the rotator and the radio (a dry run opens the rotator only
  // to learn its limits and position).
  void openDevices();
  // The azimuth path of the pass, from the rotator's limits (again whenever the rotator comes back).
  void planPass();
  // --dry-run: the pass and the path, on standard output.
  void printPass();
  // Turns to the AOS point (the AOS azimuth at the horizon's elevation there) and waits for AOS, the radio already
  // following.
  void prePosition();
  // Every cycle from AOS to LOS: direction and Doppler computed, then sent when past the thresholds.
  void followPass();
  // After LOS (or a stop), the park position when the settings name one.
  void park();
  // One line for the pass in TRACK.LOG.
  void writeLogLine();

  const station::StationSettings& settings() const { return settings_; }
  const FollowedSatellite& satellite() const { return satellite_; }
  const orbit::Pass& pass() const { return pass_; }
  const AzimuthPath& path() const { return path_; }

private:
  enum class Phase { prePosition, pass };
  // One cycle at instant t: compute, then send.
  bool cycle(orbit::Instant t, Phase phase);
  void sendPosition(Pointing target);
  void tuneRadio(double rangeRateKmS);
  // Opens a device that is down when its retry time has come.
  void reconnect(orbit::Instant now);
  void fault(DeviceState& state, const char* device, const std::string& message);
  // A command of the device succeeded: the pause between retries starts again from its shortest.
  void answered(DeviceState& state, const char* device);
  void note(const std::string& message);
  // The line in TRACK.LOG alone.
  void logNote(const std::string& message);
  // With --for: from now for the minutes asked, or until the satellite sets.
  void spanFromNow();
  // Waits until t, the status line counting down to AOS meanwhile; false when stopped.
  bool waitShowing(orbit::Instant t);
  orbit::Instant timeNow() { return orbit::Instant{clock_.now()}; }
  // Waits until the instant; false, at once, when the tracker has been asked to stop.
  bool waitUntil(orbit::Instant t);
  void showStatus(const std::string& text);
  void traceRow(orbit::Instant t, const orbit::LookAngles& look, Pointing pointing, bool positionSent,
                bool frequencySent);
  // How long before AOS the tracker opens the devices and turns to the AOS point: the pre-position time, or
  // longer when a whole turn at the rotator's speed takes longer.
  double prePositionLead() const;
  // Where the antenna waits before AOS: the AOS azimuth on the path and the horizon's elevation there.
  Pointing aosPoint() const;
  // The instant the tracker gives up whatever happens.
  orbit::Instant deadline() const { return pass_.los + 60.0; }

  TrackerOptions options_;
  station::Clock& clock_;
  StopControl& stop_;
  Devices& devices_;
  TrackerOutput output_;
  std::filesystem::path settingsFile_;

  station::StationSettings settings_;
  FollowedSatellite satellite_;
  std::optional<orbit::Propagator> propagator_;
  std::optional<orbit::Observer> observer_;
  orbit::Pass pass_;
  std::optional<double> spanStartElevation_; // with --for: the satellite's elevation at the start

  std::unique_ptr<Rotator> rotator_;
  std::unique_ptr<Radio> radio_;
  DeviceState rotatorState_, radioState_;
  RotatorLimits limits_;
  std::optional<Pointing> rotatorPosition_; // where the rotator said it was when it opened
  bool pathPlanned_ = false;
  AzimuthPath path_;
  double followAzimuth_ = 0.0; // the satellite's continued azimuth of the last cycle, which the next one continues
  std::vector<std::pair<orbit::Instant, orbit::Instant>> dips_; // behind the mask within the pass, followed through

  std::optional<Pointing> lastPosition_;
  std::optional<double> heldDownlink_, askedDownlink_, heldUplink_, askedUplink_;
  bool modesSet_ = false;
  int positionsSent_ = 0;
  int frequenciesSent_ = 0;
  std::string firstFault_;
  std::string ending_; // why the pass ended early: "stopped", "the satellite decayed", ...

  bool statusShown_ = false;

  std::ofstream trace_;
  std::ofstream log_;
};

} // namespace tracker
