// The road of a pass through a whole station: the kit's batch files (examples/station) around the real
// programs, the clock set by libfaketime, the simulated TNC on a pseudo-terminal. drim converts the listing,
// zav launches, STATION.BAT carries out TRACK.BAT and runs the satellite's batch file, nux guards the pass,
// LOG.NUX gains its line and the next zav selects the following pass. And the demo command, for one pass.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/pty_tnc.h"
#include "support/station_directory.h"
#include "support/tmux.h"

namespace station::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path sourceDirectory = fs::path(__FILE__).parent_path().parent_path();

// 2030 is a year of the pass clock's first digit, where every second is exact in single precision. The first
// pass begins a second later, so zav launches it at once.
constexpr const char* fakeStart = "2030-01-15 10:00:02";

// One pass line of the listing's first form: name in columns 1-6, AOS in 21-38, LOS in 41-58, elevation 63-64.
std::string passLine(const std::string& satellite, const std::string& aos, const std::string& los) {
  std::string line = satellite;
  line.resize(6, ' ');
  return line + "    4711      15 Jan 30 " + aos + "  15 Jan 30 " + los + "    45   123    245\r\n";
}

std::string listing(const std::vector<std::string>& passLines) {
  std::string text = "ITPASS  Pass predictions for the test station\r\n";
  for (int header = 0; header < 7; ++header) {
    text += "\r\n";
  }
  for (const std::string& line : passLines) {
    text += line;
  }
  return text;
}

// A pass of SAT1 at once, one of SAT2 at `second`, two more far off so that zav never runs short of passes.
std::string passesFrom(const std::string& second) {
  return listing({passLine("SAT1", "10:00:03", "10:00:13"), passLine("SAT2", second, "10:40:00"),
                  passLine("SAT1", "10:50:00", "11:00:00"), passLine("SAT2", "11:10:00", "11:20:00")});
}

// Replaces the number at the start of line `line` (from 1) of a CR LF file, keeping its comment.
std::string withNumber(std::string text, int line, const std::string& value) {
  std::size_t start = 0;
  for (int n = 1; n < line; ++n) {
    start = text.find("\r\n", start) + 2;
  }
  const std::size_t end = text.find_first_not_of("0123456789.-", start);
  return text.replace(start, end - start, value);
}

// A station laid from the kit, its settings made quick: launch 2 s before AOS, no alert (its tones would hold
// zav for a second and a half), polls half a second apart.
class KitStation {
public:
  KitStation() {
    for (const auto& entry : fs::directory_iterator(sourceDirectory / "examples" / "station")) {
      if (entry.path().filename().string().front() != '.') {
        fs::copy(entry.path(), station_.path() / entry.path().filename());
      }
    }
    std::string zav = station_.read("ZAV.CFG");
    zav = withNumber(withNumber(withNumber(zav, 2, "2"), 3, "0"), 5, "1");
    station_.write("ZAV.CFG", zav);
    setPolls(6);
  }

  void setPolls(int polls) {
    station_.write("NUX.CFG", withNumber(withNumber(station_.read("NUX.CFG"), 4, std::to_string(polls)), 5, "0.5"));
  }

  const StationDirectory& directory() const { return station_; }

  // The environment of the station's processes: the programs on PATH, the TNC as COM1, no sound.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment(const std::string& com1,
                                                                              int rounds = 0) const {
    const char* path = std::getenv("PATH");
    // The variable taken away comes first: the tmux driver hands the list to env(1) in this order.
    std::vector<std::pair<std::string, std::optional<std::string>>> result = {
        {"COMSPEC", std::nullopt},
        {"PATH", std::string(STATION_BIN_DIR) + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
        {"COM1", com1},
        {"SPEAKER", "none"},
        {"TZ", "UTC"},
        {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}};
    if (rounds > 0) {
      result.emplace_back("STATION_ROUNDS", std::to_string(rounds));
    }
    return result;
  }

private:
  StationDirectory station_;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

TEST(StationRoadTest, TwoPassesHeardOneAfterTheOther) {
  KitStation kit;
  const StationDirectory& station = kit.directory();
  // zav starts again some seconds after 10:00:05, once the first pass's AOS has gone by (how many depends on
  // how busy the machine is), and launches this pass 2 s before its AOS.
  station.write("SCHEDULE.DMP", passesFrom("10:00:14"));
  TncSimulator tnc({"--call", "SAT1-11", "--from-poll", "2"});
  ASSERT_FALSE(tnc.slavePath().empty());

  ProcessOptions options;
  options.directory = station.path();
  options.environment = kit.environment(tnc.slavePath(), 2);
  options.fakeStart = fakeStart;
  options.deadline = 30s;
  const ProcessResult run = runProcess(station.file("STATION.BAT"), options);

  ASSERT_FALSE(run.timedOut) << run.output << run.errorOutput;
  EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
  const std::vector<std::string> passFile = linesOf(station.read("AOS.DMP"));
  ASSERT_EQ(passFile.size(), 4U);
  EXPECT_TRUE(passFile[0].starts_with("SAT1,")) << passFile[0];
  EXPECT_TRUE(passFile[1].starts_with("SAT2,")) << passFile[1];
  // The second zav selected the following pass, of SAT2, and launched it.
  EXPECT_EQ(station.read("TRACK.BAT"), "CALL SAT2.BAT\r\n");
  const std::vector<std::string> log = linesOf(station.read("LOG.NUX"));
  ASSERT_EQ(log.size(), 2U) << station.read("LOG.NUX");
  EXPECT_TRUE(log[0].starts_with("SAT1    01-15-2030  10:00:0")) << log[0];
  EXPECT_TRUE(log[0].ends_with(" : Status = Pass OK")) << log[0];
  EXPECT_TRUE(log[1].starts_with("SAT2    01-15-2030  10:00:1")) << log[1];
  EXPECT_TRUE(log[1].ends_with(" : Status = Pass OK")) << log[1];
  EXPECT_FALSE(station.exists("ABORT.NUX"));
  EXPECT_FALSE(station.exists("ABORT.OLD"));
}

// A TNC that never hears: nux writes ABORT.NUX and the satellite's batch file takes it away. The next zav
// counts down to the following pass on the terminal; Ctrl-C there writes the abort form, whose pause a second
// Ctrl-C breaks, ending the loop.
TEST(StationRoadTest, PassNotHeardThenCtrlCEndsTheLoop) {
  KitStation kit;
  const StationDirectory& station = kit.directory();
  kit.setPolls(2);
  station.write("SCHEDULE.DMP", passesFrom("10:30:00"));
  TncSimulator tnc({});
  ASSERT_FALSE(tnc.slavePath().empty());

  TmuxOptions options;
  options.directory = station.path();
  options.environment = kit.environment(tnc.slavePath());
  // libfaketime is preloaded here without its wrapper program, which Ctrl-C would end along with the loop.
  TmuxSession session(std::string("set -- /usr/lib/*/faketime/libfaketime.so.1; LD_PRELOAD=$1 FAKETIME='@") +
                          fakeStart + "' FAKETIME_DONT_RESET=1 exec ./STATION.BAT",
                      options);

  TmuxScreen screen = session.waitFor(
      [](const TmuxScreen& shown) {
        return shown.rowText(8).find("SAT2") != std::string::npos && shown.rowText(25).find("┘") != std::string::npos;
      },
      15s);
  ASSERT_NE(screen.rowText(8).find("15 JAN 30 10:30:00"), std::string::npos) << screen.text();
  EXPECT_FALSE(station.exists("ABORT.NUX"));
  const std::string marker = station.read("ABORT.OLD");
  EXPECT_TRUE(marker.starts_with("01-15-2030 - 10:00:0")) << marker;
  EXPECT_NE(marker.find("N0CALL"), std::string::npos) << marker;
  const std::vector<std::string> log = linesOf(station.read("LOG.NUX"));
  ASSERT_EQ(log.size(), 1U);
  EXPECT_TRUE(log[0].ends_with(" : Retries =  1 : Status = No MHeard")) << log[0];

  session.sendKeys({"C-c"});
  screen = session.waitForText("Press any key to continue");
  EXPECT_EQ(screen.rowText(1), "Press Ctrl-C to abort batch file");
  EXPECT_NE(screen.rowText(2).find("Press any key to continue"), std::string::npos);
  session.sendKeys({"C-c"});
  session.waitForEnd();
  int status = session.exitStatus();
  for (const auto deadline = std::chrono::steady_clock::now() + 2s;
       status == -1 && std::chrono::steady_clock::now() < deadline; status = session.exitStatus()) {
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(station.read("TRACK.BAT"), "CLS\r\n@ECHO Press Ctrl-C to abort batch file\r\n@PAUSE\r\n");
  EXPECT_EQ(linesOf(station.read("LOG.NUX")).size(), 1U);
}

// The loop stops with its message rather than going round again when something it needs is missing.
TEST(StationRoadTest, MissingPartsStopTheLoopWithAMessage) {
  struct Case {
    std::string name;
    std::vector<std::string> missing; // files of the kit taken away
    std::string com1;         // the TNC's device
    std::string expectedText; // in the message
  };
  const std::vector<Case> cases = {
      // Without STATION.CFG the station cannot predict a listing of its own either.
      {"no listing", {"SCHEDULE.DMP", "STATION.CFG"}, "", "there is no listing SCHEDULE.DMP"},
      {"no satellite batch file", {"SAT1.BAT"}, "", "there is no batch file SAT1.BAT"},
      {"no TNC device", {}, "/dev/no-such-tnc", "the TNC's serial device /dev/no-such-tnc (COM1) is missing"},
      {"no guard settings", {"NUX.CFG"}, "", "NUX.CFG is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitStation kit;
    const StationDirectory& station = kit.directory();
    station.write("SCHEDULE.DMP", passesFrom("10:30:00"));
    for (const std::string& missing : c.missing) {
      fs::remove(station.file(missing));
    }
    TncSimulator tnc({});
    ProcessOptions options;
    options.directory = station.path();
    options.environment = kit.environment(c.com1.empty() ? tnc.slavePath() : c.com1);
    options.fakeStart = fakeStart;
    options.deadline = 20s;
    const ProcessResult run = runProcess(station.file("STATION.BAT"), options);
    ASSERT_FALSE(run.timedOut) << run.errorOutput;
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.errorOutput.find(c.expectedText), std::string::npos) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("STATION.BAT: the station stops."), std::string::npos) << run.errorOutput;
  }
}

TEST(StationRoadTest, DemoRunsOnePassWithoutAKeyboard) {
  StationDirectory base;
  ProcessOptions options;
  options.environment = {{"DEMO_PASSES", "1"},
                         {"DEMO_LEAD", "2"},
                         {"DEMO_BIN", std::string(STATION_BIN_DIR)},
                         {"DEMO_DIR", base.file("demo").string()},
                         {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}};
  options.fakeStart = "2030-01-15 10:00:00";
  options.deadline = 30s;
  const ProcessResult run = runProcess(sourceDirectory / "scripts" / "demo", options);

  ASSERT_FALSE(run.timedOut) << run.output << run.errorOutput;
  EXPECT_EQ(run.exitStatus, 0) << run.output << run.errorOutput;
  const std::vector<std::string> log = linesOf(base.read("demo/LOG.NUX"));
  ASSERT_EQ(log.size(), 1U);
  EXPECT_TRUE(log[0].starts_with("SAT1    01-15-2030  10:00:0")) << log[0];
  EXPECT_TRUE(log[0].ends_with("Status = Pass OK")) << log[0];
  EXPECT_NE(run.output.find("demo: LOG.NUX:\n" + log[0] + "\n"), std::string::npos) << run.output;
}

} // namespace
} // namespace station::test
