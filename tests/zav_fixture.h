#pragma once
// What the scheduler's unit tests share: a scheduler over a fake clock, a fake console and a recording command
// processor, working in a temporary station directory.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/files.h"
#include "runtime/command_processor.h"
#include "station/pass_clock.h"
#include "support/failure_message.h"
#include "support/fake_clock.h"
#include "support/fake_console.h"
#include "support/station_directory.h"
#include "zav/scheduler.h"

namespace station::test {

// Records every command it is given and runs `onRun` in place of the processor.
class RecordingCommandProcessor final : public CommandProcessor {
public:
  std::vector<std::string> commands;
  std::function<void(std::string_view)> onRun;
  void runCommandProcessor(std::string_view command) override {
    commands.emplace_back(command);
    if (onRun) {
      onRun(command);
    }
  }
};

inline constexpr float normal = 0;
inline constexpr float deleted = -1;
inline constexpr float priority = 1;
inline constexpr float override_ = 2;

// Colours of the tests' ZAV.CFG, distinct so that every area can be told apart by its attribute.
inline constexpr int frameColour = 11;
inline constexpr int backgroundColour = 1;
inline constexpr int highlightColour = 14;
inline constexpr int textColour = 15;
inline constexpr int overlapColour = 12;
inline constexpr uint8_t attributeOf(int foreground) {
  return static_cast<uint8_t>(backgroundColour * 16 + foreground % 16 + (foreground >= 16 ? 128 : 0));
}

// 2030-01-05 10:00:00: pass-clock second 468000.
class SchedulerTest : public ::testing::Test {
protected:
  SchedulerTest() {
    scheduler.config = SchedulerConfig{.trackDirectory = station.path().string(),
                                       .launchLead = 30,
                                       .alertLead = 60,
                                       .hourOffset = 0,
                                       .minimumPasses = 0,
                                       .frameColour = frameColour,
                                       .backgroundColour = backgroundColour,
                                       .highlightColour = highlightColour,
                                       .textColour = textColour,
                                       .overlapColour = overlapColour};
    // As start-up leaves it: the whole screen is the text area.
    screen().useFullScreenRegion();
    screen().setColours(textColour, backgroundColour);
  }

  ConsoleModel& screen() { return fake.screen(); }
  // The pass-clock time the fake clock shows now.
  int32_t clockNow() { return currentPassClock(clock, 0); }

  // Adds a pass `offset` seconds after the clock's current time.
  void addPass(std::string satellite, int32_t offset, float duration = 600, float status = normal,
               std::string timesText = "times") {
    ++scheduler.passCount;
    PassRecord& record = scheduler.passTable[scheduler.passCount];
    record.satellite = std::move(satellite);
    record.aos = clockNow() + offset;
    record.duration = duration;
    record.timesText = std::move(timesText);
    record.status = status;
  }

  // The abort form of TRACK.BAT.
  static constexpr std::string_view abortForm = "CLS\r\n@ECHO Press Ctrl-C to abort batch file\r\n@PAUSE\r\n";

  FakeClock clock{2030, 1, 5, 10, 0, 0};
  FakeConsole fake{&clock};
  Channels channels;
  RecordingCommandProcessor processor;
  StationDirectory station;
  CurrentDirectory inStation{station.path()};
  Scheduler scheduler{clock, fake.console, channels, processor};
};

} // namespace station::test
