// zav on a real terminal (tmux, 80 x 25): the countdown as a person sees it, a page key, the command shell
// and Ctrl-C.

#include <gtest/gtest.h>

#include <string>

#include "support/process.h"
#include "support/station_directory.h"
#include "support/tmux.h"

namespace station::test {
namespace {

TEST(SchedulerTerminalTest, CountdownPageDownShellAndCtrlC) {
  StationDirectory station;
  // 2030-01-05 10:00:00 is pass-clock second 468000; the next pass is 10 h 20.5 min away.
  std::string passes = "AO-10,   505234,  900,05 Jan 30 20:20:34   05 Jan 30 20:35:34    45, 0 \r\n"
                       "UO-11,   505834,  720,05 Jan 30 20:30:34   05 Jan 30 20:42:34    12, 0 \r\n";
  for (int n = 3; n <= 30; ++n) {
    passes += "P" + std::to_string(n) + ",   " + std::to_string(510000 + 1000 * n) + ",  600,later, 0 \r\n";
  }
  station.write("AOS.DMP", passes);
  station.write("ZAV.CFG", station.path().string() + " ;\r\n30\r\n60\r\n0\r\n2\r\n11\r\n1\r\n14\r\n15\r\n12\r\n");

  TmuxOptions options;
  options.directory = station.path();
  // The operator's command shell: it waits for Enter.
  station.writeExecutable("shell.sh", "#!/bin/sh\necho IN THE SHELL\nread answer\n");
  options.environment = {{"TZ", "UTC"},
                         {"SPEAKER", "none"},
                         {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
                         {"COMSPEC", (station.path() / "shell.sh").string()}};
  TmuxSession session("faketime '2030-01-05 10:00:00' " + programPath("zav").string(), options);

  TmuxScreen screen = session.waitFor([](const TmuxScreen& shown) {
    return shown.rowText(8).find("AO-10") != std::string::npos && shown.rowText(25).find("┘") != std::string::npos;
  });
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

  session.sendKeys({"C-c"});
  session.waitForEnd();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(station.read("TRACK.BAT"), "CLS\r\n@ECHO Press Ctrl-C to abort batch file\r\n@PAUSE\r\n");
}

} // namespace
} // namespace station::test
