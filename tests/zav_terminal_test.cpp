// zav on a real terminal (tmux, 80 x 25): the countdown as a person sees it, a page key, the command shell
// and Ctrl-C.

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/process.h"
#include "support/pty_tnc.h"
#include "support/station_directory.h"
#include "support/tmux.h"

namespace station::test {
namespace {

const std::string abortForm = "CLS\r\n@ECHO Press Ctrl-C to abort batch file\r\n@PAUSE\r\n";

// A station whose next pass, AO-10, is 10 h 20.5 min after 2030-01-05 10:00:00 (pass-clock second 468000),
// with UO-11 overlapping it and 28 passes after those; the operator's command shell prints a line and waits
// for Enter. Returns the options that run a program there.
TmuxOptions countdownStation(StationDirectory& station) {
  std::string passes = "AO-10,   505234,  900,05 Jan 30 20:20:34   05 Jan 30 20:35:34    45, 0 \r\n"
                       "UO-11,   505834,  720,05 Jan 30 20:30:34   05 Jan 30 20:42:34    12, 0 \r\n";
  for (int n = 3; n <= 30; ++n) {
    passes += "P" + std::to_string(n) + ",   " + std::to_string(510000 + 1000 * n) + ",  600,later, 0 \r\n";
  }
  station.write("AOS.DMP", passes);
  station.write("ZAV.CFG", station.path().string() + " ;\r\n30\r\n60\r\n0\r\n2\r\n11\r\n1\r\n14\r\n15\r\n12\r\n");
  station.writeExecutable("shell.sh", "#!/bin/sh\necho IN THE SHELL\nread answer\n");
  TmuxOptions options;
  options.directory = station.path();
  options.environment = {{"TZ", "UTC"},
                         {"SPEAKER", "none"},
                         {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
                         {"COMSPEC", (station.path() / "shell.sh").string()}};
  return options;
}

bool showsCountdown(const TmuxScreen& shown) {
  return shown.rowText(8).find("AO-10") != std::string::npos && shown.rowText(25).find("┘") != std::string::npos;
}

TEST(SchedulerTerminalTest, CountdownPageDownShellAndCtrlC) {
  StationDirectory station;
  const TmuxOptions options = countdownStation(station);
  TmuxSession session("faketime '2030-01-05 10:00:00' " + programPath("zav").string(), options);

  TmuxScreen screen = session.waitFor(showsCountdown);
  EXPECT_EQ(screen.rowText(1).substr(0, 3), "┌");
  EXPECT_NE(screen.rowText(2).find("zav  Satellite pass scheduler  v1.16"), std::string::npos);
  EXPECT_NE(screen.rowText(2).find("01-05-2030   10:00:0"), std::string::npos);
  EXPECT_NE(screen.rowText(4).find("Time until next pass:  10:20."), std::string::npos);
  EXPECT_NE(screen.rowText(4).find("Passes remaining in que:    29"), std::string::npos);
  EXPECT_NE(screen.rowText(10).find("A -  UO-11"), std::string::npos);
  EXPECT_EQ(screen.cell(1, 1).attribute, 0x1B);  // frame: light cyan on blue
  EXPECT_EQ(screen.cell(8, 7).attribute, 0x1E);  // next pass: yellow
  EXPECT_EQ(screen.cell(8, 72).attribute, 0x1E); // the frame's "Next"
  EXPECT_EQ(screen.cell(2, 55).attribute, 0x1F); // the clock: bright white
  EXPECT_EQ(screen.cell(10, 9).attribute, 0x1C); // overlapping the next pass: light red
  EXPECT_EQ(screen.cell(11, 9).attribute, 0x1F);

  session.sendKeys({"PageDown"});
  screen =
      session.waitFor([](const TmuxScreen& shown) { return shown.rowText(10).find("N -  P15") != std::string::npos; });
  EXPECT_NE(screen.rowText(22).find("Z -  P27"), std::string::npos);
  EXPECT_EQ(screen.cell(10, 9).attribute, 0x1F);

  // Ctrl-S hands the terminal to the shell; leaving it brings the whole countdown back, on page A-M.
  session.sendKeys({"C-s"});
  screen = session.waitForText("IN THE SHELL");
  EXPECT_EQ(screen.rowText(8).find("AO-10"), std::string::npos);
  session.sendKeys({"Enter"});
  screen = session.waitFor([](const TmuxScreen& shown) {
    return shown.rowText(10).find("A -  UO-11") != std::string::npos &&
           shown.rowText(8).find("AO-10") != std::string::npos;
  });
  EXPECT_FALSE(screen.contains("IN THE SHELL"));
  EXPECT_EQ(screen.rowText(1).substr(0, 3), "┌");
  EXPECT_NE(screen.rowText(24).find("<Esc> = Edit satellite pass status"), std::string::npos);
  EXPECT_EQ(screen.cell(10, 9).attribute, 0x1C);

  // No shell with job control runs zav here: Ctrl-Z is a key that no command uses, and the countdown goes on.
  session.sendKeys({"C-z", "PageDown"});
  screen =
      session.waitFor([](const TmuxScreen& shown) { return shown.rowText(10).find("N -  P15") != std::string::npos; });
  EXPECT_TRUE(showsCountdown(screen)) << screen.text();

  session.sendKeys({"C-c"});
  session.waitForEnd();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(station.read("TRACK.BAT"), abortForm);
}

// zav started from an interactive shell with job control, its process id in zav.pid, the clock set by
// libfaketime in zav's own process (so that a signal sent to that id reaches zav itself).
std::string zavCommand() {
  return "sh -c 'echo $$ >zav.pid; exec env LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 "
         "FAKETIME=\"@2030-01-05 10:00:00\" " +
         programPath("zav").string() + "'";
}

int zavProcess(StationDirectory& station) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!station.exists("zav.pid") || station.read("zav.pid").empty()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "zav wrote no zav.pid";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::stoi(station.read("zav.pid"));
}

// The rows of the countdown that do not move with the clock (row 2 holds the time, row 4 the time to AOS).
std::string steadyRows(const TmuxScreen& screen) {
  std::string rows;
  for (int row = 1; row <= screen.rows; ++row) {
    if (row != 2 && row != 4) {
      rows += screen.rowText(row) + "\n";
    }
  }
  return rows;
}

bool processGone(int pid) {
  return kill(pid, 0) != 0 && errno == ESRCH;
}

// An interactive shell with job control, its prompt "$ ", that has started zav; returns the countdown's screen.
TmuxScreen startInJobShell(TmuxSession& session) {
  session.sendText("PS1='$ '\r");
  session.sendText(zavCommand() + "\r");
  const TmuxScreen shown = session.waitFor(showsCountdown);
  EXPECT_TRUE(showsCountdown(shown)) << shown.text();
  return shown;
}

TEST(SchedulerTerminalTest, StoppedAndContinuedItTakesRawModeAgainAndRepaintsEverything) {
  StationDirectory station;
  const TmuxOptions options = countdownStation(station);
  TmuxSession session("bash --norc --noprofile -i", options);
  const TmuxScreen before = startInJobShell(session);
  const int pid = zavProcess(station);
  ASSERT_GT(pid, 0);

  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  TmuxScreen screen = session.waitForText("Stopped");
  // The shell has the terminal, in its own mode: what it prints scrolls as usual.
  session.sendText("echo shell $((6*7))\r");
  session.waitForText("shell 42");

  session.sendText("fg\r");
  screen =
      session.waitFor([](const TmuxScreen& shown) { return showsCountdown(shown) && !shown.contains("shell 42"); });
  EXPECT_FALSE(screen.contains("Stopped")) << screen.text();
  EXPECT_EQ(steadyRows(screen), steadyRows(before));

  // Raw mode again: Ctrl-S is zav's command-shell key, not the terminal's XOFF.
  session.sendKeys({"C-s"});
  session.waitForText("IN THE SHELL");
  session.sendKeys({"Enter"});
  session.waitFor(showsCountdown);
  session.sendKeys({"C-c"});
  EXPECT_TRUE(session.waitFor([&](const TmuxScreen&) { return processGone(pid); }).programEnded || processGone(pid));
  EXPECT_EQ(station.read("TRACK.BAT"), abortForm);
}

// The countdown's frame, bottom border and all, moved up by one row: the row the shell then prints on is a line
// of its own below it.
bool frameAbovePrompt(const TmuxScreen& shown) {
  return shown.rowText(1).find("zav  Satellite pass scheduler") != std::string::npos &&
         shown.rowText(24).starts_with("└") && shown.rowText(25) == "$" && shown.cursorRow == 25;
}

// Ctrl-Z, a byte in raw mode, stops zav as the suspend key stops a program: the shell gets the terminal in its
// own mode, with its prompt below the countdown; fg brings the countdown back whole and in raw mode. At the
// end the prompt comes below the table too.
TEST(SchedulerTerminalTest, CtrlZStopsItAndFgBringsItBack) {
  StationDirectory station;
  const TmuxOptions options = countdownStation(station);
  TmuxSession session("bash --norc --noprofile -i", options);
  const TmuxScreen before = startInJobShell(session);

  session.sendKeys({"C-z"});
  TmuxScreen screen = session.waitForText("Stopped");
  EXPECT_EQ(screen.rowText(25), "$");
  EXPECT_EQ(screen.cursorRow, 25);
  session.sendText("echo shell $((6*7))\r");
  session.waitForText("shell 42");

  session.sendText("fg\r");
  screen =
      session.waitFor([](const TmuxScreen& shown) { return showsCountdown(shown) && !shown.contains("shell 42"); });
  EXPECT_EQ(steadyRows(screen), steadyRows(before));
  session.sendKeys({"C-s"});
  session.waitForText("IN THE SHELL");
  session.sendKeys({"Enter"});
  session.waitFor(showsCountdown);

  session.sendKeys({"C-c"});
  screen = session.waitFor(frameAbovePrompt);
  EXPECT_TRUE(frameAbovePrompt(screen)) << screen.text();
  EXPECT_EQ(station.read("TRACK.BAT"), abortForm);
}

// With its output going to a file, zav still hands the Ctrl-S shell the terminal in its normal mode: Enter runs
// the command typed, and what it prints shows on the terminal, not in the file. Also when zav runs as another
// user than the terminal's owner (after su), who may not open the terminal by its name.
TEST(SchedulerTerminalTest, TheShellGetsTheTerminalWhenTheOutputGoesToAFile) {
  for (const std::string user : {"", "nobody"}) {
    SCOPED_TRACE("user " + user);
    if (!user.empty() && (geteuid() != 0 || getpwnam(user.c_str()) == nullptr)) {
      continue; // only root runs a program as another user
    }
    StationDirectory station;
    TmuxOptions options = countdownStation(station);
    std::erase_if(options.environment, [](const auto& variable) { return variable.first == "COMSPEC"; });
    options.environment.emplace_back("COMSPEC", std::nullopt);
    std::string asUser;
    std::filesystem::path zav = programPath("zav");
    if (!user.empty()) {
      zav = programPathForAnyUser("zav"); // the build tree may lie where only its owner may enter
      std::filesystem::permissions(station.path(), std::filesystem::perms::all);
      for (const auto& file : std::filesystem::directory_iterator(station.path())) {
        std::filesystem::permissions(file.path(), std::filesystem::perms::all);
      }
      asUser = "runuser -u " + user + " -- ";
    }
    TmuxSession session(asUser + "faketime '2030-01-05 10:00:00' " + zav.string() + " > zav.log", options);
    const auto log = [&] { return station.exists("zav.log") ? station.read("zav.log") : std::string(); };
    const auto logged = [&](std::string_view line, int times = 1) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (countOf(log(), line) < times && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return countOf(log(), line) >= times;
    };
    ASSERT_TRUE(logged("Next pass: AO-10"));

    session.sendKeys({"C-s"});
    ASSERT_TRUE(logged("Key Ctrl-S: command shell"));
    session.sendText("echo shell $((6*7))\r");
    session.waitForText("shell 42");
    session.sendText("exit\r");
    ASSERT_TRUE(logged("Next pass: AO-10", 2)) << log(); // back in the countdown
    session.sendKeys({"C-c"});
    session.waitForEnd();
    EXPECT_EQ(station.read("TRACK.BAT"), abortForm);
    EXPECT_EQ(log().find("shell 42"), std::string::npos) << log();
  }
}

TEST(SchedulerTerminalTest, ResizesAndBackLeaveExactlyTheModelsScreen) {
  StationDirectory station;
  const TmuxOptions options = countdownStation(station);
  TmuxSession session("faketime '2030-01-05 10:00:00' " + programPath("zav").string(), options);
  const TmuxScreen before = session.waitFor(showsCountdown);
  ASSERT_TRUE(showsCountdown(before));

  // Narrower first: the terminal cuts or rewraps the rows that no longer fit.
  session.resize(60, 20);
  session.waitFor([](const TmuxScreen& shown) { return shown.columns == 60 && shown.contains("AO-10"); });
  session.resize(120, 40);
  TmuxScreen wide =
      session.waitFor([](const TmuxScreen& shown) { return shown.columns == 120 && showsCountdown(shown); });
  ASSERT_EQ(wide.columns, 120);
  // The model in the top left corner, nothing else anywhere.
  for (int row = 1; row <= 40; ++row) {
    const std::string text = wide.rowText(row);
    if (row <= 25) {
      if (row != 2 && row != 4) {
        EXPECT_EQ(text, before.rowText(row)) << "row " << row;
      }
    } else {
      EXPECT_EQ(text, "") << "row " << row;
    }
  }

  session.resize(80, 25);
  const TmuxScreen back =
      session.waitFor([](const TmuxScreen& shown) { return shown.columns == 80 && showsCountdown(shown); });
  EXPECT_EQ(steadyRows(back), steadyRows(before));
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (row != 2 && row != 4) {
        EXPECT_EQ(back.cell(row, column).attribute, before.cell(row, column).attribute) << row << "," << column;
      }
    }
  }
  session.sendKeys({"C-c"});
  session.waitForEnd();
  EXPECT_EQ(station.read("TRACK.BAT"), abortForm);
}

TEST(SchedulerTerminalTest, AHangUpEndsAsCtrlCEnds) {
  StationDirectory station;
  const TmuxOptions options = countdownStation(station);
  TmuxSession session(zavCommand(), options);
  ASSERT_TRUE(showsCountdown(session.waitFor(showsCountdown)));
  const int pid = zavProcess(station);
  ASSERT_GT(pid, 0);
  // The window closes: the terminal hangs up.
  session.tmux({"kill-server"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!processGone(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(processGone(pid));
  EXPECT_EQ(station.read("TRACK.BAT"), abortForm);
}

TEST(SchedulerTerminalTest, EscAndALetterInOneWriteAreTwoKeys) {
  StationDirectory station;
  const TmuxOptions options = countdownStation(station);
  TmuxSession session("faketime '2030-01-05 10:00:00' " + programPath("zav").string(), options);
  ASSERT_TRUE(showsCountdown(session.waitFor(showsCountdown)));
  // Esc opens the menu and "d" deletes the next pass: UO-11 is counted down to instead.
  session.sendBytes("\x1b"
                    "d");
  const TmuxScreen screen =
      session.waitFor([](const TmuxScreen& shown) { return shown.rowText(8).find("UO-11") != std::string::npos; });
  EXPECT_NE(screen.rowText(8).find("UO-11"), std::string::npos) << screen.text();
  session.sendKeys({"C-c"});
  session.waitForEnd();
}

} // namespace
} // namespace station::test
