// Hand-off to the station's batch files: TRACK.BAT in its launch and abort forms, UPDATE.BAT with a restart
// from nothing, the interactive command shell, and the out-of-passes screen.

#include <array>
#include <string>
#include <string_view>

#include "runtime/failure.h"
#include "zav/scheduler.h"

namespace station {

namespace {
constexpr int trackChannel = 1;

constexpr std::array<std::string_view, 3> abortLines = {"CLS", "@ECHO Press Ctrl-C to abort batch file", "@PAUSE"};

struct ScreenLine {
  int row;
  std::string_view text;
};
constexpr int outOfPassesColumn = 20;
constexpr std::array<ScreenLine, 4> outOfPassesLines = {{
    {10, "You have run out of satellite passes!"},
    {12, "Please check the file 'AOS.DMP' to insure"},
    {14, "that it contains current data."},
    {16, "(Press any key to exit)"},
}};
} // namespace

std::string Scheduler::trackBatchPath() const {
  return config.trackDirectory + "\\TRACK.BAT";
}

Next Scheduler::launchPass() {
  // The outer loop runs TRACK.BAT: a name the command processor could read more into ("AO 27", "A&B", a UTF-8
  // name) is written with each such byte as "_", so the pass is launched instead of stopping the station.
  channels_.openTextFile(trackBatchPath(), trackChannel, FileMode::Output);
  channels_.writeText(trackChannel, "CALL " + batchFileName(entry(nextPass).satellite) + ".BAT", true);
  channels_.closeAllFiles();
  note("Launch: " + entry(nextPass).satellite + ", TRACK.BAT written (CALL " +
       batchFileName(entry(nextPass).satellite) + ".BAT)");
  screen_.clearScreen();
  return Next::End;
}

Next Scheduler::abortBatch() {
  channels_.openTextFile(trackBatchPath(), trackChannel, FileMode::Output);
  for (const std::string_view line : abortLines) {
    channels_.writeText(trackChannel, line, true);
  }
  channels_.closeAllFiles();
  note("Abort: TRACK.BAT written with the abort form");
  return Next::End;
}

Next Scheduler::runUpdate() {
  note("Update: running UPDATE.BAT");
  screen_.clearScreen();
  console_.ringBell();
  commandProcessor_.runCommandProcessor("UPDATE.BAT");
  // Nothing of this run survives: startScheduler begins again from an empty state.
  channels_.closeAllFiles();
  return Next::StartFromNothing;
}

Next Scheduler::openCommandShell() {
  screen_.clearScreen();
  commandProcessor_.runCommandProcessor("");
  --nextPass;
  return startSchedulerScreen();
}

Next Scheduler::showOutOfPasses() {
  for (const ScreenLine& line : outOfPassesLines) {
    screen_.moveCursor(line.row, outOfPassesColumn);
    screen_.printText(line.text, true);
  }
  note(outOfPassesLines[0].text);
  console_.waitForAnyKey(unattendedKeyWait()); // a station that nobody attends goes on by itself
  return abortBatch();
}

} // namespace station
