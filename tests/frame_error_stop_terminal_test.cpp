// The standard error stop on a real terminal (tmux, 80 x 25): drim in a station without DRIM.CFG. With the
// console attended it waits for a key and then gives the terminal back as it found it; with standard output
// redirected it ends at once.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "support/process.h"
#include "support/station_directory.h"
#include "support/tmux.h"

namespace station::test {
namespace {

using std::chrono::milliseconds;

const std::regex messageLine("File not found in module DRIMCONV at address [0-9A-F]{4}:[0-9A-F]{4}");
constexpr std::string_view banner = "DRIM 1.16 - creates AOS.DMP for ZAV from the pass listing SCHEDULE.DMP";

TmuxOptions inStation(const StationDirectory& station) {
  TmuxOptions options;
  options.directory = station.path();
  options.environment = {{"SPEAKER", "none"}};
  return options;
}

void expectStopRows(const TmuxScreen& screen) {
  EXPECT_EQ(screen.rowText(1), banner);
  EXPECT_EQ(screen.rowText(2), "");
  EXPECT_TRUE(std::regex_match(screen.rowText(3), messageLine)) << screen.text();
  EXPECT_EQ(screen.rowText(4), "");
  EXPECT_EQ(screen.rowText(5), "Hit any key to return to system");
}

bool ended(const TmuxScreen& screen) {
  return screen.programEnded || screen.contains("ended ");
}

TEST(ErrorStopTerminalTest, AttendedConsoleWaitsForAKeyAndGivesTheTerminalBack) {
  StationDirectory station;
  // The shell around drim notes the terminal's settings before and after, and drim's exit status.
  TmuxSession session("stty -g > before.txt; " + programPath("drim").string() +
                          "; status=$?; stty -g > after.txt; echo \"ended $status\"; exit $status",
                      inStation(station));

  // The stop begins with a line end of its own, so an empty row parts the message from the banner.
  TmuxScreen screen = session.waitForText("Hit any key to return to system");
  expectStopRows(screen);

  // Nobody has pressed a key: drim is still waiting.
  screen = session.waitFor(ended, milliseconds{600});
  EXPECT_FALSE(ended(screen)) << screen.text();

  // A key that comes before the type-ahead has been emptied is thrown away, so a key is pressed until one is taken.
  const auto deadline = std::chrono::steady_clock::now() + milliseconds{5000};
  do {
    session.sendKeys({"x"});
    screen = session.waitFor(ended, milliseconds{1500});
  } while (!ended(screen) && std::chrono::steady_clock::now() < deadline);
  screen = session.waitForEnd();
  EXPECT_EQ(session.exitStatus(), 0);

  // The screen keeps what was shown; the key is not shown; the line end after it leaves the shell on row 6.
  expectStopRows(screen);
  EXPECT_EQ(screen.rowText(6), "ended 0");

  // The terminal is back in the mode the shell had (line editing and echo).
  EXPECT_FALSE(station.read("before.txt").empty());
  EXPECT_EQ(station.read("after.txt"), station.read("before.txt"));
}

// A station that nobody attends: the key wait ends by itself after the wait it is given, with the same screen.
TEST(ErrorStopTerminalTest, UnattendedStationEndsTheKeyWaitByItself) {
  StationDirectory station;
  TmuxOptions options = inStation(station);
  options.environment.push_back({"STATION_UNATTENDED", "1"});
  options.environment.push_back({"STATION_UNATTENDED_WAIT", "2"});
  TmuxSession session(programPath("drim").string() + "; echo \"ended $?\"", options);
  TmuxScreen screen = session.waitForText("Hit any key to return to system");
  const auto shown = std::chrono::steady_clock::now();
  screen = session.waitForText("ended 0", milliseconds{10000});
  EXPECT_GE(std::chrono::steady_clock::now() - shown, milliseconds{1500});
  expectStopRows(screen);
  EXPECT_EQ(screen.rowText(6), "ended 0");
}

// The message goes to the file; standard error, still the terminal, names the file that is missing.
TEST(ErrorStopTerminalTest, RedirectedOutputEndsWithoutAKeyWait) {
  StationDirectory station;
  TmuxSession session(programPath("drim").string() + " > out.txt; echo \"ended $?\"", inStation(station));
  const TmuxScreen screen = session.waitForText("ended 0");
  EXPECT_FALSE(screen.contains("Hit any key")) << screen.text();
  EXPECT_EQ(screen.rowText(1), "drim: DRIM.CFG: No such file or directory");
  EXPECT_EQ(screen.rowText(2), "ended 0");
  session.waitForEnd();

  const std::string output = station.read("out.txt");
  EXPECT_TRUE(std::regex_search(output, messageLine)) << output;
  EXPECT_EQ(output.find("Hit any key"), std::string::npos) << output;
}

// Standard error opened again on the same terminal (through /dev/tty) is the screen the stop is shown on: no
// line there parts the banner from the message.
TEST(ErrorStopTerminalTest, StandardErrorOnTheSameTerminalByAnotherNameNamesNoFile) {
  StationDirectory station;
  TmuxSession session(programPath("drim").string() + " 2>/dev/tty </dev/null; echo \"ended $?\"", inStation(station));
  const TmuxScreen screen = session.waitForText("ended 0");
  EXPECT_EQ(screen.rowText(1), banner);
  EXPECT_EQ(screen.rowText(2), "");
  EXPECT_TRUE(std::regex_match(screen.rowText(3), messageLine)) << screen.text();
  EXPECT_FALSE(screen.contains("No such file or directory")) << screen.text();
}

} // namespace
} // namespace station::test
