#include "track/main_program.h"

#include "runtime/failure.h"
#include "track/tracker.h"

#include <iostream>
#include <string_view>
#include <unistd.h>

namespace tracker {

namespace {

constexpr std::string_view usage =
    "Usage: track [--dry-run] [--trace FILE] NAME\n"
    "Follows the pass of the satellite NAME (its station name in STATION.CFG) that is up now or rises within\n"
    "the hour: turns the rotator to the AOS azimuth before AOS, points it through the pass and tunes the rig\n"
    "to the Doppler-shifted downlink and uplink, parks the rotator after LOS and ends. Reads STATION.CFG in the\n"
    "current directory (the station directory) and appends one line per pass to TRACK.LOG there.\n"
    "  --dry-run     print the pass and the azimuth path it would follow, and end without moving anything\n"
    "  --trace FILE  write every cycle (time, azimuth, elevation, range, range rate, frequencies) as CSV\n"
    "  --help, --version\n";

} // namespace

int trackMain(int argc, char** argv) {
  TrackerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help") {
      std::cout << usage;
      return 0;
    }
    if (a == "--version") {
      std::cout << "track " << STATION_VERSION << '\n';
      return 0;
    }
    if (a == "--dry-run") {
      options.dryRun = true;
    } else if (a == "--trace" && i + 1 < argc) {
      options.traceFile = argv[++i];
    } else if (!a.empty() && a[0] != '-' && options.satellite.empty()) {
      options.satellite = a;
    } else {
      std::cerr << "track: unexpected argument \"" << a << "\"\n" << usage;
      return 2;
    }
  }
  if (options.satellite.empty()) {
    std::cerr << "track: name the satellite\n" << usage;
    return 2;
  }
  try {
    SystemTrackerClock clock;
    HamlibDevices devices;
    // The guard owns the terminal during the pass: faults then go to TRACK.LOG only.
    Tracker tracker(options, clock, devices, TrackerOutput{std::cout, std::cerr, isatty(STDERR_FILENO) == 1});
    return tracker.run();
  } catch (const station::Failure& failure) {
    std::cerr << "track: " << failure.message() << '\n';
    return 1;
  }
}

} // namespace tracker
