// The real nux against a TNC on a pseudo-terminal, in temporary station directories, keys on standard input and
// the clock set by libfaketime.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/pty_tnc.h"
#include "support/station_directory.h"

namespace station {
namespace {

using namespace std::chrono_literals;

std::string nuxConfig(std::string_view retryCount, std::string_view waitSeconds,
                      std::string_view calls = "AO16   ; the satellite\r\n",
                      std::string_view portSpec = "COM1:9600,N,8,1") {
  return std::string(portSpec) + " ; TNC port\r\nINIT ; init command\r\nMH ; heard list\r\n" + std::string(retryCount) +
         " polls\r\n" + std::string(waitSeconds) + " seconds\r\n" + std::string(calls);
}

// A line of LOG.NUX taken apart by its columns.
struct LogLine {
  std::string label, date, startTime, endTime, retries, outcome;
};

// True when `text` has the form of `pattern`, where "9" stands for any digit and every other character for itself.
bool hasForm(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) {
      return false;
    }
  }
  return true;
}

// Columns 1-7 label, 8 a blank, 9-28 start stamp, 29-31 " - ", 32-39 end time, 40-51 " : Retries =", 52-54 the
// retries, 55-66 " : Status = ", then the outcome and the line end.
std::optional<LogLine> readLogLine(std::string_view line) {
  if (line.size() < 68 || line.substr(line.size() - 2) != "\r\n" || line[7] != ' ' ||
      !hasForm(line.substr(8, 31), "99-99-9999  99:99:99 - 99:99:99") || line.substr(39, 12) != " : Retries =" ||
      line.substr(54, 12) != " : Status = ") {
    return std::nullopt;
  }
  auto text = [&](std::size_t start, std::size_t count) { return std::string(line.substr(start, count)); };
  return LogLine{text(0, 7), text(8, 10), text(20, 8), text(31, 8), text(51, 3), text(66, line.size() - 68)};
}

// True when `marker` is ABORT.NUX with a first line of the form "12-20-2026 - 10:00:09" and then `received`.
bool isMarker(std::string_view marker, std::string_view firstLineForm, std::string_view received) {
  return marker.size() >= 23 && hasForm(marker.substr(0, 21), firstLineForm) && marker.substr(21, 2) == "\r\n" &&
         marker.substr(23) == std::string(received) + "\r\n";
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    end = end == std::string::npos ? text.size() : end + 2;
    result.push_back(text.substr(start, end - start));
    start = end;
  }
  return result;
}

class GuardRun : public ::testing::Test {
protected:
  test::StationDirectory station;
  test::PtyTnc tnc;
  test::ProcessOptions options;

  void SetUp() override {
    options.directory = station.path();
    options.environment = {{"COM1", tnc.slavePath()}, {"NUX", std::string("AO16")}};
    options.fakeStart = "2026-12-20 10:00:00";
  }

  std::future<test::ProcessResult> start() {
    return std::async(std::launch::async, [this] { return test::runProcess(test::programPath("nux"), options); });
  }

  // Runs nux to its end; `drive` plays the TNC meanwhile.
  test::ProcessResult run(const std::function<void()>& drive = {}) {
    auto running = start();
    if (drive) {
      drive();
    }
    test::ProcessResult result = running.get();
    tnc.readAvailable();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    return result;
  }

  // Answers the n-th heard command with `answer` once it has come.
  // A TNC answers a moment after the command, as on a slow line; the guard reads what has come at once after
  // sending, so the answer is read by its next poll.
  void answerPoll(int n, std::string_view answer) {
    ASSERT_TRUE(tnc.waitFor("MH\r", n)) << "poll " << n;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tnc.send(answer);
  }

  LogLine onlyLogLine() {
    std::vector<std::string> logged = lines(station.read("LOG.NUX"));
    EXPECT_EQ(logged.size(), 1u);
    std::optional<LogLine> line = readLogLine(logged.empty() ? "" : logged.back());
    EXPECT_TRUE(line) << (logged.empty() ? "" : logged.back());
    return line.value_or(LogLine{});
  }
};

TEST_F(GuardRun, PassHeardOnTheThirdPoll) {
  station.write("NUX.CFG", nuxConfig("5", "1", "W1AW ; club\r\nAO16 ; the satellite\r\n"));
  station.write("ABORT.NUX", "from an earlier run\r\n");
  run([this] {
    ASSERT_TRUE(tnc.waitFor("\rINIT\r"));
    tnc.send("INIT\r\ncmd:");
    answerPoll(1, "MH\r\nN0CALL    12/20/26 09:58:00\r\ncmd:");
    answerPoll(2, "MH\r\nAO16      12/20/26 09:59:30\r\ncmd:");
  });
  EXPECT_EQ(test::countOf(tnc.received(), "MH\r"), 3);
  EXPECT_EQ(tnc.received().substr(0, 6), "\rINIT\r");
  EXPECT_EQ(station.read("ABORT.NUX"), "from an earlier run\r\n");
  LogLine line = onlyLogLine();
  EXPECT_EQ(line.label, "AO16   ");
  EXPECT_EQ(line.date, "12-20-2026");
  EXPECT_TRUE(hasForm(line.startTime, "10:00:09")) << line.startTime;
  EXPECT_GE(line.endTime, "10:00:00");
  EXPECT_EQ(line.retries, "  2");
  EXPECT_EQ(line.outcome, "Pass OK");
}

// The answer to the last poll, which comes during its wait, is in the marker too.
TEST_F(GuardRun, PollsUsedUpLeaveTheMarkerWithEverythingReceived) {
  station.write("NUX.CFG", nuxConfig("3", "1"));
  tnc.send("STALE"); // waiting before the port is opened: discarded
  const std::string first = "MH\r\nN0CALL\r\n\x07\x1A\xFF\t";
  const std::string second(std::string_view("MH\r\n\0\x1B[2J\rcmd:", 14));
  run([&] {
    answerPoll(1, first);
    answerPoll(2, second);
    answerPoll(3, "MH\r\nW1AW\r\ncmd:");
  });
  EXPECT_EQ(test::countOf(tnc.received(), "MH\r"), 3);
  std::string marker = station.read("ABORT.NUX");
  std::string expected =
      "MH\rN0CALL\r\x07\x1A\xFF\t" + std::string(std::string_view("MH\r\0\x1B[2J\rcmd:", 13)) + "MH\rW1AW\rcmd:";
  EXPECT_TRUE(isMarker(marker, "12-20-2026 - 10:00:09", expected)) << marker;
  LogLine line = onlyLogLine();
  EXPECT_EQ(line.retries, "  2");
  EXPECT_EQ(line.outcome, "No MHeard");
}

TEST_F(GuardRun, KeysAbortOrZap) {
  struct Case {
    std::string keys;
    std::string outcome;
    bool marker;
    std::string retries;
    int polls;
  };
  const std::vector<Case> cases = {
      {"Z", "Zapped", true, "  0", 0},
      {"z", "Zapped", true, "  0", 0},
      {"A", "Aborted", false, "  0", 0},
      {"a", "Aborted", false, "  0", 0},
      {"xA", "Aborted", false, "  1", 1}, // the other key is taken by the first
                                          // poll, "A" by the second
      {"qZ", "Zapped", true, "  1", 1},
  };
  for (const Case& c : cases) {
    test::StationDirectory here;
    test::PtyTnc line;
    options.directory = here.path();
    options.environment = {{"COM1", line.slavePath()}, {"NUX", std::nullopt}};
    options.input = c.keys;
    here.write("NUX.CFG", nuxConfig("5", "0.2"));
    test::ProcessResult result = test::runProcess(test::programPath("nux"), options);
    line.readAvailable();
    EXPECT_EQ(result.exitStatus, 0) << c.keys;
    EXPECT_EQ(test::countOf(line.received(), "MH\r"), c.polls) << c.keys;
    EXPECT_EQ(here.exists("ABORT.NUX"), c.marker) << c.keys;
    std::optional<LogLine> logged = readLogLine(here.read("LOG.NUX"));
    ASSERT_TRUE(logged) << c.keys << ": " << here.read("LOG.NUX");
    EXPECT_EQ(logged->label, "       ") << c.keys;
    EXPECT_EQ(logged->retries, c.retries) << c.keys;
    EXPECT_EQ(logged->outcome, c.outcome) << c.keys;
  }
}

TEST_F(GuardRun, RetryCounts) {
  struct Case {
    std::string retryCount;
    int polls;
    std::string retries;
  };
  for (const Case& c : std::vector<Case>{{"0", 0, "  0"}, {"2.5", 2, "  1"}, {"0.9", 0, "  1"}, {"1", 1, "  0"}}) {
    test::StationDirectory here;
    test::PtyTnc line;
    options.directory = here.path();
    options.environment = {{"COM1", line.slavePath()}};
    here.write("NUX.CFG", nuxConfig(c.retryCount, "0.1"));
    test::ProcessResult result = test::runProcess(test::programPath("nux"), options);
    line.readAvailable();
    // The init command reaches the TNC even when the run ends right after sending it.
    EXPECT_EQ(test::countOf(line.received(), "INIT\r"), 1) << c.retryCount;
    EXPECT_EQ(test::countOf(line.received(), "MH\r"), c.polls) << c.retryCount;
    std::optional<LogLine> logged = readLogLine(here.read("LOG.NUX"));
    ASSERT_TRUE(logged) << c.retryCount;
    EXPECT_EQ(logged->retries, c.retries) << c.retryCount;
    EXPECT_EQ(logged->outcome, "No MHeard") << c.retryCount;
    if (c.polls == 0) {
      // Nothing was received: the marker's second line is empty.
      EXPECT_TRUE(isMarker(here.read("ABORT.NUX"), "12-20-2026 - 10:00:09", "")) << c.retryCount;
    }
  }
}

TEST_F(GuardRun, CallSignAtTheVeryFirstCharacterDoesNotCount) {
  station.write("NUX.CFG", nuxConfig("2", "1"));
  run([this] { answerPoll(1, "AO16 heard\r\n"); });
  EXPECT_EQ(onlyLogLine().outcome, "No MHeard");
  EXPECT_EQ(station.read("ABORT.NUX").substr(23), "AO16 heard\r\r\n");
}

TEST_F(GuardRun, AnyBytesFromTheTnc) {
  station.write("NUX.CFG", nuxConfig("3", "1", "ZZZZZZZZZZ ;\r\n"));
  std::mt19937 random(7);
  std::string noise;
  for (int i = 0; i < 1800; ++i) {
    noise += static_cast<char>(random() % 256);
  }
  run([&] {
    answerPoll(1, noise.substr(0, 900));
    answerPoll(2, noise.substr(900));
  });
  std::string expected = noise;
  std::erase(expected, '\n');
  EXPECT_EQ(station.read("ABORT.NUX").substr(23), expected + "\r\n");
  EXPECT_EQ(onlyLogLine().outcome, "No MHeard");
}

TEST_F(GuardRun, TheSimulatedTncHeardOnTimeOnePollLateAndAtTheLastPoll) {
  struct Case {
    std::vector<std::string> options;
    std::string retries;
  };
  // A TNC's answer arrives while the guard waits and is read by the next poll; a slow TNC's one poll later. The
  // answer to the sixth and last poll is read after its wait: heard, with all six polls used.
  for (const Case& c : std::vector<Case>{{{"--call", "AO16", "--from-poll", "2"}, "  2"},
                                         {{"--call", "AO16", "--from-poll", "2", "--slow"}, "  3"},
                                         {{"--call", "AO16", "--from-poll", "6"}, "  5"}}) {
    test::StationDirectory here;
    test::TncSimulator simulator(c.options);
    ASSERT_FALSE(simulator.slavePath().empty());
    options.directory = here.path();
    options.environment = {{"COM1", simulator.slavePath()}};
    here.write("NUX.CFG", nuxConfig("6", "0.8"));
    test::ProcessResult result = test::runProcess(test::programPath("nux"), options);
    std::optional<LogLine> logged = readLogLine(here.read("LOG.NUX"));
    ASSERT_TRUE(logged) << result.output;
    EXPECT_EQ(logged->retries, c.retries) << c.options.size();
    EXPECT_EQ(logged->outcome, "Pass OK");
    EXPECT_FALSE(here.exists("ABORT.NUX"));
  }
}

TEST(SimulatedTnc, AnswersVersionAndHelp) {
  test::ProcessOptions options;
  options.arguments = {"--version"};
  test::ProcessResult result = test::runProcess(test::programPath("tnc-sim"), options);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "tnc-sim 1.16\n");
  options.arguments = {"--help"};
  result = test::runProcess(test::programPath("tnc-sim"), options);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.output.find("--clear-command MHCLEAR"), std::string::npos) << result.output;
}

// The kit's init command clears the simulated TNC's heard list, so every pass is heard at the same poll.
TEST_F(GuardRun, TheSimulatedTncForgetsWhatItHeardOnItsClearCommand) {
  test::TncSimulator simulator({"--call", "AO16", "--from-poll", "2"});
  ASSERT_FALSE(simulator.slavePath().empty());
  options.environment = {{"COM1", simulator.slavePath()}};
  std::string config = nuxConfig("6", "0.8");
  config.replace(config.find("INIT"), 4, "MHCLEAR");
  station.write("NUX.CFG", config);
  for (int pass = 1; pass <= 2; ++pass) {
    test::ProcessResult result = test::runProcess(test::programPath("nux"), options);
    EXPECT_EQ(result.exitStatus, 0);
  }
  std::vector<std::string> logged = lines(station.read("LOG.NUX"));
  ASSERT_EQ(logged.size(), 2u);
  for (const std::string& line : logged) {
    std::optional<LogLine> taken = readLogLine(line);
    ASSERT_TRUE(taken) << line;
    EXPECT_EQ(taken->retries, "  2");
    EXPECT_EQ(taken->outcome, "Pass OK");
  }
}

// A second guard on the port while the first polls is refused, names the first, and logs nothing.
TEST_F(GuardRun, ASecondGuardOnThePortIsRefused) {
  station.write("NUX.CFG", nuxConfig("6", "0.5"));
  auto first = start();
  ASSERT_TRUE(tnc.waitFor("INIT\r"));
  test::StationDirectory other;
  other.write("NUX.CFG", nuxConfig("6", "0.5"));
  test::ProcessOptions second = options;
  second.directory = other.path();
  const test::ProcessResult refused = test::runProcess(test::programPath("nux"), second);
  EXPECT_NE(refused.errorOutput.find("nux: the port COM1 (" + tnc.slavePath() + ") is in use by nux (process "),
            std::string::npos)
      << refused.errorOutput;
  EXPECT_NE(refused.output.find("Device unavailable in module NUXGUARD"), std::string::npos) << refused.output;
  EXPECT_FALSE(other.exists("LOG.NUX"));
  // A station user other than root cannot even open the port the first guard holds exclusively; the holder is
  // named all the same.
  if (::geteuid() == 0) {
    ::chmod(tnc.slavePath().c_str(), 0666);
    std::filesystem::permissions(other.path(), std::filesystem::perms::all);
    second.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups",
                        test::programPathForAnyUser("nux").string()};
    const test::ProcessResult unprivileged = test::runProcess("/usr/bin/setpriv", second);
    EXPECT_NE(unprivileged.errorOutput.find("nux: the port COM1 (" + tnc.slavePath() +
                                            ") is held exclusively by nux (process "),
              std::string::npos)
        << unprivileged.errorOutput;
    EXPECT_NE(unprivileged.output.find("Device unavailable in module NUXGUARD"), std::string::npos)
        << unprivileged.output;
  }
  const test::ProcessResult ran = first.get();
  EXPECT_EQ(ran.exitStatus, 0);
  EXPECT_EQ(onlyLogLine().outcome, "No MHeard");
}

TEST_F(GuardRun, LogLineColumnsAndAppending) {
  station.write("NUX.CFG", nuxConfig("0", "0"));
  // Unset label: eight blanks before the date.
  options.environment = {{"COM1", tnc.slavePath()}, {"NUX", std::nullopt}};
  run();
  std::string logged = station.read("LOG.NUX");
  EXPECT_EQ(logged.substr(0, 8), "        ");
  EXPECT_EQ(logged.substr(8, 10), "12-20-2026");
  std::string firstMarker = station.read("ABORT.NUX");

  // A long label is cut to seven; a second missed run replaces the marker and adds its line.
  options.environment = {{"COM1", tnc.slavePath()}, {"NUX", std::string("OSCAR-51X")}};
  options.fakeStart = "2026-12-21 08:30:00";
  run();
  std::vector<std::string> both = lines(station.read("LOG.NUX"));
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], logged);
  std::optional<LogLine> second = readLogLine(both[1]);
  ASSERT_TRUE(second) << both[1];
  EXPECT_EQ(second->label, "OSCAR-5");
  EXPECT_EQ(second->date, "12-21-2026");
  EXPECT_EQ(both[1].substr(39, 12), " : Retries =");
  EXPECT_EQ(both[1].substr(51, 3), "  0");
  EXPECT_EQ(both[1].substr(54), " : Status = No MHeard\r\n");
  EXPECT_TRUE(isMarker(station.read("ABORT.NUX"), "12-21-2026 - 08:30:09", ""));

  // An end mark among the last 128 bytes: the new line is written from it on.
  station.write("LOG.NUX", "old line\r\n\x1A");
  run();
  std::vector<std::string> appended = lines(station.read("LOG.NUX"));
  ASSERT_EQ(appended.size(), 2u);
  EXPECT_EQ(appended[0], "old line\r\n");
  EXPECT_TRUE(readLogLine(appended[1]));
}

TEST_F(GuardRun, WaitSpanningMidnightEndsThere) {
  station.write("NUX.CFG", nuxConfig("1", "30"));
  options.fakeStart = "2026-12-20 23:59:58";
  auto began = std::chrono::steady_clock::now();
  run();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  LogLine line = onlyLogLine();
  EXPECT_EQ(line.date, "12-20-2026");
  EXPECT_TRUE(line.startTime == "23:59:58" || line.startTime == "23:59:59") << line.startTime;
  EXPECT_EQ(line.endTime.substr(0, 7), "00:00:0");
  EXPECT_EQ(line.outcome, "No MHeard");
}

TEST_F(GuardRun, FailuresEndWithTheErrorStop) {
  struct Case {
    std::string name;
    std::string portSpec;
    std::string device;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"COM3", "COM3:9600,N,8,1", "", "Bad file name"},
      {"bad speed", "COM1:9601,N,8,1", "", "Bad file name"},
      {"missing device", "COM2:9600,N,8,1", "/nonexistent/ttyS1", "Device unavailable"},
  };
  for (const Case& c : cases) {
    test::StationDirectory here;
    options.directory = here.path();
    options.environment = {{"COM1", tnc.slavePath()}, {"COM2", c.device}};
    here.write("NUX.CFG", nuxConfig("3", "0.1", "AO16 ;\r\n", c.portSpec));
    test::ProcessResult result = test::runProcess(test::programPath("nux"), options);
    EXPECT_EQ(result.exitStatus, 0) << c.name;
    EXPECT_NE(result.output.find(c.message + " in module NUXGUARD"), std::string::npos) << c.name << result.output;
    EXPECT_FALSE(here.exists("LOG.NUX")) << c.name;
    EXPECT_FALSE(here.exists("ABORT.NUX")) << c.name;
  }
}

TEST_F(GuardRun, FloodOverflowsTheReceiveBuffer) {
  station.write("NUX.CFG", nuxConfig("5", "0.3"));
  station.write("LOG.NUX", "earlier run\r\n");
  test::ProcessResult result = run([this] { answerPoll(1, std::string(3000, 'x')); });
  EXPECT_NE(result.output.find("Communication-buffer overflow in module NUXGUARD"), std::string::npos) << result.output;
  EXPECT_EQ(station.read("LOG.NUX"), "earlier run\r\n");
  EXPECT_FALSE(station.exists("ABORT.NUX"));
}

} // namespace
} // namespace station
