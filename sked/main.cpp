// sked: predicts the station's passes from current element sets and writes the pass listing SCHEDULE.DMP.

#include "runtime/failure.h"
#include "sked/predictor.h"
#include "station/exit_status.h"

#include <ctime>
#include <iostream>

int main(int argc, char** argv) {
  try {
    station::PredictorOptions options = station::parsePredictorOptions({argv + 1, argv + argc});
    if (options.help || options.version) {
      std::cout << (options.help ? station::predictorUsage() : "sked " STATION_VERSION "\n");
      return station::exitDone;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const orbit::Instant start{static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9};
    station::Predictor(std::move(options), start, std::cout, std::cerr).run();
    return station::exitDone;
  } catch (const station::Failure& failure) {
    std::cerr << "sked: " << failure.message() << "\n";
    return station::exitStatusOf(failure);
  }
}
