// drim: turns the pass listing SCHEDULE.DMP into the pass file AOS.DMP for zav.

#include "drim/converter.h"
#include "frame/program.h"

// Hands one converter run to the shared program frame, which answers --help and --version before
// it sets up the platform and returns 0 even when the run fails.
int main(int argc, char** argv) {
  const station::ProgramInfo info{
      .name = "drim",
      .moduleName = "DRIMCONV",
      .usage = "Usage: drim\n"
               "Reads DRIM.CFG (priority satellite, minimum elevation) and the pass listing SCHEDULE.DMP in the\n"
               "current directory and writes the pass file AOS.DMP for zav. When even the latest pass lies in the\n"
               "past it shows a warning and leaves AOS.DMP as it was.\n",
  };
  // The converter only borrows the platform's parts and is destroyed before the frame closes the
  // channels.
  return station::runProgram(argc, argv, info, [](station::Platform& platform) {
    station::Converter(platform.clock(), platform.console(), platform.channels()).run();
  });
}
