/*
 * Turns the command line into a TrackerOptions and gives it, with the system clock, a stop control
 * and the Hamlib devices, to one Tracker whose run() supplies the exit status. Arguments are
 * handled left to right and the first one that ends the program decides, so a --help after a bad
 * argument is not reached. The clock, stop control and devices are built only once the whole line
 * is accepted. A station::Failure from run() is printed, handed to the tracker's refused() and
 * turned into a status.
 */
#include "track/main_program.h"

#include "runtime/failure.h"
#include "station/exit_status.h"
#include "station/value_text.h"
#include "track/tracker.h"

#include <cmath>
#include <iostream>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace tracker {

namespace {

constexpr std::string_view usage =
    "Usage: track [--dry-run] [--trace FILE] [--for MINUTES] NAME\n"
    "       track --check NAME\n"
    "       track --list-models\n"
    "Follows the pass of the satellite NAME (its station name in STATION.CFG) that is up now or rises within\n"
    "the hour: turns the rotator to the AOS azimuth before AOS, points it through the pass and tunes the rig\n"
    "to the Doppler-shifted downlink and uplink, parks the rotator after LOS and ends. Reads STATION.CFG in the\n"
    "current directory (the station directory) and appends one line per pass to TRACK.LOG there.\n"
    "  --dry-run      print the next pass, whenever it is, and the azimuth path it would follow, and end\n"
    "                 without moving anything\n"
    "  --trace FILE   write every cycle (time, azimuth, elevation, range, range rate, frequencies) as CSV\n"
    "  --for MINUTES  follow the satellite from now for that long (one that is always up, such as a\n"
    "                 geostationary one), or until it sets\n"
    "  --check        open the rotator and the rig, print their position, limits, frequencies and modes, end\n"
    "  --list-models  print Hamlib's rotator and rig models (number, maker, model, status)\n"
    "  --help, --version\n";

// The upper bound is 10080 minutes and is itself accepted; 0, 10081 and text that decimalNumber
// cannot read give nullopt.
std::optional<double> minutes(std::string_view text) {
  const std::optional<double> value = station::decimalNumber(text);
  if (!value || *value <= 0.0 || *value > 7.0 * 24.0 * 60.0)
    return std::nullopt;
  return value;
}

// Run by hand: the terminal is the tracker's own, in the foreground (a batch file's background track is not).
bool runByHand() {
  // The order matters: tcgetpgrp is asked only once standard output is known to be a terminal.
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1 && tcgetpgrp(STDOUT_FILENO) == getpgrp();
}

} // namespace

int trackMain(int argc, char** argv) {
  TrackerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help") {
      std::cout << usage;
      return station::exitDone;
    }
    if (a == "--version") {
      std::cout << "track " << STATION_VERSION << '\n';
      return station::exitDone;
    }
    if (a == "--list-models") {
      std::cout << hamlibModelList();
      return station::exitDone;
    }
    if (a == "--dry-run") {
      options.dryRun = true;
    } else if (a == "--check") {
      options.check = true;
    } else if (a == "--for" && i + 1 < argc) {
      // The increment consumes the value, so the loop does not take it for the satellite's name. A
      // --for in last place fails the i + 1 < argc test and is reported as unexpected.
      options.forMinutes = minutes(argv[++i]);
      if (!options.forMinutes) {
        std::cerr << "track: --for \"" << argv[i] << "\": expected the minutes, more than 0 and at most a week\n";
        return station::exitWrongInput;
      }
    } else if (a == "--trace" && i + 1 < argc) {
      options.traceFile = argv[++i];
    } else if (!a.empty() && a[0] != '-' && options.satellite.empty()) {
      // A second bare word finds the name already filled and becomes an error, so a name with
      // spaces must be quoted.
      options.satellite = a;
    } else {
      std::cerr << "track: unexpected argument \"" << a << "\"\n" << usage;
      return station::exitWrongInput;
    }
  }
  if (options.satellite.empty()) {
    std::cerr << "track: name the satellite\n" << usage;
    return station::exitWrongInput;
  }
  // Tested after the loop, so the options may come in any order.
  if (options.check && (options.dryRun || options.forMinutes || options.traceFile)) {
    std::cerr << "track: --check goes alone with the satellite's name\n" << usage;
    return station::exitWrongInput;
  }
  // The tracker is declared after these three objects and so is destroyed before them.
  station::SystemClock clock;
  SystemStopControl stop(clock);
  HamlibDevices devices;
  // The guard owns the terminal during the pass: faults then go to TRACK.LOG only. By hand, the terminal is
  // the tracker's: a status line, and the faults above it.
  const bool byHand = !options.dryRun && !options.check && runByHand();
  // Declared outside the try block so that the handler can still call refused() on it.
  Tracker tracker(options, clock, stop, devices,
                  TrackerOutput{std::cout, std::cerr, isatty(STDERR_FILENO) == 1, byHand ? &std::cout : nullptr});
  try {
    return tracker.run();
  } catch (const station::Failure& failure) {
    std::cerr << "track: " << failure.message() << '\n';
    tracker.refused(failure.message());
    // A settings error (a wrong model or option among them) is the operator's to correct, as a wrong command line.
    return station::exitStatusOf(failure);
  }
}

} // namespace tracker
