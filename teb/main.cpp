// teb: writes the elements of a Keplerian bulletin into the tracking program's orbit file.

#include "frame/program.h"
#include "teb/updater.h"

int main(int argc, char** argv) {
  const station::ProgramInfo info{
      "teb", "TEB_MAIN",
      "Usage: teb\n"
      "Reads TEB.CFG (the directory of IT.ORB; the element bulletin), then the bulletin, and writes its orbital\n"
      "elements into IT.ORB for every satellite that file already holds."};
  return station::runProgram(argc, argv, info, [](station::Platform& platform) {
    station::Updater updater(platform.console(), platform.channels());
    updater.run();
  });
}
