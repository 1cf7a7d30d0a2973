#pragma once
// The pass scheduler zav: loads the pass file, counts down to the next pass worth taking, lets the operator
// drop or re-mark passes, sounds the alert shortly before AOS and hands over to the station's batch files
// (TRACK.BAT, UPDATE.BAT).

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "console/console.h"
#include "devices/files.h"
#include "runtime/command_processor.h"
#include "station/next_pass.h"
#include "station/pass_file.h"
#include "station/zav_settings.h"

namespace station {

// What the scheduler does after one of its flows has ended. The flows that never return to their caller
// (a restart from nothing, a new choice of the next pass, the end of the program) say so by returning this.
enum class Next { StartFromNothing, SelectPass, CountDown, End };

// The two pages of the pass table: A-M shows the 13 passes after the next pass, N-Z the 13 after those.
enum class Page { AToM, NToZ };

// Everything a start of the scheduler begins afresh with.
struct SchedulerState {
  SchedulerConfig config;
  PassTable passTable;
  int32_t passCount = 0;
  int32_t nextPass = 0; // index into passTable of the pass counted down to, 0 before the first choice
  int32_t now = 0;      // pass-clock seconds, refreshed at every selection step and cycle iteration
  bool alertGiven = false;
  int32_t pageOffset = 0; // 0 for page A-M, 13 for page N-Z
  std::string minutesText;
};

class Scheduler : public SchedulerState {
public:
  Scheduler(Clock& clock, Console& console, Channels& channels, CommandProcessor& commandProcessor);

  // The whole run, from the first start to the hand-off.
  void run();
  // After the run: the cursor goes to a line of its own below the table (the screen scrolled up by one row), so
  // what prints next, such as the shell's prompt, does not land in the table.
  void leaveScreen();

  // Configuration and start-up.
  void readSchedulerConfig();
  Next startScheduler();
  // Start-up from its screen step on: whole screen as text area, cleared, the frame, then pass selection.
  Next startSchedulerScreen();

  // Next-pass selection and main cycle.
  Next selectNextPass();
  Next runMainCycle();

  // Hand-off batch files and exits.
  Next launchPass();
  Next abortBatch();
  Next runUpdate();
  Next openCommandShell();
  Next showOutOfPasses();

  // Countdown screen and alert.
  void drawFrame();
  void drawRowLabels(Page page);
  void fillPassRows();
  void showDateTime();
  void showTimeUntil();
  void showPassesRemaining();
  void showNextPass();
  bool alertDue() const;
  void soundAlert();

  // Keyboard commands and pass-table editor.
  // Returns what comes next when the key leaves the countdown; nothing when the iteration goes on.
  std::optional<Next> handleKey();
  void showPage(Page page);
  Next runEscMenu();
  void editPassStatus();
  std::string waitForKey();

  // The entry at `index`; past the end of the table, an empty record.
  const PassRecord& entry(int32_t index) const;
  int32_t tableCapacity() const;

  // A piece of a prompt on the bottom row; key letters blink.
  struct PromptPiece {
    std::string_view text;
    bool keyLetter = false;
  };

private:
  void setForeground(float colour);
  // A line about what the scheduler does, with the date and time, for a log when the screen is not a terminal.
  void note(std::string_view what);
  void printPrompt(int column, std::initializer_list<PromptPiece> pieces);
  std::string trackBatchPath() const;

  Clock& clock_;
  Console& console_;
  ConsoleModel& screen_;
  Channels& channels_;
  CommandProcessor& commandProcessor_;
};

// One row of the countdown frame (rows 10 to 22: the labels of page A-M), 80 code page 437 characters.
std::string frameRowText(int row);

} // namespace station
