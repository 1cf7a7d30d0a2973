/*
 * Takes one satellite through one pass: finds the pass, plans an azimuth path, turns the rotator
 * ahead of AOS, points and tunes once a cycle, parks, and adds a summary to TRACK.LOG. run() fixes
 * this order, and each stage relies on members filled by the earlier ones. A device error does not
 * end the run: fault() closes the device and sets a retry time, and reconnect() opens it again
 * when that has come. A non-empty ending_ makes prePosition() and followPass() return at once, and
 * it goes into the summary.
 */
#include "track/tracker.h"

#include "runtime/failure.h"
#include "station/exit_status.h"
#include "station/trace_file.h"
#include "station/track_log.h"
#include "track/report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ostream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tracker {

namespace {

// A signal handler may do very little, so it only stores the signal's number in a type that is
// written in one piece; the waiting loops look at it through stopRequested(). Nothing sets it back
// to 0, so a stop once asked for stays in force.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal) {
  stopSignal = signal;
}

// Upper limit for the pause between two attempts to open a device, which fault() doubles each
// time.
constexpr double longestPauseSeconds = 30.0;
// A real run searches only this far ahead; if nothing rises by then it fails instead of waiting
// for hours.
constexpr double searchWindowSeconds = 3600.0;
// A dry run looks this far ahead for the next pass, a day at a time.
constexpr double dryRunSearchDays = 30.0;

} // namespace

// Picks one satellite out of the station's settings by its name. The site, an elements line and
// the satellite's own line are required; the downlink and the uplink are optional and stay empty
// when the settings hold none for that name. A minimum elevation on the satellite's line goes
// before the station's.
FollowedSatellite followedSatellite(const station::StationSettings& settings, std::string_view name,
                                    const std::string& settingsFile) {
  if (!settings.site)
    station::failWrongInput(settingsFile + ": no site line (site = LAT LON HEIGHT)");
  if (settings.elementFiles.empty())
    station::failWrongInput(settingsFile + ": no elements line (elements = FILE)");
  const auto entry = std::find_if(settings.satellites.begin(), settings.satellites.end(),
                                  [&](const station::SatelliteEntry& e) { return e.name == name; });
  if (entry == settings.satellites.end())
    station::failWrongInput(settingsFile + ": no satellite line names " + std::string(name) +
                            " (satellite = CATNO NAME)");
  FollowedSatellite followed;
  followed.catalogNumber = entry->catalogNumber;
  followed.minimumElevation = entry->minimumElevation.value_or(settings.minimumElevation);
  if (const auto link = settings.downlinks.find(name); link != settings.downlinks.end())
    followed.downlink = link->second;
  if (const auto link = settings.uplinks.find(name); link != settings.uplinks.end())
    followed.uplink = link->second;
  return followed;
}

SystemStopControl::SystemStopControl(station::Clock& clock) : clock_(clock) {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0; // no SA_RESTART: a wait ends at once
  sigaction(SIGTERM, &action, nullptr);
  // A shell's background job starts with SIGINT ignored, so that Ctrl-C meant for the guard leaves it be.
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  if (before.sa_handler != SIG_IGN)
    sigaction(SIGINT, &action, nullptr);
  // Without this, writing to a network connection that the other side has closed would kill the
  // process. Ignored, the signal gives way to an ordinary write error, which can be handled like
  // any other.
  std::signal(SIGPIPE, SIG_IGN);
}

bool SystemStopControl::stopRequested() {
  return stopSignal != 0;
}

// Starts a thread that ends the whole process at t unless the destructor calls it off first. Once
// the thread runs, a further call changes nothing, so the first time given stands. The path and
// the line are copied into the thread because the arguments are gone by the time it needs them.
void SystemStopControl::endAt(orbit::Instant t, const std::string& logPath, const std::string& logLine) {
  // A watchdog beside the tracker, on the same clock, until the run is over.
  if (watchdog_.joinable())
    return;
  watchdog_ = std::thread([this, t, logPath, logLine] {
    while (clock_.now() < t.unixSeconds) {
      if (calledOff_)
        return;
      clock_.sleepFor(200);
    }
    // The log is opened anew with plain system calls, since the main thread may be stuck in a
    // device call and its stream must not be touched from here. O_APPEND puts the line after
    // whatever is already there. If the file cannot be opened the process ends all the same.
    const int log = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log >= 0) {
      [[maybe_unused]] const ssize_t written = ::write(log, logLine.data(), logLine.size());
      ::close(log);
    }
    // _Exit runs no destructors of static objects and no exit handlers, which could otherwise get
    // in the way of a main thread still inside a device call. Buffered stream output is dropped
    // too.
    std::_Exit(0);
  });
}

SystemStopControl::~SystemStopControl() {
  // Must come before the join: otherwise the thread would run on to its time and end the process.
  // The thread looks at the flag between sleeps, so the join lasts about one sleep at most.
  calledOff_ = true;
  if (watchdog_.joinable())
    watchdog_.join();
}

// The settings path is built from options_, as the parameter has been moved from by then. This
// needs options_ to be declared before settingsFile_ in the class.
Tracker::Tracker(TrackerOptions options, station::Clock& clock, StopControl& stop, Devices& devices,
                 TrackerOutput output)
    : options_(std::move(options)), clock_(clock), stop_(stop), devices_(devices), output_(output),
      settingsFile_(options_.stationDirectory / "STATION.CFG") {}

// Has three courses. A check reads the settings, asks the devices and returns before any elements
// are loaded. A dry run opens the rotator to learn its limits and position, then prints the plan
// without sending a position. A real run waits, follows, parks and logs.
int Tracker::run() {
  readSettings();
  if (options_.check)
    return checkDevices();
  loadElements();
  findNextPass();
  if (options_.dryRun) {
    openDevices();
    planPass();
    printPass();
    return station::exitDone;
  }
  // A device call that hangs (a host that drops packets) must not keep the tracker past its deadline.
  stop_.endAt(deadline() + 10.0, (options_.stationDirectory / "TRACK.LOG").string(),
              station::trackNoteLine(deadline() + 10.0, options_.satellite,
                                     "ended: a device call still hung 10 s after the deadline (LOS + 60 s)") +
                  "\n");
  // The long wait for the pre-position time happens in here, so the next line also catches a stop
  // during that wait. In that case no rotator object exists yet and park() returns at once.
  openDevices();
  if (!stop_.stopRequested()) {
    planPass();
    prePosition();
    followPass();
  }
  // Also reached after a stop, or when the elements give no position, so that those runs park and
  // leave a summary too.
  park();
  writeLogLine();
  if (statusShown_)
    *output_.status << '\n' << std::flush;
  return station::exitDone;
}

void Tracker::refused(std::string_view message) {
  // The message itself is on standard error already.
  if (!options_.dryRun && !options_.check)
    logNote("not followed: " + std::string(message));
}

void Tracker::readSettings() {
  settings_ = station::readStationSettings(settingsFile_, station::programs::track | station::programs::sked);
  satellite_ = followedSatellite(settings_, options_.satellite, settingsFile_.string());
  // The options belong to the device named on its own line, wherever the two lines stand.
  auto join = [](const std::optional<station::DeviceOptions>& options, std::optional<DeviceSetting>& device,
                 const char* key) {
    // No options line leaves the device as it is. Options without their device line are refused,
    // with the place where the options were written.
    if (!options)
      return;
    if (!device)
      station::failWrongInput(options->where + ": " + key + " options: there is no " + key + " line (" + key +
                              " = MODEL DEVICE [SPEED])");
    device->options = *options;
  };
  join(settings_.rotatorOptions, settings_.rotator, "rotator");
  join(settings_.rigOptions, settings_.rig, "rig");
  // A model or an option Hamlib does not know is found now, not retried through the whole pass.
  if (settings_.rotator)
    devices_.check(DeviceKind::rotator, *settings_.rotator);
  if (settings_.rig)
    devices_.check(DeviceKind::rig, *settings_.rig);
}

// Opens each device named in the settings once, without retries, and prints what it reports. A
// device with no line in the settings does not count against the result; one that fails to open or
// to answer a read turns it from 0 to 1. An option that cannot be read is only printed with its
// error.
int Tracker::checkDevices() {
  std::ostream& out = output_.out;
  bool allAnswered = true;
  char text[200];
  auto options = [&](const DeviceSetting& setting, auto& device) {
    for (const station::DeviceOption& o : setting.options.options) {
      std::string held;
      // A DeviceError holds a message on failure and is empty on success, so the branch taken when
      // it is set is the failing one. The same form is used for all device calls below.
      if (DeviceError e = device.option(o.name, held))
        out << "         option   " << o.name << ": " << *e << '\n';
      else
        out << "         option   " << o.name << "=" << held << '\n';
    }
  };
  auto heading = [&](const char* kind, DeviceKind k, const DeviceSetting& setting) {
    out << kind << "model " << setting.model << " (" << devices_.modelName(k, setting.model) << ") at "
        << setting.device << '\n';
  };
  if (!settings_.rotator) {
    out << "rotator  none (no rotator line in " << settingsFile_.string() << ")\n";
  } else {
    heading("rotator  ", DeviceKind::rotator, *settings_.rotator);
    std::unique_ptr<Rotator> rotator = devices_.rotator(*settings_.rotator);
    Pointing at;
    DeviceError e = rotator->open();
    // The position is asked for only after a good open, so e keeps the error that came first.
    if (!e)
      e = rotator->position(at);
    if (e) {
      out << "         " << *e << '\n';
      allAnswered = false;
    } else {
      const RotatorLimits l = rotator->limits();
      std::snprintf(text, sizeof text,
                    "         position azimuth %.1f elevation %.1f\n"
                    "         limits   azimuth %g..%g, elevation %g..%g\n",
                    at.azimuth, at.elevation, l.minAzimuth, l.maxAzimuth, l.minElevation, l.maxElevation);
      out << text;
      options(*settings_.rotator, *rotator);
    }
  }
  if (!settings_.rig) {
    out << "rig      none (no rig line in " << settingsFile_.string() << ")\n";
  } else {
    heading("rig      ", DeviceKind::rig, *settings_.rig);
    // A VFO choice other than none gives the uplink a VFO of its own, so it is read even when this
    // satellite has no uplink.
    const bool uplink = satellite_.uplink || settings_.vfo != VfoChoice::none;
    std::unique_ptr<Radio> radio = devices_.radio(*settings_.rig, settings_.vfo, uplink);
    DeviceError e = radio->open();
    // Once a read fails, e stays set and the later reads are skipped; the message printed at the
    // end is therefore the first error.
    auto link = [&](LinkRole role, const char* name) {
      double hz = 0.0;
      std::string mode;
      if (!e)
        e = radio->read(role, hz, mode);
      if (!e) {
        std::snprintf(text, sizeof text, "         %-8s %.6f MHz %s\n", name, hz / 1e6, mode.c_str());
        out << text;
      }
    };
    // Indexed by the value of the enum, so the order must stay that of VfoChoice: none, mainSub,
    // aB.
    const char* vfos[] = {"none", "main-sub", "a-b"};
    if (!e)
      out << "         vfo      " << vfos[static_cast<int>(settings_.vfo)] << '\n';
    link(LinkRole::downlink, "downlink");
    if (uplink)
      link(LinkRole::uplink, "uplink");
    if (e) {
      out << "         " << *e << '\n';
      allAnswered = false;
    } else {
      if (!radio->vfoRemark().empty())
        out << "         " << radio->vfoRemark() << '\n';
      options(*settings_.rig, *radio);
    }
  }
  out.flush();
  return allAnswered ? 0 : 1;
}

// Fills propagator_ and observer_, which the pass search, the planning and each cycle use without
// a test of their own, so it has to run before them. A missing set or one that cannot be used ends
// the run here, before openDevices(); elements past the age limit are only noted.
void Tracker::loadElements() {
  const station::StationSatellites satellites =
      station::readStationSatellites(settings_, timeNow(), {options_.stationDirectory, false});
  for (const station::ElementFileNote& note : satellites.notes) {
    if (note.kind == station::ElementFileNote::Kind::setSkipped)
      output_.errors << "track: " << note.text << '\n';
    else if (note.kind == station::ElementFileNote::Kind::moreSetsSkipped)
      output_.errors << "track: " << note.text << ": " << note.count << " more skipped, not named one by one\n";
  }
  const station::StationSatellite* followed = satellites.find(satellite_.catalogNumber);
  const std::string who = options_.satellite + " (catalogue number " + std::to_string(satellite_.catalogNumber) + ")";
  if (followed == nullptr)
    station::fail("no element set of " + who + " in the element files of " + settingsFile_.string());
  propagator_.emplace(followed->elements);
  if (propagator_->initialStatus() != orbit::PropagationStatus::ok)
    station::fail("the elements of " + who + " are ones the orbit theory cannot use: nothing is moved");
  observer_.emplace(*settings_.site);
  // The listing holds the pass made from these same elements: it is followed, and the log says with what.
  if (followed->tooOld) {
    char text[200];
    std::snprintf(text, sizeof text, "the elements of %s are %.1f days old (age limit %g days): followed with them",
                  who.c_str(), followed->ageDays, settings_.ageLimit);
    note(text);
  }
}

// Sets pass_ to the first pass that is not yet over, or hands over to spanFromNow() when a number
// of minutes is given. It returns only with a pass chosen; otherwise it fails with the reason.
void Tracker::findNextPass() {
  if (options_.forMinutes)
    return spanFromNow();
  const orbit::Instant now = timeNow();
  const orbit::PassSearch search{settings_.horizon, satellite_.minimumElevation};
  // A dry run looks ahead a day at a time until it finds one; the tracker itself follows a pass within the hour.
  const double window = options_.dryRun ? orbit::secondsPerDay : searchWindowSeconds;
  const int windows = options_.dryRun ? static_cast<int>(dryRunSearchDays) : 1;
  orbit::PassSearchResult found;
  for (int i = 0; i < windows; ++i) {
    found = orbit::findPasses(*propagator_, *observer_, now + i * window, now + (i + 1) * window, search);
    for (auto p = found.passes.begin(); p != found.passes.end(); ++p) {
      // Only the LOS counts: a pass that is already up has its AOS in the past and is still taken.
      if (p->los <= now)
        continue;
      pass_ = *p;
      // A dip behind the mask shorter than the pre-position is followed through, as one pass with the next
      // stretch.
      for (++p; p != found.passes.end() && p->aos - pass_.los < prePositionLead(); ++p) {
        // With a lead of 120 s, a LOS at 600 s and the next AOS at 660 s leave a gap of 60 s, and
        // the two stretches become one pass; a gap of 120 s ends the loop. The dip has to be
        // stored before pass_.los moves on below, since it begins at the old LOS.
        dips_.push_back({pass_.los, p->aos});
        if (p->maxElevationDeg > pass_.maxElevationDeg) {
          pass_.maxElevationDeg = p->maxElevationDeg;
          pass_.culmination = p->culmination;
        }
        pass_.los = p->los;
        pass_.losAzimuthDeg = p->losAzimuthDeg;
        pass_.losIsDecay = p->losIsDecay;
      }
      return;
    }
    // Both cases end the search early, and the messages below tell them apart from a satellite
    // that just does not rise.
    if (found.decayed || found.alwaysUp)
      break;
  }
  if (found.decayed)
    station::fail("the elements of " + options_.satellite + " give no position from " + utcText(found.stoppedAt) +
                  " on (the satellite has decayed): nothing is moved");
  if (found.alwaysUp)
    station::fail(options_.satellite + " stays above the horizon: there is no pass to follow (track " +
                  options_.satellite + " --for MINUTES follows it)");
  station::fail(options_.satellite +
                (options_.dryRun
                     ? " does not rise within " + std::to_string(static_cast<int>(dryRunSearchDays)) + " days"
                     : std::string(" does not rise within the next hour: nothing is moved")));
}

// Builds pass_ by hand for a span of minutes: AOS is now, and LOS is the end of the span or the
// moment the satellite sets, if that is sooner. The satellite must already be above the mask at
// its azimuth, or the run fails.
void Tracker::spanFromNow() {
  const orbit::Instant now = timeNow();
  const orbit::Instant end = now + *options_.forMinutes * 60.0;
  auto lookAt = [&](orbit::Instant t) {
    const orbit::Propagation p = propagator_->at(t);
    if (p.status != orbit::PropagationStatus::ok)
      station::fail("the elements of " + options_.satellite + " give no position at " + utcText(t) +
                    " (the satellite has decayed): nothing is moved");
    return observer_->lookFromTeme(p.state, t);
  };
  const orbit::LookAngles first = lookAt(now);
  if (first.elevationDeg < settings_.horizon.elevationAt(first.azimuthDeg)) {
    char text[200];
    std::snprintf(text, sizeof text, "%s is below the horizon now (elevation %.1f): nothing is moved",
                  options_.satellite.c_str(), first.elevationDeg);
    station::fail(text);
  }
  // Until the end of the span, or until it sets within it.
  const orbit::PassSearchResult found =
      orbit::findPasses(*propagator_, *observer_, now, end, orbit::PassSearch{settings_.horizon, -90.0});
  pass_ = orbit::Pass{};
  pass_.aos = now;
  pass_.los = end;
  // With ten minutes asked for and a set after seven, LOS lies seven minutes from now; a satellite
  // that stays up keeps all ten.
  if (!found.alwaysUp && !found.passes.empty() && found.passes.front().los < end)
    pass_.los = found.passes.front().los;
  pass_.aosAzimuthDeg = first.azimuthDeg;
  // Once this is set, aosPoint() uses it in place of the mask's elevation.
  spanStartElevation_ = first.elevationDeg;
  pass_.losAzimuthDeg = lookAt(pass_.los).azimuthDeg;
  pass_.culmination = now;
  pass_.maxElevationDeg = first.elevationDeg;
  // Looks once a minute, so the highest point is the best of these samples and the true peak may
  // lie between two of them. It serves the description and the log, not the pointing.
  for (orbit::Instant t = now; t < pass_.los; t = t + 60.0) {
    const double elevation = lookAt(t).elevationDeg;
    if (elevation > pass_.maxElevationDeg) {
      pass_.maxElevationDeg = elevation;
      pass_.culmination = t;
    }
  }
}

// In a real run this blocks until the pre-position time and opens the devices only then. A stop
// during the wait sets ending_ and returns before any device object is made. A dry run skips the
// wait, the trace and the rig.
void Tracker::openDevices() {
  if (!options_.dryRun) {
    // Nothing moves before the pre-position time.
    if (!waitShowing(pass_.aos - prePositionLead())) {
      ending_ = "stopped before AOS";
      return;
    }
    // A trace that cannot be written is noted and the run goes on without it, since traceRow()
    // does nothing while the file is not open.
    if (options_.traceFile) {
      trace_.open(*options_.traceFile, std::ios::out | std::ios::trunc);
      if (!trace_)
        note("cannot write the trace " + options_.traceFile->string() + ": " + std::strerror(errno));
      else
        trace_ << station::traceHeader() << '\n' << std::flush;
    }
  }
  if (settings_.rotator)
    rotator_ = devices_.rotator(*settings_.rotator);
  // The rig is opened only when the satellite has a link to tune.
  if (settings_.rig && !options_.dryRun && (satellite_.downlink || satellite_.uplink))
    radio_ = devices_.radio(*settings_.rig, settings_.vfo, satellite_.uplink.has_value());
  // The first attempt to open goes the same way as later ones, so a device that is down now is
  // tried again during the pass.
  reconnect(timeNow());
}

// Computes where the satellite will be and chooses the azimuth path for it, with limits_ as known
// at that moment. run() calls it once; reconnect() calls it again when the rotator comes back with
// other limits, and then only the rest of the pass counts.
void Tracker::planPass() {
  // The pass from now (when it is already up) to LOS, one point a cycle.
  const orbit::Instant from = std::max(pass_.aos, timeNow());
  std::vector<TrackPoint> track;
  for (orbit::Instant t = from;; t = t + settings_.cycleSeconds) {
    // The last step is cut back to LOS so that the track ends exactly there: with a 1 s cycle and
    // 2.5 s left, the points lie at 0, 1, 2 and 2.5 s.
    const orbit::Instant at = std::min(t, pass_.los);
    const orbit::Propagation p = propagator_->at(at);
    if (p.status != orbit::PropagationStatus::ok)
      break;
    const orbit::LookAngles look = observer_->lookFromTeme(p.state, at);
    track.push_back(TrackPoint{at, look.azimuthDeg, look.elevationDeg});
    if (at >= pass_.los)
      break;
  }
  // While the rotator's position is unknown, the path is chosen as if it already stood at the AOS
  // azimuth.
  const double current = rotatorPosition_ ? rotatorPosition_->azimuth : pass_.aosAzimuthDeg;
  path_ = planAzimuthPath(track, limits_, settings_.flip, current);
  followAzimuth_ = path_.startUnwrapped;
  // Until this is set reconnect() does not plan, so the first connection leaves the planning to
  // run().
  pathPlanned_ = true;
}

// At 6 deg/s a whole turn takes 360 / 6 = 60 s. The lead also decides in findNextPass() how long a
// dip may be and still be followed through, so changing the speed or the pre-position time can
// change what counts as one pass.
double Tracker::prePositionLead() const {
  // The rotator's position is not known before it is opened: time enough for a whole turn.
  return tracker::prePositionLead(settings_.prePositionSeconds, 360.0 / settings_.rotatorSpeedDegS,
                                  settings_.cycleSeconds);
}

// Usable only after planPass(), because the azimuth and the flip come from path_.
Pointing Tracker::aosPoint() const {
  // With --for the span begins with the satellite up: where it is then.
  const double elevation = spanStartElevation_.value_or(settings_.horizon.elevationAt(pass_.aosAzimuthDeg));
  return pointingFor(path_.startUnwrapped, elevation, path_.flipped, limits_);
}

void Tracker::printPass() {
  const char* limitsFrom = rotatorState_.up ? "from the rotator"
                           : rotator_       ? "assumed: the rotator did not answer"
                                            : "assumed: no rotator in the settings";
  output_.out << passDescription(options_.satellite, satellite_.catalogNumber, pass_, path_, limits_, limitsFrom);
  // A pass in progress (or a span with --for) is joined where the satellite stands: no turn to its AOS point.
  if (timeNow() < pass_.aos) {
    const Pointing aosPoint = this->aosPoint();
    // The -1 marks the turn as unknown, and prePositionDescription() then leaves the time out.
    const double turn = rotatorPosition_ ? turnSeconds(*rotatorPosition_, aosPoint, settings_.rotatorSpeedDegS) : -1.0;
    output_.out << prePositionDescription(pass_.aos - prePositionLead(), aosPoint, turn, settings_.rotatorSpeedDegS);
  }
  for (const auto& [from, to] : dips_)
    output_.out << "dip      " << utcText(from) << " to " << utcText(to) << " behind the mask: followed through\n";
  output_.out.flush();
}

// Runs cycles until AOS, each aimed at the AOS point, so a rotator that fails and comes back in
// this time is sent there again. The rig is tuned in these cycles as well.
void Tracker::prePosition() {
  if (!ending_.empty())
    return;
  char text[120];
  std::snprintf(text, sizeof text, "pre-positioning to azimuth %.1f", path_.startAzimuth);
  showStatus(text);
  // Cycles fall on whole multiples of the cycle length: with 5 s and the clock at 1002.3, the
  // first is at 1005.
  double t = std::ceil(timeNow().unixSeconds / settings_.cycleSeconds) * settings_.cycleSeconds;
  for (; t < pass_.aos.unixSeconds; t += settings_.cycleSeconds) {
    if (!waitUntil(orbit::Instant{t})) {
      ending_ = "stopped before AOS";
      return;
    }
    if (!cycle(orbit::Instant{t}, Phase::prePosition))
      return;
  }
}

void Tracker::followPass() {
  if (!ending_.empty())
    return;
  const double step = settings_.cycleSeconds;
  // Starts at AOS itself or, when the pass is already up, at the next whole multiple of the step.
  // A cycle that falls exactly on LOS is still run.
  double t = std::max(pass_.aos.unixSeconds, std::ceil(timeNow().unixSeconds / step) * step);
  while (t <= pass_.los.unixSeconds) {
    if (!waitUntil(orbit::Instant{t})) {
      ending_ = "stopped during the pass";
      return;
    }
    if (!cycle(orbit::Instant{t}, Phase::pass))
      return;
    // A cycle held up by a device that does not answer: the next one is the next that has not gone by.
    t += step;
    const double now = timeNow().unixSeconds;
    // With a step of 2 s, t at 102 and the clock at 105.1, t becomes ceil(52.55) * 2 = 106. The
    // cycles at 102 and 104 are dropped; run late, they would send out-of-date positions in a
    // burst.
    if (t < now)
      t = std::ceil(now / step) * step;
  }
}

// Does the work of one moment t and returns false only when the elements give no position; device
// faults are handled inside and the pass goes on. reconnect() comes first because it can choose
// the path anew, and the pointing below must use that path.
bool Tracker::cycle(orbit::Instant t, Phase phase) {
  reconnect(timeNow());
  const orbit::Propagation p = propagator_->at(t);
  if (p.status != orbit::PropagationStatus::ok) {
    ending_ = "the elements give no position (the satellite has decayed)";
    note(options_.satellite + ": " + ending_);
    return false;
  }
  const orbit::LookAngles look = observer_->lookFromTeme(p.state, t);
  // Before AOS the antenna waits at the AOS point, where the satellite will rise above the horizon.
  Pointing pointing = aosPoint();
  if (phase == Phase::pass) {
    // followAzimuth_ carries the unwrapped azimuth from one cycle to the next. Without the update
    // the next step would start from an old azimuth.
    const PathStep step = stepOnPath(look.azimuthDeg, look.elevationDeg, path_.flipped, followAzimuth_, limits_);
    pointing = step.pointing;
    followAzimuth_ = step.unwrapped;
  }
  // These counters rise only when a command succeeds, so comparing them afterwards tells the trace
  // what was sent in this cycle.
  const int positionsBefore = positionsSent_, frequenciesBefore = frequenciesSent_;
  if (rotator_ && rotatorState_.up && positionNeedsSending(lastPosition_, pointing, settings_.rotatorThresholdDeg))
    sendPosition(pointing);
  if (radio_ && radioState_.up)
    tuneRadio(look.rangeRateKmS);
  traceRow(t, look, pointing, positionsSent_ != positionsBefore, frequenciesSent_ != frequenciesBefore);
  if (output_.status != nullptr) {
    char text[200];
    if (phase == Phase::pass)
      std::snprintf(text, sizeof text, "following at azimuth %.1f elevation %.1f", look.azimuthDeg, look.elevationDeg);
    else
      std::snprintf(text, sizeof text, "pre-positioned at azimuth %.1f, AOS in %.0f s", pointing.azimuth,
                    std::max(0.0, pass_.aos - t));
    std::string line = text;
    if (satellite_.downlink) {
      std::snprintf(text, sizeof text, ", Doppler %+.0f Hz on the downlink",
                    receiveFrequency(satellite_.downlink->hz, look.rangeRateKmS) - satellite_.downlink->hz);
      line += text;
    }
    showStatus(line);
  }
  return true;
}

// The target and the count change only when the rotator accepts the command. After a fault the old
// target is cleared by reconnect(), so a rotator that comes back is not judged by where it was
// sent before.
void Tracker::sendPosition(Pointing target) {
  if (DeviceError e = rotator_->setPosition(target)) {
    fault(rotatorState_, "rotator", *e);
    return;
  }
  answered(rotatorState_, "rotator");
  lastPosition_ = target;
  ++positionsSent_;
}

// Sets the modes once per connection, then the downlink, then the uplink. The first fault ends the
// call, because fault() has closed the rig and anything sent after that would only count as
// another fault.
void Tracker::tuneRadio(double rangeRateKmS) {
  if (!modesSet_) {
    if (satellite_.downlink) {
      if (DeviceError e = radio_->setMode(LinkRole::downlink, satellite_.downlink->mode))
        return fault(radioState_, "rig", *e);
    }
    if (satellite_.uplink) {
      if (DeviceError e = radio_->setMode(LinkRole::uplink, satellite_.uplink->mode))
        return fault(radioState_, "rig", *e);
    }
    // Set only after both modes are accepted; if the second one fails, both are sent again on the
    // next connection.
    modesSet_ = true;
  }
  auto tune = [&](LinkRole role, double wanted, std::optional<double>& held, std::optional<double>& asked) {
    // Rounded first, so that the value compared, the value sent and the value remembered are the
    // same whole number of hertz.
    wanted = std::round(wanted);
    if (!frequencyNeedsSending(held, asked, wanted, settings_.dopplerThresholdHz))
      return true;
    double back = 0.0;
    if (DeviceError e = radio_->setFrequency(role, wanted, back)) {
      fault(radioState_, "rig", *e);
      return false;
    }
    answered(radioState_, "rig");
    asked = wanted;
    // The asked value and the one handed back by the call are kept apart, since both go into the
    // decision whether to send next time.
    held = back;
    ++frequenciesSent_;
    return true;
  };
  if (satellite_.downlink &&
      !tune(LinkRole::downlink, receiveFrequency(satellite_.downlink->hz, rangeRateKmS), heldDownlink_, askedDownlink_))
    return;
  if (satellite_.uplink)
    tune(LinkRole::uplink, transmitFrequency(satellite_.uplink->hz, rangeRateKmS), heldUplink_, askedUplink_);
}

// Opens each device that is down and whose retry time has come, and forgets what was remembered
// from its earlier connection. It does not wait, so callers run it as often as they like.
void Tracker::reconnect(orbit::Instant now) {
  if (rotator_ && !rotatorState_.up && now >= rotatorState_.retryAt) {
    if (DeviceError e = rotator_->open()) {
      fault(rotatorState_, "rotator", *e);
    } else {
      // Only a command that succeeds shows the rotator works: over the network model the daemon accepts the
      // connection even when the rotator behind it is dead.
      rotatorState_.up = true;
      const RotatorLimits assumed = limits_;
      limits_ = rotator_->limits();
      Pointing current;
      // A position that cannot be read is not treated as a fault here: rotatorPosition_ keeps what
      // it had, or stays empty.
      if (!rotator_->position(current))
        rotatorPosition_ = current;
      lastPosition_.reset(); // where it stands now is not known to be where it was sent
      // The path follows the rotator's own limits, learnt now. A rotator back with the limits the path was
      // chosen for keeps that path: chosen again mid-pass, from the rest of the pass, it could swing round.
      if (pathPlanned_ && assumed != limits_)
        planPass();
    }
  }
  if (radio_ && !radioState_.up && now >= radioState_.retryAt) {
    if (DeviceError e = radio_->open()) {
      fault(radioState_, "rig", *e);
    } else {
      radioState_.up = true;
      // The rig may have been switched off or retuned in the meantime, so the modes are sent again
      // and no earlier frequency is relied on.
      modesSet_ = false;
      heldDownlink_.reset();
      heldUplink_.reset();
      askedDownlink_.reset();
      askedUplink_.reset();
    }
  }
}

// Counts and reports a failed call, closes the device and sets the time of the next attempt. The
// state and the name must belong together: "rotator" closes the rotator, any other name the rig,
// and that object must exist.
void Tracker::fault(DeviceState& state, const char* device, const std::string& message) {
  // A call cut short by the stop signal is no fault of the device.
  if (stop_.stopRequested())
    return;
  const orbit::Instant now = timeNow();
  ++state.faults;
  // The summary has room for one message, so the first fault is kept and later ones only raise the
  // count.
  if (firstFault_.empty())
    firstFault_ = std::string(device) + ": " + message;
  char pause[64];
  std::snprintf(pause, sizeof pause, "; trying again in %g s", state.pauseSeconds);
  note(std::string(device) + ": " + message + (options_.dryRun ? "" : pause));
  if (std::string_view(device) == "rotator")
    rotator_->close();
  else
    radio_->close();
  state.up = false;
  state.answering = false;
  // Uses the pause just announced and doubles it afterwards: starting from 1 s, the pauses are 1,
  // 2, 4, 8, 16 and then 30 s, as 32 is cut to the limit.
  state.retryAt = now + state.pauseSeconds;
  state.pauseSeconds = std::min(state.pauseSeconds * 2.0, longestPauseSeconds);
}

// Called after a command has succeeded, not after a mere open. A device that opens but refuses its
// commands therefore keeps its growing pauses. The note is written only if there was a fault
// before, so the first success of an undisturbed run is silent.
void Tracker::answered(DeviceState& state, const char* device) {
  if (state.answering)
    return;
  if (state.faults > 0)
    note(std::string(device) + ": answers again");
  state.answering = true;
  state.pauseSeconds = 1.0;
}

// Puts a message into TRACK.LOG and, as a rule, on the error stream. When errors go to a terminal
// but no status output is set, the message goes to the log alone.
void Tracker::note(const std::string& message) {
  // A dry run leaves the station's files as they are.
  if (options_.dryRun || options_.check) {
    output_.errors << "track: " << message << '\n' << std::flush;
    return;
  }
  logNote(message);
  if (statusShown_) {
    // Above the status line, which is drawn again by the next cycle.
    *output_.status << "\r\033[K" << std::flush;
    output_.errors << "track: " << message << '\n' << std::flush;
  } else if (!output_.errorsToTerminal || output_.status != nullptr) {
    output_.errors << "track: " << message << '\n' << std::flush;
  }
}

// Opens the log on first use and shares the stream with writeLogLine(). Each line is flushed,
// because the watchdog's _Exit would lose anything still in the buffer.
void Tracker::logNote(const std::string& message) {
  if (!log_.is_open())
    log_.open(options_.stationDirectory / "TRACK.LOG", std::ios::out | std::ios::app);
  log_ << station::trackNoteLine(timeNow(), options_.satellite, message) << '\n' << std::flush;
}

// Returns true once t is reached and false on a stop, and a stop wins even if t has already
// passed. A time in the past returns without sleeping.
bool Tracker::waitUntil(orbit::Instant t) {
  // Slices of at most a fifth of a second, so that a stop is seen soon even if a signal's wake-up is missed.
  while (!stop_.stopRequested()) {
    const orbit::Instant at = timeNow();
    if (t - at <= 0.0)
      return true;
    clock_.sleepUntil(std::min(t.unixSeconds, at.unixSeconds + 0.2));
  }
  return false;
}

bool Tracker::waitShowing(orbit::Instant t) {
  if (output_.status == nullptr)
    return waitUntil(t);
  while (timeNow() < t) {
    char text[120];
    std::snprintf(text, sizeof text, "waiting for AOS at %s, in %.0f s", utcText(pass_.aos).c_str(),
                  std::ceil(pass_.aos - timeNow()));
    showStatus(text);
    // Wakes at the next whole second, or at t if that is sooner: at 100.3 the next is 101, so the
    // countdown shown goes down second by second.
    const orbit::Instant next{std::min(t.unixSeconds, std::floor(timeNow().unixSeconds) + 1.0)};
    if (!waitUntil(next))
      return false;
  }
  return true;
}

// The carriage return goes back to the start of the line, and the escape at the end clears what a
// longer text left behind. statusShown_ tells note() to clear the line first and run() to finish
// it with a newline.
void Tracker::showStatus(const std::string& text) {
  if (output_.status == nullptr)
    return;
  *output_.status << "\r" << options_.satellite << ": " << text << "\033[K" << std::flush;
  statusShown_ = true;
}

// Does nothing without a park setting or a rotator object. With limits of 0 to 360, a park azimuth
// of 400 becomes 360.
void Tracker::park() {
  if (!settings_.park || !rotator_)
    return;
  // The park position as given, held within the rotator's limits.
  const Pointing park{std::clamp(settings_.park->azimuth, limits_.minAzimuth, limits_.maxAzimuth),
                      std::clamp(settings_.park->elevation, limits_.minElevation, limits_.maxElevation)};
  // After a stop it tries once; after LOS until the deadline.
  const bool stopped = stop_.stopRequested();
  char text[80];
  std::snprintf(text, sizeof text, "parking at azimuth %.1f elevation %.1f", park.azimuth, park.elevation);
  showStatus(text);
  while (true) {
    reconnect(timeNow());
    if (rotatorState_.up) {
      if (DeviceError e = rotator_->setPosition(park)) {
        fault(rotatorState_, "rotator", *e);
      } else {
        answered(rotatorState_, "rotator");
        ++positionsSent_;
        return;
      }
    }
    // After a stop, one failed attempt ends the parking. Otherwise it sleeps until the next
    // attempt is due or the deadline comes, whichever is first, and gives up at the deadline.
    const orbit::Instant next = std::min(rotatorState_.retryAt, deadline());
    if (stopped || timeNow() >= deadline() || !waitUntil(next))
      return;
  }
}

// Adds the one line that sums up the run: the commands that succeeded, the faults of both devices
// together, the first fault and ending_, which is empty when nothing cut the pass short.
void Tracker::writeLogLine() {
  station::TrackedPass record{
      options_.satellite, pass_,  positionsSent_, frequenciesSent_, rotatorState_.faults + radioState_.faults,
      firstFault_,        ending_};
  const std::string line = station::trackPassLine(record);
  if (!log_.is_open())
    log_.open(options_.stationDirectory / "TRACK.LOG", std::ios::out | std::ios::app);
  log_ << line << '\n' << std::flush;
  // Tested after the flush, so a full disk shows up as well as a file that could not be opened.
  // Unlike a missing trace, a missing summary fails the run.
  if (!log_)
    station::fail("cannot write " + (options_.stationDirectory / "TRACK.LOG").string() + ": " + std::strerror(errno));
}

void Tracker::traceRow(orbit::Instant t, const orbit::LookAngles& look, Pointing pointing, bool positionSent,
                       bool frequencySent) {
  if (!trace_.is_open())
    return;
  station::TraceRow row{t,  look.azimuthDeg,  look.elevationDeg,  look.rangeKm, look.rangeRateKmS, {},
                        {}, pointing.azimuth, pointing.elevation, positionSent, frequencySent};
  // The row holds the frequencies wanted at this moment, not those last sent: while the change is
  // below the Doppler threshold, the rig may stand a little beside them. A link the satellite
  // lacks leaves its field empty.
  if (satellite_.downlink)
    row.downlinkHz = std::round(receiveFrequency(satellite_.downlink->hz, look.rangeRateKmS));
  if (satellite_.uplink)
    row.uplinkHz = std::round(transmitFrequency(satellite_.uplink->hz, look.rangeRateKmS));
  trace_ << station::traceLine(row) << '\n' << std::flush;
}

} // namespace tracker
