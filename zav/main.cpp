// zav, the pass scheduler of the station.

#include "console/terminal_signals.h"
#include "devices/exclusive_hold.h"
#include "frame/program.h"
#include "zav/scheduler.h"

int main(int argc, char** argv) {
  const station::ProgramInfo info{
      .name = "zav",
      .moduleName = "ZAV_1_16",
      .usage = "Usage: zav\n"
               "Counts down to the next satellite pass of AOS.DMP and hands over to the station's batch files.\n"
               "Reads AOS.DMP and ZAV.CFG in the current directory; rewrites AOS.DMP after an edit of a pass status;\n"
               "writes TRACK.BAT (CALL <satellite>.BAT, or the abort form) to the directory ZAV.CFG names;\n"
               "runs UPDATE.BAT when too few passes remain, then starts over.\n"
               "Keys: Esc edit, Ctrl-C abort, Ctrl-S command shell, Ctrl-U update, PgUp and PgDn page.\n"};
  return station::runProgram(argc, argv, info, [](station::Platform& platform) {
    // Two zav in one station would overwrite each other's edits of AOS.DMP and TRACK.BAT.
    const station::StationDirectoryHold hold("zav");
    // A hang-up of the terminal, or a request to stop (the outer loop passing on TERM, INT or HUP), ends the
    // countdown as Ctrl-C does: TRACK.BAT gets the abort form, and no launch can follow.
    station::answerEndSignalsWithKey("\x03");
    // Ctrl-Z stops the countdown as in any program of a shell with job control; fg brings it back whole.
    station::stopOnSuspendKey();
    station::Scheduler scheduler(platform.clock(), platform.console(), platform.channels(),
                                 platform.commandProcessor());
    scheduler.run();
    scheduler.leaveScreen();
  });
}
