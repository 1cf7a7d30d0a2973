// The station's programs as an operator runs them from a shell on a real terminal (tmux): keys typed ahead
// of a program that reads none, and a program sent to the background.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/process.h"
#include "support/station_directory.h"
#include "support/tmux.h"

namespace station::test {
namespace {

namespace fs = std::filesystem;

const fs::path kit = fs::path(__FILE__).parent_path().parent_path() / "examples" / "station";

// The kit's files `names` in a new station directory.
void copyFromKit(const StationDirectory& station, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    fs::copy(kit / std::string(name), station.file(name));
  }
}

TmuxOptions inStation(const StationDirectory& station) {
  TmuxOptions options;
  options.directory = station.path();
  options.environment = {{"SPEAKER", "none"}, {"TZ", "UTC"}};
  return options;
}

// The next command, typed while the shell still sleeps before teb, reaches the shell after teb.
TEST(StationTerminalTest, KeysTypedAheadSurviveTeb) {
  StationDirectory station;
  copyFromKit(station, {"TEB.CFG", "KEPS.TXT", "IT.ORB"});
  TmuxSession session("sleep 2; " + programPath("teb").string() + "; read next; echo \"GOT[$next]\"; sleep 30",
                      inStation(station));
  session.sendText("next\r");
  const TmuxScreen screen = session.waitForText("GOT[", std::chrono::milliseconds(10'000));
  EXPECT_TRUE(screen.contains("GOT[next]")) << screen.text();
  EXPECT_TRUE(screen.contains("TEB 1.16 - updating")) << screen.text();
}

// drim in the background of an interactive shell changes no terminal mode, asks the terminal nothing, and
// writes its pass file.
TEST(StationTerminalTest, DrimInTheBackgroundDoesItsWork) {
  StationDirectory station;
  copyFromKit(station, {"DRIM.CFG", "SCHEDULE.DMP"});
  TmuxSession session("bash --norc --noprofile -i", inStation(station));
  session.sendText("PS1='$ '\r");
  session.sendText("faketime '2026-12-20 09:00:00' " + programPath("drim").string() +
                   " >drim.out & wait; echo DONE-$((6*7))\r");
  // The shell's answer, not the command line it echoes.
  const TmuxScreen screen = session.waitForText("DONE-42", std::chrono::milliseconds(10'000));
  EXPECT_FALSE(screen.contains("Stopped")) << screen.text();
  ASSERT_TRUE(station.exists("AOS.DMP")) << screen.text();
  EXPECT_NE(station.read("AOS.DMP").find("SAT1"), std::string::npos);
  EXPECT_TRUE(station.read("drim.out").starts_with("DRIM 1.16 - creates AOS.DMP")) << station.read("drim.out");
}

} // namespace
} // namespace station::test
