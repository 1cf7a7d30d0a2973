// ZAV.CFG as the scheduler reads it at every start: ten comma-separated items, the first cut at its ";".
#include "fuzz/fuzz_station.h"
#include "zav/scheduler.h"

using namespace station;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzStation& station = fuzz::FuzzStation::instance();
  station.write("ZAV.CFG", fuzz::bytesOf(data, size));
  test::FakeClock clock;
  test::FakeConsole console(&clock);
  Channels channels;
  fuzz::NoCommandProcessor processor;
  Scheduler scheduler(clock, console.console, channels, processor);
  fuzz::runGuarded([&] {
    scheduler.readSchedulerConfig();
    channels.closeAllFiles();
    fuzz::requireSettingText(scheduler.config.trackDirectory);
    // The batch path made of the directory never fails to be formed.
    hostPath(scheduler.config.trackDirectory + "\\TRACK.BAT");
  });
  return 0;
}
