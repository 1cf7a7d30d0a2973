// sked: predicts the station's passes from current element sets and writes the pass listing SCHEDULE.DMP.

#include "common/failure.h"
#include "sked/predictor.h"

#include <ctime>
#include <iostream>

int main(int argc, char** argv) {
  try {
    station::PredictorOptions options = station::parsePredictorOptions({argv + 1, argv + argc});
    if (options.help || options.version) {
      std::cout << (options.help ? station::predictorUsage() : "sked " STATION_VERSION "\n");
      return 0;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const orbit::Instant start{static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9};
    station::Predictor(std::move(options), start, std::cout, std::cerr).run();
    return 0;
  } catch (const station::Failure& failure) {
    std::cerr << "sked: " << failure.message() << "\n";
    return 2;
  }
}
