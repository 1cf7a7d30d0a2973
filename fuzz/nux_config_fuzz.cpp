// NUX.CFG as the guard reads it: three lines cut at their ";", two numbers, then one call sign a line; and the
// port specification made of its first line.
#include <algorithm>
#include <array>

#include "fuzz/fuzz_station.h"
#include "nux/guard.h"

using namespace station;

namespace {

class NoSerialDevices final : public SerialDevices {
public:
  std::unique_ptr<SerialPort> open(const PortSettings& /*settings*/) override {
    std::fprintf(stderr, "the configuration reader opened a port\n");
    std::abort();
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzStation& station = fuzz::FuzzStation::instance();
  station.write("NUX.CFG", fuzz::bytesOf(data, size));
  test::FakeClock clock;
  test::FakeConsole console(&clock);
  Channels channels;
  NoSerialDevices devices;
  Guard guard(clock, console.console, channels, devices);
  fuzz::runGuarded([&] {
    guard.readGuardConfig();
    const GuardConfig& config = guard.config();
    fuzz::requireSettingText(config.portSpec);
    fuzz::requireSettingText(config.initCommand);
    fuzz::requireSettingText(config.heardCommand);
    for (const std::string& call : config.expectedCalls)
      fuzz::requireSettingText(call);
    // The port specification: a malformed one is "Bad file name" and nothing else.
    try {
      const PortSettings settings = parsePortSpec(config.portSpec + std::string(fixedPortOptions));
      constexpr std::array speeds{75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200};
      fuzz::require(std::find(speeds.begin(), speeds.end(), settings.speed) != speeds.end(), "a listed speed");
      fuzz::require(settings.dataBits >= 5 && settings.dataBits <= 8, "5 to 8 data bits");
      fuzz::require(settings.dataBits != 8 || settings.parity == Parity::None, "8 data bits only with parity N");
    } catch (const Failure& failure) {
      fuzz::require(failure.message() == message::badFileName, "a bad port specification is \"Bad file name\"");
    }
  });
  return 0;
}
