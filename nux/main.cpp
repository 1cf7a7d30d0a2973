// nux: guards a satellite pass by asking the TNC which stations it has heard.

#include "devices/serial_port.h"
#include "frame/program.h"
#include "nux/guard.h"

// Hands the program's name, usage text and a callback to runProgram, whose result becomes the exit
// status.
int main(int argc, char** argv) {
  const station::ProgramInfo info{
      .name = "nux",
      .moduleName = "NUXGUARD",
      .usage = "Usage: nux\n"
               "Reads NUX.CFG (port, TNC commands, polls, wait, expected call signs) and the variable NUX, polls\n"
               "the TNC on COM1 or COM2 (the devices the variables COM1 and COM2 name, /dev/ttyS0 and /dev/ttyS1\n"
               "by default), writes ABORT.NUX when the pass is not heard and appends one line to LOG.NUX.\n",
  };
  return station::runProgram(argc, argv, info, [](station::Platform& platform) {
    // Declared before the Guard, which keeps a reference to it and opens the TNC port through it,
    // so it outlives the run.
    station::SystemSerialDevices devices;
    station::Guard(platform.clock(), platform.console(), platform.channels(), devices).runGuard();
  });
}
