// DRIM.CFG as the converter reads it: the priority satellite cut at its ";", then the minimum elevation.
#include "drim/converter.h"
#include "fuzz/fuzz_station.h"

using namespace station;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzStation& station = fuzz::FuzzStation::instance();
  station.write("DRIM.CFG", fuzz::bytesOf(data, size));
  test::FakeClock clock;
  test::FakeConsole console(&clock);
  Channels channels;
  Converter converter(clock, console.console, channels);
  fuzz::runGuarded([&] {
    const ConverterConfig config = converter.readConverterConfig();
    fuzz::requireSettingText(config.prioritySatellite);
  });
  return 0;
}
