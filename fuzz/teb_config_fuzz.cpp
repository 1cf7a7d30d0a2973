// TEB.CFG as the updater reads it: two items, each cut at its ";".
#include "fuzz/fuzz_station.h"
#include "teb/updater.h"

using namespace station;

// Writes the input as TEB.CFG, has a fresh Updater read it, and checks both settings that come
// back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzStation& station = fuzz::FuzzStation::instance();
  station.write("TEB.CFG", fuzz::bytesOf(data, size));
  test::FakeConsole console;
  Channels channels;
  Updater updater(console.console, channels);
  fuzz::runGuarded([&] {
    const UpdaterConfig config = updater.readUpdaterConfig();
    fuzz::requireSettingText(config.orbitDirectory);
    fuzz::requireSettingText(config.bulletinFile);
    // The result is dropped: forming the path from whatever directory text was read is itself the
    // check.
    hostPath(config.orbitDirectory + std::string(orbit_file::fileName));
  });
  return 0;
}
