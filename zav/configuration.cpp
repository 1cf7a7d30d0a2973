// Configuration and start-up: ZAV.CFG, the start from nothing, and the loop that carries the scheduler from
// one flow to the next.

#include "runtime/failure.h"
#include "zav/scheduler.h"

namespace station {

Scheduler::Scheduler(Clock& clock, Console& console, Channels& channels, CommandProcessor& commandProcessor)
    : clock_(clock), console_(console), screen_(console.screen()), channels_(channels),
      commandProcessor_(commandProcessor) {}

void Scheduler::run() {
  console_.followEvents();
  Next next = Next::StartFromNothing;
  while (next != Next::End) {
    switch (next) {
    case Next::StartFromNothing:
      next = startScheduler();
      break;
    case Next::SelectPass:
      next = selectNextPass();
      break;
    case Next::CountDown:
      next = runMainCycle();
      break;
    case Next::End:
      break;
    }
  }
}

void Scheduler::leaveScreen() {
  screen_.moveCursor(screenRows, 1);
  screen_.printText("", true);
}

void Scheduler::readSchedulerConfig() {
  config = station::readSchedulerConfig(channels_);
}

Next Scheduler::startScheduler() {
  static_cast<SchedulerState&>(*this) = SchedulerState{};
  // The month table is a constant of the pass clock: nothing to fill.
  readPassFile(channels_, passTable, passCount);
  readSchedulerConfig();
  channels_.closeAllFiles();
  note("Started: " + std::to_string(passCount) + " passes in AOS.DMP");
  return startSchedulerScreen();
}

void Scheduler::note(std::string_view what) {
  const ClockReading reading = clock_.read();
  console_.note(dateText(reading) + " " + timeText(reading) + "  " + std::string(what));
}

Next Scheduler::startSchedulerScreen() {
  screen_.useFullScreenRegion();
  screen_.clearScreen();
  drawFrame();
  return Next::SelectPass;
}

} // namespace station
