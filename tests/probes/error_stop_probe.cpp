// A program for the end-to-end tests of the program frame: it opens two channels, writes to them and the
// screen, and then fails with "Disk full" when PROBE_FAIL is set.

#include "frame/program.h"
#include "runtime/environment.h"

int main(int argc, char** argv) {
  const station::ProgramInfo info{"probe", "PROBE   ", "probe: writes OUT.TXT and LOG.NUX, then fails if asked\n"};
  return station::runProgram(argc, argv, info, [](station::Platform& platform) {
    station::Channels& channels = platform.channels();
    channels.openTextFile("LOG.NUX", 2, station::FileMode::Append);
    channels.writeText(2, "appended", true);
    channels.openTextFile("OUT.TXT", 1, station::FileMode::Output);
    channels.writeText(1, "written", true);
    platform.console().screen().printText("working", false);
    if (!station::environmentValue("PROBE_FAIL").empty()) {
      station::fail(station::message::diskFull);
    }
  });
}
