// Configuration and start-up: ZAV.CFG, the start from nothing, and the loop that carries the scheduler from
// one flow to the next.

#include "runtime/failure.h"
#include "runtime/number_text.h"
#include "runtime/text.h"
#include "zav/scheduler.h"

namespace station {

namespace {
constexpr int configChannel = 1;
} // namespace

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

SchedulerConfig readSchedulerConfig(Channels& channels) {
  SchedulerConfig config;
  channels.openTextFile("ZAV.CFG", configChannel, FileMode::Input);
  config.trackDirectory = settingText(channels.readItem(configChannel));
  const auto number = [&] { return numberValue(channels.readItem(configChannel)); };
  config.launchLead = toInt32(number());
  config.alertLead = static_cast<float>(number());
  config.hourOffset = static_cast<float>(number());
  config.minimumPasses = static_cast<float>(number());
  config.frameColour = toInt32(number());
  config.backgroundColour = toInt32(number());
  config.highlightColour = static_cast<float>(number());
  config.textColour = static_cast<float>(number());
  config.overlapColour = static_cast<float>(number());
  return config;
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
