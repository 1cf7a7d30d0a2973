// The road of a pass through a whole station: the kit's batch files (examples/station) around the real
// programs, the clock set by libfaketime, the simulated TNC on a pseudo-terminal. drim converts the listing,
// zav launches, STATION.BAT carries out TRACK.BAT and runs the satellite's batch file, nux guards the pass,
// LOG.NUX gains its line and the next zav selects the following pass. And the demo command, for one pass.

#include <gtest/gtest.h>
#include <signal.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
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

// STATION.LOG's lines of passes (satellite `loop` left out) and of the loop itself.
std::vector<std::string> logLines(const std::string& log, bool ofTheLoop) {
  std::vector<std::string> lines;
  for (const std::string& line : linesOf(log)) {
    if ((line.find("  loop  ") == 20) == ofTheLoop)
      lines.push_back(line);
  }
  return lines;
}

TEST(StationRoadTest, TwoPassesHeardOneAfterTheOther) {
  KitStation kit;
  const StationDirectory& station = kit.directory();
  // zav starts again some seconds after 10:00:05, once the first pass's AOS has gone by (how many depends on
  // how busy the machine is), and launches this pass 2 s before its AOS.
  station.write("SCHEDULE.DMP", passesFrom("10:00:14"));
  // The pass file and TRACK.BAT are links to files shared with other programs; the links stay.
  station.write("shared/README", "");
  fs::create_symlink("shared/AOS.DMP", station.file("AOS.DMP"));
  fs::create_symlink("shared/TRACK.BAT", station.file("TRACK.BAT"));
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
  EXPECT_TRUE(fs::is_symlink(station.file("AOS.DMP")));
  EXPECT_TRUE(fs::is_symlink(station.file("TRACK.BAT")));
  const std::vector<std::string> passFile = linesOf(station.read("shared/AOS.DMP"));
  ASSERT_EQ(passFile.size(), 4U);
  EXPECT_TRUE(passFile[0].starts_with("SAT1,")) << passFile[0];
  EXPECT_TRUE(passFile[1].starts_with("SAT2,")) << passFile[1];
  // The second zav selected the following pass, of SAT2, and launched it.
  EXPECT_EQ(station.read("shared/TRACK.BAT"), "CALL SAT2.BAT\r\n");
  const std::vector<std::string> log = linesOf(station.read("LOG.NUX"));
  ASSERT_EQ(log.size(), 2U) << station.read("LOG.NUX");
  EXPECT_TRUE(log[0].starts_with("SAT1    01-15-2030  10:00:0")) << log[0];
  EXPECT_TRUE(log[0].ends_with(" : Status = Pass OK")) << log[0];
  EXPECT_TRUE(log[1].starts_with("SAT2    01-15-2030  10:00:1")) << log[1];
  EXPECT_TRUE(log[1].ends_with(" : Status = Pass OK")) << log[1];
  EXPECT_FALSE(station.exists("ABORT.NUX"));
  EXPECT_FALSE(station.exists("ABORT.OLD"));
}

// TERM sent to the outer loop reaches zav, which ends as Ctrl-C ends it (the abort form of TRACK.BAT), and
// the loop ends after it: nothing is left running.
TEST(StationRoadTest, TermToTheLoopEndsZavAsCtrlCAndThenTheLoop) {
  KitStation kit;
  const StationDirectory& station = kit.directory();
  station.write("SCHEDULE.DMP",
                listing({passLine("SAT1", "10:30:00", "10:40:00"), passLine("SAT2", "10:50:00", "11:00:00"),
                         passLine("SAT1", "11:10:00", "11:20:00"), passLine("SAT2", "11:30:00", "11:40:00")}));
  TmuxOptions options;
  options.directory = station.path();
  options.environment = kit.environment("/dev/null");
  TmuxSession session(std::string("set -- /usr/lib/*/faketime/libfaketime.so.1; LD_PRELOAD=$1 FAKETIME='@") +
                          fakeStart + "' FAKETIME_DONT_RESET=1 exec ./STATION.BAT",
                      options);
  TmuxScreen screen = session.waitFor(
      [](const TmuxScreen& shown) {
        return shown.rowText(8).find("SAT1") != std::string::npos && shown.rowText(25).find("┘") != std::string::npos;
      },
      15s);
  ASSERT_NE(screen.rowText(8).find("10:30:00"), std::string::npos) << screen.text();
  const int loop = std::stoi(session.tmux({"list-panes", "-a", "-F", "#{pane_pid}"}));
  ASSERT_EQ(kill(loop, SIGTERM), 0);
  screen = session.waitForEnd();
  EXPECT_TRUE(screen.contains("TERM received: the loop ends.")) << screen.text();
  EXPECT_EQ(station.read("TRACK.BAT"), "CLS\r\n@ECHO Press Ctrl-C to abort batch file\r\n@PAUSE\r\n");
  const std::vector<std::string> ends = logLines(station.read("STATION.LOG"), true);
  ASSERT_EQ(ends.size(), 1U) << station.read("STATION.LOG");
  EXPECT_EQ(ends[0], "01-15-2030  10:00:0" + ends[0].substr(19, 1) + "  loop  TERM received: the loop ends.");
}

// The processes whose current directory is `directory`: what a station run left behind.
std::vector<std::string> processesIn(const fs::path& directory) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::error_code unreadable;
    if (fs::read_symlink(entry.path() / "cwd", unreadable) == directory) {
      std::ifstream comm(entry.path() / "comm");
      std::string name;
      std::getline(comm, name);
      found.push_back(entry.path().filename().string() + " " + name);
    }
  }
  return found;
}

// TERM to the outer loop while a satellite's batch file runs nux, and while the abort form's pause waits for a
// key: the loop ends at once and no program of the station is left running without it.
TEST(StationRoadTest, TermToTheLoopLeavesNothingRunning) {
  for (const bool atThePause : {false, true}) {
    SCOPED_TRACE(atThePause ? "at the pause" : "during the pass");
    KitStation kit;
    const StationDirectory& station = kit.directory();
    kit.setPolls(60);
    station.write("SCHEDULE.DMP",
                  atThePause
                      ? listing({passLine("SAT1", "10:30:00", "10:40:00"), passLine("SAT2", "10:50:00", "11:00:00"),
                                 passLine("SAT1", "11:10:00", "11:20:00"), passLine("SAT2", "11:30:00", "11:40:00")})
                      : passesFrom("10:30:00"));
    TncSimulator tnc({});
    ASSERT_FALSE(tnc.slavePath().empty());
    TmuxOptions options;
    options.directory = station.path();
    options.environment = kit.environment(tnc.slavePath());
    TmuxSession session(std::string("set -- /usr/lib/*/faketime/libfaketime.so.1; LD_PRELOAD=$1 FAKETIME='@") +
                            fakeStart + "' FAKETIME_DONT_RESET=1 exec ./STATION.BAT",
                        options);
    if (atThePause) {
      session.waitFor([](const TmuxScreen& shown) { return shown.rowText(8).find("SAT1") != std::string::npos; }, 15s);
      session.sendKeys({"C-c"});
      session.waitForText("Press any key to continue");
    } else {
      session.waitForText("Polling TNC for MHeard", 15s);
    }
    const int loop = std::stoi(session.tmux({"list-panes", "-a", "-F", "#{pane_pid}"}));
    ASSERT_EQ(kill(loop, SIGTERM), 0);
    const TmuxScreen screen = session.waitForEnd();
    EXPECT_TRUE(screen.contains("TERM received: the loop ends.")) << screen.text();
    std::vector<std::string> left = processesIn(station.path());
    for (const auto deadline = std::chrono::steady_clock::now() + 5s;
         !left.empty() && std::chrono::steady_clock::now() < deadline;) {
      left = processesIn(station.path());
    }
    EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
  }
}

// A TNC that never hears: nux writes ABORT.NUX and the satellite's batch file takes it away. The next zav
// counts down to the following pass on the terminal; Ctrl-C there writes the abort form, whose pause a second
// Ctrl-C breaks, ending the loop.
TEST(StationRoadTest, PassNotHeardThenCtrlCEndsTheLoop) {
  KitStation kit;
  const StationDirectory& station = kit.directory();
  kit.setPolls(2);
  station.write("SCHEDULE.DMP", passesFrom("10:30:00"));
  // The marker is a link to a file shared with other programs: it stays a link, emptied once acted on.
  station.write("shared/README", "");
  fs::create_symlink("shared/ABORT.NUX", station.file("ABORT.NUX"));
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
  EXPECT_TRUE(fs::is_symlink(station.file("ABORT.NUX")));
  EXPECT_EQ(station.read("shared/ABORT.NUX"), "");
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

// The loop stops with its message rather than going round again when something no later pass could do without
// is missing.
TEST(StationRoadTest, MissingPartsStopTheLoopWithAMessage) {
  struct Case {
    std::vector<std::string> missing; // files of the kit taken away
    std::string expectedText;         // in the message
  };
  const std::vector<Case> cases = {
      // Without STATION.CFG the station cannot predict a listing of its own either.
      {{"SCHEDULE.DMP", "STATION.CFG"}, "there is no listing SCHEDULE.DMP"},
      {{"NUX.CFG"}, "NUX.CFG is missing"},
      // zav ending without a pass handed over: its own last word, from its standard error.
      {{"zav"}, "zav ended without writing ./TRACK.BAT (zav: AOS.DMP: Permission denied)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing.front());
    KitStation kit;
    const StationDirectory& station = kit.directory();
    station.write("SCHEDULE.DMP", passesFrom("10:30:00"));
    for (const std::string& missing : c.missing) {
      fs::remove(station.file(missing));
    }
    TncSimulator tnc({});
    ProcessOptions options;
    options.directory = station.path();
    options.environment = kit.environment(tnc.slavePath());
    if (c.missing.front() == "zav") {
      // A zav that stops on a file it may not read, as the real one does.
      station.writeExecutable("bin/zav", "#!/bin/sh\necho 'zav: AOS.DMP: Permission denied' >&2\n");
      options.environment.emplace_back("PATH", station.file("bin").string() + ":" + *options.environment[1].second);
    }
    options.fakeStart = fakeStart;
    options.deadline = 20s;
    const ProcessResult run = runProcess(station.file("STATION.BAT"), options);
    ASSERT_FALSE(run.timedOut) << run.errorOutput;
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.errorOutput.find(c.expectedText), std::string::npos) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("STATION.BAT: the station stops."), std::string::npos) << run.errorOutput;
    const std::vector<std::string> stops = logLines(station.read("STATION.LOG"), true);
    ASSERT_EQ(stops.size(), 1U) << station.read("STATION.LOG");
    EXPECT_TRUE(stops[0].starts_with("01-15-2030  10:00:0")) << stops[0];
    EXPECT_NE(stops[0].find("  loop  the station stops: "), std::string::npos) << stops[0];
    EXPECT_NE(stops[0].find(c.expectedText), std::string::npos) << stops[0];
  }
}

// A fault of one pass is logged in STATION.LOG and the loop takes the next pass. A satellite whose name holds a
// blank is launched through the batch file with "_" for the blank.
TEST(StationRoadTest, PassFaultsAreLoggedAndTheNextPassTaken) {
  KitStation kit;
  const StationDirectory& station = kit.directory();
  station.write("SCHEDULE.DMP",
                listing({passLine("AO 27", "10:00:03", "10:00:13"), passLine("SAT1", "10:00:16", "10:20:00"),
                         passLine("SAT2", "10:00:30", "10:40:00"), passLine("SAT1", "10:50:00", "11:00:00"),
                         passLine("SAT2", "11:10:00", "11:20:00")}));
  station.write("AO_27.BAT", "#!/bin/sh\nexec sh ./GUARD.BAT AO-27\n");
  fs::remove(station.file("SAT1.BAT"));
  TncSimulator tnc({"--call", "SAT2-11", "--from-poll", "2"});
  ASSERT_FALSE(tnc.slavePath().empty());

  ProcessOptions options;
  options.directory = station.path();
  options.environment = kit.environment(tnc.slavePath(), 3);
  options.fakeStart = fakeStart;
  options.deadline = 60s;
  const ProcessResult run = runProcess(station.file("STATION.BAT"), options);
  ASSERT_FALSE(run.timedOut) << run.output << run.errorOutput;
  EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;

  const std::vector<std::string> faults = logLines(station.read("STATION.LOG"), false);
  ASSERT_EQ(faults.size(), 1U) << station.read("STATION.LOG");
  EXPECT_NE(station.read("STATION.LOG").find("  loop  zav has run 3 times, as STATION_ROUNDS asks: the loop ends.\r\n"),
            std::string::npos);
  EXPECT_TRUE(faults[0].starts_with("01-15-2030  10:00:1")) << faults[0];
  EXPECT_NE(faults[0].find("  SAT1  there is no batch file SAT1.BAT in "), std::string::npos) << faults[0];
  const std::vector<std::string> log = linesOf(station.read("LOG.NUX"));
  ASSERT_EQ(log.size(), 2U) << station.read("LOG.NUX");
  EXPECT_TRUE(log[0].starts_with("AO-27   01-15-2030  10:00:0")) << log[0];
  EXPECT_TRUE(log[1].starts_with("SAT2    01-15-2030  10:00:")) << log[1];
  EXPECT_TRUE(log[1].ends_with(" : Status = Pass OK")) << log[1];
}

// A TNC device that is not there fails every pass, and every pass is logged; the station keeps going.
TEST(StationRoadTest, AMissingTncDeviceIsLoggedForEveryPass) {
  KitStation kit;
  const StationDirectory& station = kit.directory();
  // Passes of both satellites one after the other, so that any two following passes are one of each, also
  // when a slow start lets the first AOS go by.
  station.write("SCHEDULE.DMP",
                listing({passLine("SAT1", "10:00:03", "10:00:13"), passLine("SAT2", "10:00:16", "10:00:26"),
                         passLine("SAT1", "10:00:29", "10:00:39"), passLine("SAT2", "11:10:00", "11:20:00")}));
  ProcessOptions options;
  options.directory = station.path();
  options.environment = kit.environment("/dev/no-such-tnc", 2);
  options.fakeStart = fakeStart;
  options.deadline = 90s;
  const ProcessResult run = runProcess(station.file("STATION.BAT"), options);
  ASSERT_FALSE(run.timedOut) << run.output << run.errorOutput;
  EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
  const std::vector<std::string> faults = logLines(station.read("STATION.LOG"), false);
  ASSERT_EQ(faults.size(), 2U) << station.read("STATION.LOG");
  const bool firstTaken = faults[0].find("  SAT1  ") != std::string::npos;
  for (const auto& [line, satellite] :
       {std::pair{faults[0], firstTaken ? "SAT1" : "SAT2"}, std::pair{faults[1], firstTaken ? "SAT2" : "SAT1"}}) {
    EXPECT_NE(line.find(std::string("  ") + satellite + "  " + satellite +
                        ".BAT failed (exit status 1): the TNC's serial device /dev/no-such-tnc (COM1) is missing"),
              std::string::npos)
        << line;
  }
  EXPECT_FALSE(station.exists("LOG.NUX"));
}

// A TNC device the station's user may not read and write: GUARD.BAT names its owner and mode and the way to
// access: its group when that group may read and write it, else a udev rule; never root's group.
TEST(StationRoadTest, AnUnusableTncDeviceNamesTheWayToAccessIt) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "runs the guard as another user, which needs root";
  }
  const group* dialout = ::getgrnam("dialout");
  ASSERT_NE(dialout, nullptr);
  struct Case {
    const char* what;
    gid_t group;
    mode_t mode;
    std::string ownerAndMode;
    std::string advice;
  };
  const std::vector<Case> cases = {
      {"the group may use it", dialout->gr_gid, 0660, "root:dialout with mode crw-rw----",
       "add nobody to its group dialout (sudo usermod -a -G dialout nobody) and log in again."},
      {"root's group", 0, 0660, "root:root with mode crw-rw----", "give it a group of its own with a udev rule"},
      {"a group that may not use it", dialout->gr_gid, 0600, "root:dialout with mode crw-------",
       "give it a group of its own with a udev rule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KitStation kit;
    const StationDirectory& station = kit.directory();
    fs::permissions(station.path(), fs::perms::all);
    TncSimulator tnc({});
    ASSERT_FALSE(tnc.slavePath().empty());
    ASSERT_EQ(::chown(tnc.slavePath().c_str(), 0, c.group), 0);
    ASSERT_EQ(::chmod(tnc.slavePath().c_str(), c.mode), 0);
    ProcessOptions options;
    options.directory = station.path();
    options.environment = kit.environment(tnc.slavePath());
    // The guard from where the other user may run it.
    const char* path = std::getenv("PATH");
    options.environment.emplace_back("PATH", programPathForAnyUser("nux").parent_path().string() + ":" +
                                                 (path != nullptr ? path : "/usr/bin:/bin"));
    options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", station.file("GUARD.BAT").string(),
                         "SAT1"};
    const ProcessResult run = runProcess("/usr/bin/setpriv", options);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.errorOutput.find("the user nobody may not read and write the TNC's serial device " + tnc.slavePath() +
                                   " (COM1), owned by " + c.ownerAndMode + ": " + c.advice),
              std::string::npos)
        << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("-G root"), std::string::npos) << run.errorOutput;
    EXPECT_FALSE(station.exists("LOG.NUX"));
  }
}

// One SPEAKER=wav: file for the whole station: zav's alert is kept when drim and nux, which sound nothing, run
// after it; a path that cannot be written is told on standard error.
TEST(StationRoadTest, TheAlertRecordingOutlivesTheProgramsThatSoundNothing) {
  KitStation kit;
  const StationDirectory& station = kit.directory();
  kit.setPolls(1);
  station.write("ZAV.CFG", withNumber(station.read("ZAV.CFG"), 3, "30"));
  station.write("SCHEDULE.DMP",
                listing({passLine("SAT1", "10:00:08", "10:00:18"), passLine("SAT2", "10:30:00", "10:40:00"),
                         passLine("SAT1", "10:50:00", "11:00:00"), passLine("SAT2", "11:10:00", "11:20:00")}));
  TncSimulator tnc({"--call", "SAT1-11"});
  ASSERT_FALSE(tnc.slavePath().empty());
  const auto run = [&](const std::string& program, const std::string& speaker) {
    ProcessOptions options;
    options.directory = station.path();
    options.environment = kit.environment(tnc.slavePath());
    options.environment.push_back({"SPEAKER", speaker});
    options.environment.push_back({"NUX", std::string("SAT1")});
    options.fakeStart = fakeStart;
    options.deadline = 20s;
    const ProcessResult result = runProcess(fs::path(STATION_BIN_DIR) / program, options);
    EXPECT_FALSE(result.timedOut) << program;
    return result;
  };
  const std::string wav = "wav:" + station.file("alert.wav").string();
  run("drim", wav);
  EXPECT_FALSE(station.exists("alert.wav"));
  run("zav", wav);
  ASSERT_EQ(station.read("TRACK.BAT"), "CALL SAT1.BAT\r\n");
  const std::string alert = station.read("alert.wav");
  ASSERT_GT(alert.size(), 44U + 44100U); // more than a second of tones after the header
  run("drim", wav);
  run("nux", wav);
  EXPECT_EQ(linesOf(station.read("LOG.NUX")).size(), 1U);
  EXPECT_EQ(station.read("alert.wav"), alert);

  const ProcessResult unwritable = run("zav", "wav:" + station.file("no-such-directory/alert.wav").string());
  EXPECT_NE(unwritable.errorOutput.find("zav: SPEAKER=wav:" + station.file("no-such-directory/alert.wav").string() +
                                        ": the file cannot be written"),
            std::string::npos)
      << unwritable.errorOutput;
}

// STATION_UNATTENDED=1: the pause of the abort form ends by itself and zav counts down again.
TEST(StationRoadTest, AnUnattendedStationGoesOnAfterThePause) {
  KitStation kit;
  const StationDirectory& station = kit.directory();
  fs::remove(station.file("STATION.CFG")); // UPDATE.BAT, run after the pause, keeps the listing
  station.write("SCHEDULE.DMP",
                listing({passLine("SAT1", "10:30:00", "10:40:00"), passLine("SAT2", "10:50:00", "11:00:00"),
                         passLine("SAT1", "11:10:00", "11:20:00")}));
  TncSimulator tnc({});
  TmuxOptions options;
  options.directory = station.path();
  options.environment = kit.environment(tnc.slavePath());
  options.environment.push_back({"STATION_UNATTENDED", "1"});
  options.environment.push_back({"STATION_UNATTENDED_WAIT", "2"});
  options.environment.push_back({"UPDATE_WAIT", "0"});
  TmuxSession session(std::string("set -- /usr/lib/*/faketime/libfaketime.so.1; LD_PRELOAD=$1 FAKETIME='@") +
                          fakeStart + "' FAKETIME_DONT_RESET=1 exec ./STATION.BAT",
                      options);
  const auto countingDown = [](const TmuxScreen& shown) {
    return shown.rowText(8).find("SAT1") != std::string::npos && shown.rowText(25).find("┘") != std::string::npos;
  };
  session.waitFor(countingDown, 15s);
  session.sendKeys({"C-c"});
  session.waitForText("Press any key to continue");
  const auto paused = std::chrono::steady_clock::now();
  const TmuxScreen again = session.waitFor(countingDown, 15s);
  EXPECT_GE(std::chrono::steady_clock::now() - paused, 1s);
  EXPECT_TRUE(countingDown(again)) << again.text();
  EXPECT_FALSE(again.programEnded);
}

// The service's command line (the user unit's ExecStart, from the directory the unit starts in) runs the
// station in a detached tmux session "station" on a socket of the test's own, unattended; attaching shows the
// screen, the pause ends by itself, and the operator's end of the loop ends the service with status 0.
TEST(StationRoadTest, TheServiceRunsTheStationInADetachedTmuxSession) {
  KitStation kit;
  const StationDirectory& station = kit.directory();
  station.write("SCHEDULE.DMP",
                listing({passLine("SAT1", "10:30:00", "10:40:00"), passLine("SAT2", "10:50:00", "11:00:00"),
                         passLine("SAT1", "11:10:00", "11:20:00")}));
  fs::remove(station.file("STATION.CFG")); // UPDATE.BAT, run after the pause, keeps the listing
  std::ifstream unitFile(sourceDirectory / "service" / "satellite-station.user.service");
  const std::string unit{std::istreambuf_iterator<char>(unitFile), std::istreambuf_iterator<char>()};
  const std::string program = "ExecStart=/usr/libexec/satellite-station/station-service ";
  const std::size_t execStart = unit.find(program);
  ASSERT_NE(execStart, std::string::npos) << unit;
  const std::string argument =
      unit.substr(execStart + program.size(), unit.find('\n', execStart) - execStart - program.size());
  ASSERT_EQ(argument, "sat");
  // The unit starts in the home directory, which holds the station directory sat.
  StationDirectory home;
  fs::create_directory_symlink(station.path(), home.file("sat"));

  TncSimulator tnc({});
  const std::string socket = "station-service-test-" + std::to_string(::getpid());
  ProcessOptions options;
  options.directory = home.path();
  options.arguments = {argument};
  options.environment = kit.environment(tnc.slavePath());
  options.environment.push_back({"STATION_TMUX_SOCKET", socket});
  options.environment.push_back({"STATION_UNATTENDED_WAIT", "3"});
  options.environment.push_back({"UPDATE_WAIT", "0"});
  options.environment.push_back({"HOME", home.path().string()});
  options.environment.push_back({"TMUX", std::nullopt});
  options.fakeStart = fakeStart;
  options.deadline = 40s;
  auto service = std::async(std::launch::async,
                            [&] { return runProcess(sourceDirectory / "service" / "station-service", options); });
  const auto tmux = [&](const std::vector<std::string>& arguments) {
    ProcessOptions call;
    call.arguments = {"-L", socket};
    call.arguments.insert(call.arguments.end(), arguments.begin(), arguments.end());
    return runProcess("/usr/bin/tmux", call);
  };

  // Attached from a terminal of its own, the session shows zav counting down.
  TmuxOptions viewing;
  viewing.environment = {{"TMUX", std::nullopt}, {"HOME", home.path().string()}};
  std::optional<TmuxSession> viewer;
  for (const auto deadline = std::chrono::steady_clock::now() + 10s;
       tmux({"has-session", "-t", "=station"}).exitStatus != 0 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
  }
  viewer.emplace("exec tmux -L " + socket + " attach -t =station", viewing);
  const auto countingDown = [](const TmuxScreen& shown) {
    return shown.rowText(8).find("SAT1") != std::string::npos && shown.rowText(25).find("┘") != std::string::npos;
  };
  TmuxScreen screen = viewer->waitFor(countingDown, 15s);
  ASSERT_TRUE(countingDown(screen)) << screen.text();
  EXPECT_EQ(tmux({"show-environment", "-t", "=station", "STATION_UNATTENDED"}).output, "STATION_UNATTENDED=1\n");

  // Ctrl-C in zav: the abort form's pause ends by itself and zav counts down again.
  viewer->sendKeys({"C-c"});
  viewer->waitForText("Press any key to continue");
  const auto paused = std::chrono::steady_clock::now();
  screen = viewer->waitFor(countingDown, 15s);
  EXPECT_TRUE(countingDown(screen)) << screen.text();
  EXPECT_GE(std::chrono::steady_clock::now() - paused, 2s);

  // Ctrl-C at the pause ends the loop, the session and the service, with exit status 0.
  viewer->sendKeys({"C-c"});
  viewer->waitForText("Press any key to continue");
  viewer->sendKeys({"C-c"});
  const ProcessResult ended = service.get();
  EXPECT_FALSE(ended.timedOut) << ended.output << ended.errorOutput;
  EXPECT_EQ(ended.exitStatus, 0) << ended.output << ended.errorOutput;
  EXPECT_NE(ended.output.find("STATION.BAT ended with exit status 0."), std::string::npos) << ended.output;
  EXPECT_NE(tmux({"has-session", "-t", "=station"}).exitStatus, 0);
  tmux({"kill-server"});
}

// Unattended, an abort form nobody answered (zav out of passes) has the loop run UPDATE.BAT before zav
// starts again, logged in STATION.LOG; while zav keeps ending so, no more often than the interval asks.
TEST(StationRoadTest, AnUnansweredAbortFormRunsTheUpdateFirst) {
  for (const bool everyTime : {false, true}) {
    SCOPED_TRACE(everyTime ? "no interval" : "ten minutes apart");
    KitStation kit;
    const StationDirectory& station = kit.directory();
    fs::remove(station.file("STATION.CFG"));
    station.write("SCHEDULE.DMP", listing({passLine("SAT1", "10:00:03", "10:00:13")}));
    TmuxOptions options;
    options.directory = station.path();
    options.environment = kit.environment("/dev/no-such-tnc", 4);
    options.environment.push_back({"STATION_UNATTENDED", "1"});
    options.environment.push_back({"STATION_UNATTENDED_WAIT", "1"});
    options.environment.push_back({"UPDATE_WAIT", "0"});
    if (everyTime) {
      options.environment.push_back({"STATION_UPDATE_INTERVAL", "0"});
    }
    TmuxSession session(std::string("set -- /usr/lib/*/faketime/libfaketime.so.1; LD_PRELOAD=$1 FAKETIME='@") +
                            fakeStart + "' FAKETIME_DONT_RESET=1 exec ./STATION.BAT",
                        options);
    // An upper bound: the loop ends by itself after its rounds, sooner on a machine with time to spare.
    session.waitForEnd(90s);
    const std::string log = station.read("STATION.LOG");
    const std::vector<std::string> loop = logLines(log, true);
    std::size_t updates = 0;
    for (const std::string& line : loop) {
      updates += line.ends_with("  loop  the abort form went unanswered: UPDATE.BAT runs before zav starts again.");
    }
    if (everyTime) {
      EXPECT_GE(updates, 2U) << log;
    } else {
      EXPECT_EQ(updates, 1U) << log;
    }
    ASSERT_FALSE(loop.empty());
    EXPECT_TRUE(loop.back().ends_with("zav has run 4 times, as STATION_ROUNDS asks: the loop ends.")) << log;
  }
}

// The satellite's batch file waits for track to end by itself at LOS, however early nux hears the satellite;
// only the loop's own end stops it sooner.
TEST(StationRoadTest, TheTrackerFollowsThePassToItsEnd) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "the loop stopped" : "a pass to its end");
    KitStation kit;
    const StationDirectory& station = kit.directory();
    // The settings before the listing: a STATION.CFG newer than SCHEDULE.DMP has UPDATE.BAT's sked predict
    // a listing of its own over this one. A second pass of SAT1 soon after the first is launched when a slow
    // start lets the first AOS go by.
    station.write("STATION.CFG", station.read("STATION.CFG") + "rotator = 2 127.0.0.1:1\n");
    station.write("SCHEDULE.DMP",
                  listing({passLine("SAT1", "10:00:03", "10:00:13"), passLine("SAT1", "10:00:25", "10:00:35"),
                           passLine("SAT2", "10:30:00", "10:40:00")}));
    // A tracker that follows its pass for three seconds, or until it is stopped.
    station.writeExecutable("bin/track", "#!/bin/sh\n"
                                         "trap 'trap \"\" TERM; echo stopped >> TRACKER; exit 0' TERM\n"
                                         "for satellite; do :; done\n"
                                         "echo \"following $satellite\" >> TRACKER\n"
                                         "sleep 3 & wait $!\n"
                                         "echo LOS >> TRACKER\n");
    TncSimulator tnc({"--call", "SAT1-11"});
    ASSERT_FALSE(tnc.slavePath().empty());
    ProcessOptions options;
    options.directory = station.path();
    options.environment = kit.environment(tnc.slavePath(), 1);
    options.environment.emplace_back("PATH", station.file("bin").string() + ":" + *options.environment[1].second);
    options.fakeStart = fakeStart;
    options.deadline = 90s;
    if (stopped) {
      std::future<ProcessResult> loop =
          std::async(std::launch::async, [&] { return runProcess(station.file("STATION.BAT"), options); });
      for (const auto deadline = std::chrono::steady_clock::now() + 60s;
           !fs::exists(station.file("LOG.NUX")) && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(20ms);
      }
      ASSERT_TRUE(fs::exists(station.file("LOG.NUX")));
      for (const std::string& process : processesIn(station.path())) {
        if (process.ends_with(" STATION.BAT")) {
          kill(std::stoi(process), SIGTERM);
        }
      }
      EXPECT_EQ(loop.get().exitStatus, 0);
      EXPECT_EQ(station.read("TRACKER"), "following SAT1\nstopped\n");
    } else {
      const ProcessResult run = runProcess(station.file("STATION.BAT"), options);
      ASSERT_FALSE(run.timedOut) << run.errorOutput;
      EXPECT_EQ(station.read("TRACKER"), "following SAT1\nLOS\n");
      EXPECT_TRUE(linesOf(station.read("LOG.NUX")).at(0).ends_with("Status = Pass OK"));
    }
  }
}

// station-service notices its session's end however it comes: here the session is killed on a tmux server
// that keeps other sessions, as the operator's own server does.
TEST(StationRoadTest, TheServiceNoticesItsSessionKilled) {
  KitStation kit;
  const StationDirectory& station = kit.directory();
  station.write("SCHEDULE.DMP", listing({passLine("SAT1", "10:30:00", "10:40:00")}));
  const std::string socket = "station-service-kill-" + std::to_string(::getpid());
  const auto tmux = [&](const std::vector<std::string>& arguments) {
    ProcessOptions call;
    call.arguments = {"-L", socket};
    call.arguments.insert(call.arguments.end(), arguments.begin(), arguments.end());
    call.environment = {{"TMUX", std::nullopt}};
    return runProcess("/usr/bin/tmux", call);
  };
  ASSERT_EQ(tmux({"new-session", "-d", "-s", "operator", "sleep 60"}).exitStatus, 0);
  ProcessOptions options;
  options.arguments = {station.path().string()};
  options.environment = kit.environment("/dev/null");
  options.environment.push_back({"STATION_TMUX_SOCKET", socket});
  options.environment.push_back({"TMUX", std::nullopt});
  options.fakeStart = fakeStart;
  options.deadline = 30s;
  auto service = std::async(std::launch::async,
                            [&] { return runProcess(sourceDirectory / "service" / "station-service", options); });
  for (const auto deadline = std::chrono::steady_clock::now() + 10s;
       !fs::exists(station.file("AOS.DMP")) && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(tmux({"kill-session", "-t", "=station"}).exitStatus, 0);
  const auto killed = std::chrono::steady_clock::now();
  const ProcessResult ended = service.get();
  EXPECT_LT(std::chrono::steady_clock::now() - killed, 10s);
  EXPECT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitStatus, 1) << ended.output;
  EXPECT_NE(ended.output.find("the tmux session station ended before STATION.BAT did"), std::string::npos)
      << ended.output;
  EXPECT_EQ(tmux({"has-session", "-t", "=operator"}).exitStatus, 0);
  tmux({"kill-server"});
}

// A station that stops ends the service with status 1, and the reason the session took with it reaches the
// service's own output (the journal) from STATION.LOG.
TEST(StationRoadTest, TheServiceTellsWhyTheStationStopped) {
  KitStation kit;
  const StationDirectory& station = kit.directory();
  fs::remove(station.file("NUX.CFG"));
  ProcessOptions options;
  options.arguments = {station.path().string()};
  options.environment = kit.environment("/dev/null");
  options.environment.push_back({"STATION_TMUX_SOCKET", "station-service-stop-" + std::to_string(::getpid())});
  options.environment.push_back({"TMUX", std::nullopt});
  options.fakeStart = fakeStart;
  options.deadline = 60s;
  const ProcessResult ended = runProcess(sourceDirectory / "service" / "station-service", options);
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitStatus, 1) << ended.output;
  EXPECT_NE(ended.output.find("STATION.LOG: "), std::string::npos) << ended.output;
  EXPECT_NE(ended.output.find("  loop  the station stops: NUX.CFG is missing from the station directory"),
            std::string::npos)
      << ended.output;
}

// The station's time zone from STATION.CFG is every program's TZ, whatever the loop was started with.
TEST(StationRoadTest, TheLoopGivesEveryProgramTheStationsTimeZone) {
  KitStation kit;
  const StationDirectory& station = kit.directory();
  // The settings before the listing, so that UPDATE.BAT's sked does not predict a listing over this one.
  station.write("STATION.CFG", station.read("STATION.CFG") + "time zone = America/Denver\n");
  // The clock's 10:00:02 UTC is 03:00:02 in Denver: zav launches a pass soon only when it counts there (the
  // second when a slow start lets the first AOS go by).
  station.write("SCHEDULE.DMP",
                listing({passLine("SAT1", "03:00:03", "03:00:13"), passLine("SAT1", "03:00:25", "03:00:35"),
                         passLine("SAT2", "03:30:00", "03:40:00")}));
  station.writeExecutable("SAT1.BAT", "#!/bin/sh\necho \"$TZ\" > ZONE\n");
  ProcessOptions options;
  options.directory = station.path();
  options.environment = kit.environment("/dev/null", 1);
  options.fakeStart = fakeStart;
  options.deadline = 90s;
  const ProcessResult run = runProcess(station.file("STATION.BAT"), options);
  ASSERT_FALSE(run.timedOut) << run.errorOutput;
  EXPECT_EQ(station.read("ZONE"), "America/Denver\n");
}

TEST(StationRoadTest, DemoRunsOnePassWithoutAKeyboard) {
  StationDirectory base;
  ProcessOptions options;
  options.environment = {{"DEMO_PASSES", "1"},
                         {"DEMO_LEAD", "2"},
                         {"DEMO_BIN", std::string(STATION_BIN_DIR)},
                         {"DEMO_DIR", base.file("demo").string()},
                         {"DEMO_TRACK", "0"},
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
