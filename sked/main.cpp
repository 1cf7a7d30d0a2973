// sked: predicts the station's passes from current element sets and writes the pass listing SCHEDULE.DMP.

#include "common/clock.h"
#include "runtime/failure.h"
#include "sked/predictor.h"
#include "station/exit_status.h"

#include <iostream>

// A Failure becomes one line on standard error and the exit status that exitStatusOf picks for it.
// With both --help and --version the usage text wins. The clock is read once, so the whole run
// works from one instant.
int main(int argc, char** argv) {
  try {
    station::PredictorOptions options = station::parsePredictorOptions({argv + 1, argv + argc});
    if (options.help || options.version) {
      std::cout << (options.help ? station::predictorUsage() : "sked " STATION_VERSION "\n");
      return station::exitDone;
    }
    const orbit::Instant start{station::SystemClock().now()};
    station::Predictor(std::move(options), start, std::cout, std::cerr).run();
    return station::exitDone;
  } catch (const station::Failure& failure) {
    std::cerr << "sked: " << failure.message() << "\n";
    return station::exitStatusOf(failure);
  }
}
