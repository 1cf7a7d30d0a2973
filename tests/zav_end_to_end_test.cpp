// zav run as the station runs it: in a station directory, with the clock set by libfaketime and keys on
// standard input, judged by the TRACK.BAT it leaves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/station_directory.h"

namespace station::test {
namespace {

// Every run starts at 2030-01-05 10:00:00, pass-clock second 468000.
constexpr std::string_view start = "2030-01-05 10:00:00";
constexpr std::string_view abortForm = "CLS\r\n@ECHO Press Ctrl-C to abort batch file\r\n@PAUSE\r\n";

std::string passLine(std::string_view satellite, int32_t secondsAfterStart, std::string_view status = " 0 ") {
  const std::string aos = std::to_string(468000 + secondsAfterStart);
  return std::string(satellite) + "," + std::string(9 - aos.size(), ' ') + aos +
         ",  600,05 Jan 30 10:00:00   05 Jan 30 10:10:00    45," + std::string(status) + "\r\n";
}

class EndToEndTest : public ::testing::Test {
protected:
  // ZAV.CFG sending TRACK.BAT to `directory` (a DOS path) with the given minimum of passes.
  std::string config(const std::string& directory, int minimumPasses = 0) const {
    return directory + " ; TRACK.BAT goes here\r\n30\r\n0\r\n0\r\n" + std::to_string(minimumPasses) +
           "\r\n11\r\n1\r\n14\r\n15\r\n12\r\n";
  }

  ProcessResult runZav(std::string input,
                       std::vector<std::pair<std::string, std::optional<std::string>>> environment = {
                           {"COMSPEC", std::nullopt}}) {
    ProcessOptions options;
    options.directory = station.path();
    options.input = std::move(input);
    options.fakeStart = std::string(start);
    options.environment = std::move(environment);
    options.environment.emplace_back("SPEAKER", "none");
    ProcessResult result = runProcess(programPath("zav"), options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    return result;
  }

  StationDirectory station;
};

TEST_F(EndToEndTest, LaunchWritesTheCallOfTheSatellitesBatchFile) {
  // A DOS path: the backslashes are directory separators.
  station.write("TRACK/README", "");
  station.write("ZAV.CFG", config(station.path().string() + "\\TRACK"));
  station.write("AOS.DMP", passLine("SAT1", 10) + passLine("SAT2", 3600));
  runZav("");
  EXPECT_EQ(station.read("TRACK/TRACK.BAT"), "CALL SAT1.BAT\r\n");
}

// Off a terminal zav writes a line for each thing it does, not the countdown screen every second.
TEST_F(EndToEndTest, OffATerminalEachEventIsOneLine) {
  // Launch 2 s before AOS, the alert 4 s before.
  station.write("ZAV.CFG", station.path().string() + " ;\r\n2\r\n4\r\n0\r\n0\r\n11\r\n1\r\n14\r\n15\r\n12\r\n");
  station.write("AOS.DMP", passLine("SAT1", 6) + passLine("SAT2", 3600));
  const ProcessResult result = runZav(std::string("\0Q", 2)); // PgDn
  std::vector<std::string> events;
  for (std::size_t start = 0; start < result.output.size();) {
    const std::size_t end = result.output.find('\n', start);
    const std::string line = result.output.substr(start, end - start);
    // Each line begins with the date and time: "01-05-2030 10:00:00  ".
    EXPECT_TRUE(line.starts_with("01-05-2030 10:00:0")) << line;
    // The seconds to AOS depend on how soon the machine started zav; the alert comes under 4 s before AOS.
    std::string event = line.size() > 21 ? line.substr(21) : line;
    if (const auto at = event.find("AOS in "); at != std::string::npos) {
      const std::size_t digits = event.find(' ', at + 7) - (at + 7);
      const int seconds = std::stoi(event.substr(at + 7, digits));
      EXPECT_LE(seconds, event.starts_with("Alert") ? 3 : 6) << event;
      event.replace(at + 7, digits, "N");
    }
    events.push_back(event);
    start = end == std::string::npos ? result.output.size() : end + 1;
  }
  EXPECT_EQ(events, (std::vector<std::string>{
                        "Started: 2 passes in AOS.DMP",
                        "Next pass: SAT1, AOS in N s (05 Jan 30 10:00:00   05 Jan 30 10:10:00    45)",
                        "Key PgDn: passes N-Z",
                        "Alert: SAT1, AOS in N s",
                        "Launch: SAT1, TRACK.BAT written (CALL SAT1.BAT)",
                    }));
  EXPECT_EQ(station.read("TRACK.BAT"), "CALL SAT1.BAT\r\n");
}

TEST_F(EndToEndTest, CtrlCWritesTheAbortForm) {
  station.write("ZAV.CFG", config(station.path().string()));
  station.write("AOS.DMP", passLine("SAT1", 3600) + passLine("SAT2", 7200));
  station.write("TRACK.BAT", "CALL OLD.BAT\r\n");
  runZav("\x03");
  EXPECT_EQ(station.read("TRACK.BAT"), abortForm);
}

TEST_F(EndToEndTest, AnEmptyPassFileShowsTheOutOfPassesTextsThenWritesTheAbortForm) {
  station.write("ZAV.CFG", config(station.path().string()));
  station.write("AOS.DMP", "");
  const ProcessResult result = runZav("");
  EXPECT_NE(result.output.find("You have run out of satellite passes!"), std::string::npos) << result.output;
  EXPECT_EQ(station.read("TRACK.BAT"), abortForm);
}

// UPDATE.BAT, a shell script as the station's batch files are, brings a new pass file and a new ZAV.CFG
// whose TRACK.BAT goes to NEW; the restarted scheduler launches the new file's first pass.
class UpdateTest : public EndToEndTest {
protected:
  UpdateTest() {
    station.write("NEW/README", "");
    station.write("NEW.DMP", passLine("NEW1", 10) + passLine("NEW2", 3600) + passLine("NEW3", 7200));
    station.write("NEW.CFG", config(station.path().string() + "\\NEW", 1));
    station.write("UPDATE.BAT", "echo ran >>UPDATE.LOG\ncp NEW.DMP AOS.DMP\ncp NEW.CFG ZAV.CFG\n");
  }
};

TEST_F(UpdateTest, TooFewPassesRunUpdateAndRestartOnTheNewFiles) {
  station.write("ZAV.CFG", config(station.path().string(), 2));
  station.write("AOS.DMP", passLine("OLD1", 3600) + passLine("OLD2", 7200));
  runZav("");
  EXPECT_EQ(station.read("UPDATE.LOG"), "ran\n");
  EXPECT_EQ(station.read("NEW/TRACK.BAT"), "CALL NEW1.BAT\r\n");
  EXPECT_FALSE(station.exists("TRACK.BAT"));
}

TEST_F(UpdateTest, CtrlURunsUpdateWithPassesToSpare) {
  station.write("ZAV.CFG", config(station.path().string()));
  station.write("AOS.DMP", passLine("OLD1", 3600) + passLine("OLD2", 7200) + passLine("OLD3", 9000));
  runZav("\x15");
  EXPECT_EQ(station.read("UPDATE.LOG"), "ran\n");
  EXPECT_EQ(station.read("NEW/TRACK.BAT"), "CALL NEW1.BAT\r\n");
}

TEST_F(EndToEndTest, CtrlSRunsAnInteractiveProcessorAndComesBackToTheSamePass) {
  station.write("ZAV.CFG", config(station.path().string()));
  station.write("AOS.DMP", passLine("SAT1", 31) + passLine("SAT2", 40));
  station.writeExecutable("shell.sh", "#!/bin/sh\necho \"$#\" >>SHELL.LOG\n");
  runZav("\x13", {{"COMSPEC", (station.path() / "shell.sh").string()}});
  EXPECT_EQ(station.read("SHELL.LOG"), "0\n");
  EXPECT_EQ(station.read("TRACK.BAT"), "CALL SAT1.BAT\r\n");
}

// A request to stop ends the countdown as Ctrl-C does, and the event line names the signal, not the key. The
// command shell sends it, as the outer loop passes one on.
TEST_F(EndToEndTest, ASignalIsLoggedAsTheSignal) {
  station.write("ZAV.CFG", config(station.path().string()));
  station.write("AOS.DMP", passLine("SAT1", 3600) + passLine("SAT2", 7200));
  station.writeExecutable("shell.sh", "#!/bin/sh\nkill -TERM $PPID\n");
  const ProcessResult result = runZav("\x13", {{"COMSPEC", (station.path() / "shell.sh").string()}});
  EXPECT_NE(result.output.find("  Key Ctrl-S: command shell\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("  Signal TERM: abort\n"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("Key Ctrl-C"), std::string::npos) << result.output;
  EXPECT_EQ(station.read("TRACK.BAT"), abortForm);
}

// The editor rewrites AOS.DMP with its text fields as held: a double quote inside a field stays.
TEST_F(EndToEndTest, TheEditorKeepsADoubleQuoteInsideAField) {
  station.write("ZAV.CFG", config(station.path().string()));
  const std::string held = "SAT1,   471600,  600,05 Jan 30 \"11:00\" 10:10:00    45, 0 \r\n";
  station.write("AOS.DMP", passLine("SAT0", 1800) + held);
  runZav("\x1b"
         "EAP\x03");
  std::string marked = held;
  marked.replace(marked.find(", 0 "), 4, ", 1 ");
  EXPECT_EQ(station.read("AOS.DMP"), passLine("SAT0", 1800) + marked);
}

// In 2032 single precision holds pass-clock seconds only to a multiple of 8. A pass listed 5 s after the start
// (2032-07-01 10:00:00, second 78832800) is counted down to that second, not to 78832808: with a 4 s alert lead
// the alert comes at 10:00:02, with a 1 s launch lead the launch at 10:00:05. The editor's rewrite of AOS.DMP
// changes only the status it was asked to change.
TEST_F(EndToEndTest, AnAosIsHeldToTheSecond) {
  station.write("ZAV.CFG", station.path().string() + " ;\r\n1\r\n4\r\n0\r\n0\r\n11\r\n1\r\n14\r\n15\r\n12\r\n");
  const std::string times = ",  600,01 Jul 32 10:00:05   01 Jul 32 10:10:05    45,";
  const std::string file = "SAT1, 78832805" + times + " 0 \r\n" + "SAT2, 78836405" + times + " 0 \r\n" +
                           "SAT3,219892345" + times + " 0 \r\n";
  station.write("AOS.DMP", file);
  ProcessOptions options;
  options.directory = station.path();
  options.input = "\x1b"
                  "EAP"; // SAT2 becomes Priority
  options.fakeStart = "2032-07-01 10:00:00";
  options.environment = {{"COMSPEC", std::nullopt}, {"SPEAKER", "none"}};
  const ProcessResult result = runProcess(programPath("zav"), options);
  ASSERT_FALSE(result.timedOut);
  std::string edited = file;
  edited.replace(edited.find(" 0 \r\nSAT3"), 3, " 1 ");
  EXPECT_EQ(station.read("AOS.DMP"), edited);
  EXPECT_EQ(station.read("TRACK.BAT"), "CALL SAT1.BAT\r\n");
  EXPECT_NE(result.output.find("07-01-2032 10:00:02  Alert: SAT1, AOS in 3 s\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("07-01-2032 10:00:05  Launch: SAT1"), std::string::npos) << result.output;
}

// A second zav in the station directory, started from the first one's command shell, is refused and names the
// first; the first goes on and launches its pass.
TEST_F(EndToEndTest, ASecondZavInTheStationIsRefused) {
  station.write("ZAV.CFG", config(station.path().string()));
  station.write("AOS.DMP", passLine("SAT1", 31) + passLine("SAT2", 40));
  station.writeExecutable("shell.sh", "#!/bin/sh\nSPEAKER=none '" + programPath("zav").string() +
                                          "' </dev/null >SECOND.OUT 2>SECOND.ERR\n");
  runZav("\x13", {{"COMSPEC", (station.path() / "shell.sh").string()}});
  EXPECT_NE(station.read("SECOND.ERR")
                .find("zav: the station directory " + station.path().string() + " is in use by zav (process "),
            std::string::npos)
      << station.read("SECOND.ERR");
  EXPECT_NE(station.read("SECOND.OUT").find("Permission denied in module ZAV_1_16"), std::string::npos)
      << station.read("SECOND.OUT");
  EXPECT_EQ(station.read("TRACK.BAT"), "CALL SAT1.BAT\r\n");
}

TEST_F(EndToEndTest, StartUpFailuresStopWithTheirMessageAndWriteNoBatchFile) {
  struct Case {
    std::string name;
    std::optional<std::string> passFile;
    std::optional<std::string> configFile;
    std::string input;
    std::string message;
    std::string errorOutput; // standard error is no screen here: a refused file is named there first
  };
  const std::string directory = station.path().string();
  const std::vector<Case> cases = {
      {"no AOS.DMP", std::nullopt, config(directory), "", "File not found",
       "zav: AOS.DMP: No such file or directory\n"},
      {"no ZAV.CFG", passLine("SAT1", 3600), std::nullopt, "", "File not found",
       "zav: ZAV.CFG: No such file or directory\n"},
      {"too few settings", passLine("SAT1", 3600), directory + " ;\r\n30\r\n0\r\n", "", "Input past end of file", ""},
      {"no semicolon", passLine("SAT1", 3600), "C:\\SAT\r\n30\r\n0\r\n0\r\n0\r\n11\r\n1\r\n14\r\n15\r\n12\r\n", "",
       "Illegal function call", ""},
      {"a record cut short", passLine("SAT1", 3600) + "SAT2,  500000", config(directory), "", "Input past end of file",
       ""},
      {"a colour out of range", passLine("SAT1", 3600),
       directory + " ;\r\n30\r\n0\r\n0\r\n0\r\n32\r\n1\r\n14\r\n15\r\n12\r\n", "", "Illegal function call", ""},
      {"no such TRACK.BAT directory", passLine("SAT1", 3600), config(directory + "\\MISSING"), "\x03", "Path not found",
       "zav: " + directory + "/MISSING/TRACK.BAT: No such file or directory\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::filesystem::remove(station.file("AOS.DMP"));
    std::filesystem::remove(station.file("ZAV.CFG"));
    if (test.passFile) {
      station.write("AOS.DMP", *test.passFile);
    }
    if (test.configFile) {
      station.write("ZAV.CFG", *test.configFile);
    }
    const ProcessResult result = runZav(test.input);
    EXPECT_NE(result.output.find(test.message + " in module ZAV_1_16 at address "), std::string::npos) << result.output;
    EXPECT_EQ(result.errorOutput, test.errorOutput);
    EXPECT_FALSE(station.exists("TRACK.BAT"));
    EXPECT_FALSE(station.exists("MISSING/TRACK.BAT"));
  }
}

// A name the command processor could read more into launches the pass under a batch-file name of safe bytes.
TEST_F(EndToEndTest, ASatelliteNameIsLaunchedWithEveryUnsafeByteAsAnUnderscore) {
  station.write("ZAV.CFG", config(station.path().string()));
  const struct {
    std::string satellite;
    std::string batchFile;
  } cases[] = {
      {"AO 27", "AO_27"}, {"SAT1&DEL", "SAT1_DEL"}, {"A|B", "A_B"},           {"X>Y", "X_Y"}, {"../X", "___X"},
      {"$(id)", "__id_"}, {"FO-29_b", "FO-29_b"},   {"\xC3\x85O-7", "__O-7"}, {"", "_"},      {"A\x1b[2JB", "A__2JB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.satellite);
    station.write("TRACK.BAT", "CALL OLD.BAT\r\n");
    station.write("AOS.DMP", passLine(c.satellite, 10));
    const ProcessResult result = runZav("");
    EXPECT_EQ(result.output.find("in module ZAV_1_16"), std::string::npos) << result.output;
    EXPECT_EQ(station.read("TRACK.BAT"), "CALL " + c.batchFile + ".BAT\r\n");
    // The event line names the batch file called, and carries no control byte of the name.
    EXPECT_NE(result.output.find(", TRACK.BAT written (CALL " + c.batchFile + ".BAT)\n"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << result.output;
  }
}

} // namespace
} // namespace station::test
