// drim end to end: the real program in a temporary station directory, its clock set by libfaketime.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/station_directory.h"
#include "support/tmux.h"

namespace station {
namespace {

using test::ProcessOptions;
using test::ProcessResult;
using test::StationDirectory;

// The fixtures are found from the path of this source file, not from the current directory, so the
// source tree must be in place when the tests run.
const std::filesystem::path fixtures = std::filesystem::path(__FILE__).parent_path() / "fixtures" / "converter";

std::string fixture(const std::string& name) {
  std::ifstream file(fixtures / name, std::ios::binary);
  EXPECT_TRUE(file) << "no fixture " << name;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// 20 December 2026 (a year ending in 6, where counts are held as multiples of 16), the clock standing still.
ProcessResult runDrim(const StationDirectory& station, const std::string& at = "2026-12-20 10:00:00") {
  ProcessOptions options;
  options.directory = station.path();
  options.fakeStart = at;
  options.freezeClock = true;
  ProcessResult result = test::runProcess(test::programPath("drim"), options);
  EXPECT_FALSE(result.timedOut);
  // The status is 0 even when drim ends with an error stop, so the tests tell a failure by the
  // output and the files left behind.
  EXPECT_EQ(result.exitStatus, 0);
  return result;
}

std::vector<std::string> filesIn(const StationDirectory& station) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(station.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The name is padded to eight columns, so it must not be longer than that: the subtraction is
// unsigned and would wrap. The 30 near the end is the figure that the second line of DRIM.CFG is
// set against.
std::string itpassPass(const std::string& name, const std::string& aos, const std::string& los) {
  return name + std::string(8 - name.size(), ' ') + "45210       " + aos + "  " + los + "    30  123\r\n";
}

TEST(ConverterDrim, HandWrittenListingsOfBothFormsBecomeTheirPassFiles) {
  for (const std::string form : {"itpass", "satellite_schedule"}) {
    SCOPED_TRACE(form);
    StationDirectory station;
    station.write("DRIM.CFG", fixture(form + "/DRIM.CFG"));
    station.write("SCHEDULE.DMP", fixture(form + "/SCHEDULE.DMP"));
    const ProcessResult result = runDrim(station);
    EXPECT_EQ(station.read("AOS.DMP"), fixture(form + "/expected-AOS.DMP"));
    EXPECT_NE(result.output.find("DRIM 1.16 - creates AOS.DMP for ZAV"), std::string::npos) << result.output;
    // The exact list also shows that no side file was left in the directory.
    EXPECT_EQ(filesIn(station), (std::vector<std::string>{"AOS.DMP", "DRIM.CFG", "SCHEDULE.DMP"}));
  }
}

// AOS.DMP a link to a pass file the station shares: the link stays and the shared file gets the passes.
TEST(ConverterDrim, APassFileThatIsALinkIsWrittenThroughTheLink) {
  StationDirectory station;
  station.write("DRIM.CFG", fixture("itpass/DRIM.CFG"));
  station.write("SCHEDULE.DMP", fixture("itpass/SCHEDULE.DMP"));
  station.write("shared/AOS.DMP", "old passes\r\n");
  std::filesystem::create_symlink("shared/AOS.DMP", station.file("AOS.DMP"));
  runDrim(station);
  EXPECT_TRUE(std::filesystem::is_symlink(station.file("AOS.DMP")));
  EXPECT_EQ(station.read("shared/AOS.DMP"), fixture("itpass/expected-AOS.DMP"));
  EXPECT_EQ(filesIn(station), (std::vector<std::string>{"AOS.DMP", "DRIM.CFG", "SCHEDULE.DMP", "shared"}));
}

// On a terminal the stale-data screen waits for a key; at a station that nobody attends it ends by itself.
TEST(ConverterDrim, TheStaleDataScreenOfAnUnattendedStationEndsByItself) {
  StationDirectory station;
  station.write("DRIM.CFG", "AO-16 ; priority\r\n5\r\n");
  // This pass began two hours before the clock's 10:00:00, which makes the listing stale.
  station.write("SCHEDULE.DMP", itpassPass("AO-16", "20 Dec 26 08:00:00", "20 Dec 26 08:10:00"));
  test::TmuxOptions options;
  options.directory = station.path();
  options.environment = {{"SPEAKER", "none"}, {"STATION_UNATTENDED", "1"}, {"STATION_UNATTENDED_WAIT", "1"}};
  // The shell prints the exit status after drim ends, and no key is ever sent. "ended 0" can
  // therefore appear only when the screen gave up waiting by itself and drim ended normally.
  test::TmuxSession session(
      "faketime '2026-12-20 10:00:00' " + test::programPath("drim").string() + "; echo \"ended $?\"", options);
  session.waitForText("Press any key to continue...");
  const test::TmuxScreen screen = session.waitForText("ended 0", std::chrono::milliseconds{10000});
  EXPECT_TRUE(screen.contains("Attention")) << screen.text();
}

// The same files saved by an editor on Linux, every CR LF a bare LF, give the same pass file with CR LF.
TEST(ConverterDrim, ListingsAndSettingsWithLineFeedEndsReadLikeTheirTwins) {
  const auto lineFeedEnds = [](std::string text) {
    std::erase(text, '\r');
    return text;
  };
  for (const std::string form : {"itpass", "satellite_schedule"}) {
    SCOPED_TRACE(form);
    StationDirectory station;
    station.write("DRIM.CFG", lineFeedEnds(fixture(form + "/DRIM.CFG")));
    station.write("SCHEDULE.DMP", lineFeedEnds(fixture(form + "/SCHEDULE.DMP")));
    // Makes sure that the listing really lost its CRs; otherwise the test would only repeat the
    // one with CR LF files.
    ASSERT_EQ(station.read("SCHEDULE.DMP").find('\r'), std::string::npos);
    runDrim(station);
    EXPECT_EQ(station.read("AOS.DMP"), fixture(form + "/expected-AOS.DMP"));
  }
}

// At 10:00:01 the count is one above the multiple of 16 of 10:00:00, and is held as that multiple.
TEST(ConverterDrim, StalenessAtTheSinglePrecisionBoundary) {
  // The second field counts seconds to the start of the pass and the third is its length, here ten
  // minutes. Counts of this size lie between 2^27 and 2^28, where a single-precision number has
  // steps of 16. So 10:00:01, which is 219837601, is held as 219837600, the count of 10:00:00.
  const std::string oldPassFile = "AO-16,219830400,  600,20 DEC 26 08:00:00   20 DEC 26 08:10:00    30, 1 \r\n";
  const std::string earlier = itpassPass("AO-16", "20 Dec 26 08:00:00", "20 Dec 26 08:10:00");
  {
    SCOPED_TRACE("latest AOS equal to the rounded now");
    StationDirectory station;
    station.write("DRIM.CFG", "AO-16 ; priority\r\n5\r\n");
    // The latest start, 10:00:00, equals the rounded clock. Equal is not older, so the pass file
    // is written although the true time is a second later.
    station.write("SCHEDULE.DMP", earlier + itpassPass("UO-11", "20 Dec 26 10:00:00", "20 Dec 26 10:12:00"));
    station.write("AOS.DMP", oldPassFile);
    runDrim(station, "2026-12-20 10:00:01");
    EXPECT_EQ(station.read("AOS.DMP"),
              oldPassFile + "UO-11,219837600,  720,20 DEC 26 10:00:00   20 DEC 26 10:12:00    30, 0 \r\n");
  }
  {
    SCOPED_TRACE("latest AOS one second less");
    StationDirectory station;
    station.write("DRIM.CFG", "AO-16 ; priority\r\n5\r\n");
    // This start is 219837599, one below the rounded clock, and must count as older. It may not be
    // rounded to a step of 16 itself, or it would become 219837600 and look current.
    station.write("SCHEDULE.DMP", earlier + itpassPass("UO-11", "20 Dec 26 09:59:59", "20 Dec 26 10:12:00"));
    // The tail is text that drim would not write, so a rewrite of the file could not go unnoticed.
    station.write("AOS.DMP", oldPassFile + "stays as it was");
    const ProcessResult result = runDrim(station, "2026-12-20 10:00:01");
    EXPECT_EQ(station.read("AOS.DMP"), oldPassFile + "stays as it was");
    EXPECT_NE(result.output.find("older than system time"), std::string::npos) << result.output;
  }
  {
    SCOPED_TRACE("no qualifying pass at all");
    StationDirectory station;
    // The limit of 50 is above the 30 that itpassPass writes, so the only pass does not qualify,
    // although it lies a year ahead. The same screen then comes up, and no pass file is made.
    station.write("DRIM.CFG", "AO-16 ; priority\r\n50\r\n");
    station.write("SCHEDULE.DMP", itpassPass("UO-11", "20 Dec 27 10:00:00", "20 Dec 27 10:12:00"));
    const ProcessResult result = runDrim(station, "2026-12-20 10:00:01");
    EXPECT_FALSE(station.exists("AOS.DMP"));
    EXPECT_NE(result.output.find("older than system time"), std::string::npos) << result.output;
  }
}

// Into a file, the banner comes first and the stale-data screen after it, although the screen is cleared
// right after the banner is printed.
TEST(ConverterDrim, PlainOutputKeepsTheBannerBeforeTheStaleScreen) {
  StationDirectory station;
  station.write("DRIM.CFG", "AO-16 ; priority\r\n5\r\n");
  station.write("SCHEDULE.DMP", itpassPass("UO-11", "20 Dec 26 09:59:59", "20 Dec 26 10:12:00"));
  const ProcessResult result = runDrim(station, "2026-12-20 10:00:01");
  EXPECT_TRUE(result.output.starts_with("DRIM 1.16 - creates AOS.DMP for ZAV from the pass listing SCHEDULE.DMP\n"))
      << result.output;
  EXPECT_NE(result.output.find("older than system time"), std::string::npos) << result.output;
  // Output that goes to a file must hold no escape character, so clearing the screen leaves no
  // trace in it.
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
}

TEST(ConverterDrim, FailuresEndWithTheStandardErrorStop) {
  struct Case {
    std::string name;
    std::string config;
    std::string listing;
    std::string message;
  };
  // The pass lies an hour after the clock's time, so stale data cannot be what stops these runs.
  const std::string pass = itpassPass("AO-16", "20 Dec 26 11:00:00", "20 Dec 26 11:10:00");
  const std::vector<Case> cases = {
      {"no SCHEDULE.DMP", "AO-16 ;\r\n5\r\n", "", "File not found"},
      {"DRIM.CFG without a semicolon", "AO-16\r\n5\r\n", pass, "Illegal function call"},
      {"a listing cut short after ITPASS", "AO-16 ;\r\n5\r\n", "ITPASS\r\n" + pass + pass, "Input past end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StationDirectory station;
    station.write("DRIM.CFG", c.config);
    // An empty listing stands for no file at all, which the first case needs.
    if (!c.listing.empty()) {
      station.write("SCHEDULE.DMP", c.listing);
    }
    station.write("AOS.DMP", "old\r\n");
    const ProcessResult result = runDrim(station);
    // The address after this text is left out of the comparison, so only the message and the
    // module name have to match.
    EXPECT_NE(result.output.find(c.message + " in module DRIMCONV at address "), std::string::npos) << result.output;
    EXPECT_EQ(station.read("AOS.DMP"), "old\r\n");
  }
}

// A file-size limit of 1024 bytes makes the write fail part way, as a full disk would.
TEST(ConverterDrim, AFailedWriteLeavesTheOldPassFileWhole) {
  StationDirectory station;
  std::string listing;
  // Thirteen hours with three passes each give 39 lines of about 73 bytes, some 2800 bytes in all
  // and well past the limit of 1024.
  for (int hour = 10; hour < 23; ++hour) {
    for (const std::string minute : {"00", "20", "40"}) {
      const std::string time = std::to_string(hour) + ":" + minute;
      listing += itpassPass("AO-16", "20 Dec 26 " + time + ":00", "20 Dec 26 " + time + ":30");
    }
  }
  station.write("DRIM.CFG", "AO-16 ;\r\n5\r\n");
  station.write("SCHEDULE.DMP", listing);
  station.write("AOS.DMP", "old\r\n");
  ProcessOptions options;
  options.directory = station.path();
  // The clock stands an hour before the first pass, so the listing is current and the write is
  // really tried.
  options.fakeStart = "2026-12-20 09:00:00";
  options.freezeClock = true;
  // Going past the limit normally kills the process with SIGXFSZ. Ignoring the signal, which exec
  // passes on to drim, makes the write return an error instead. The program path after the script
  // becomes $0.
  options.arguments = {"-c", "ulimit -f 1 && trap '' XFSZ && exec \"$0\"", test::programPath("drim").string()};
  const ProcessResult result = test::runProcess("/bin/bash", options);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.output.find("Disk full in module DRIMCONV"), std::string::npos) << result.output;
  EXPECT_EQ(station.read("AOS.DMP"), "old\r\n");
  // The partial output must be gone too, not only kept out of AOS.DMP.
  EXPECT_EQ(filesIn(station), (std::vector<std::string>{"AOS.DMP", "DRIM.CFG", "SCHEDULE.DMP"}));
}

} // namespace
} // namespace station
