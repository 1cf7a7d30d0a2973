// status: the station's pages (what it does, its coming passes and its history), and a server for them.

#include <iostream>

#include "runtime/failure.h"
#include "station/exit_status.h"
#include "status/program.h"

int main(int argc, char** argv) {
  try {
    status::StatusOptions options = status::parseStatusOptions({argv + 1, argv + argc});
    if (options.help || options.version) {
      std::cout << (options.help ? status::statusUsage : "status " STATION_VERSION "\n");
      return 0;
    }
    status::StatusProgram program(std::move(options), std::cerr);
    program.run(status::systemNow());
    program.serve();
    return station::exitDone;
  } catch (const station::Failure& failure) {
    std::cerr << "status: " << failure.message() << "\n";
    return station::exitStatusOf(failure);
  }
}
