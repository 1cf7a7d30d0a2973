// The standard error stop, on fake console parts and end to end through a small program.

#include <gtest/gtest.h>

#include <regex>
#include <source_location>

#include "frame/error_stop.h"
#include "support/fake_console.h"
#include "support/process.h"
#include "support/station_directory.h"

namespace station {
namespace {

// Checks how a failure is reported and what state it leaves. The first test looks at the text of
// the stop line alone. The ErrorStopTest cases call errorStop on a fake screen and keyboard with
// real files in a temporary station directory, once unattended and once attended. The ProbeTest
// cases run a small program as a child process and judge it by its output, exit status and files.
TEST(ErrorStopLine, MessageModuleAndPlace) {
  const auto here = std::source_location::current();
  const Failure failure(message::inputPastEnd, here);
  // The module name is padded to eight characters and the padding is kept: five blanks after ZAV
  // plus the one before "at" make the six in the pattern.
  const std::string line = errorStopLine(failure, "ZAV     ");
  EXPECT_TRUE(std::regex_match(
      line, std::regex("Input past end of file in module ZAV      at address [0-9A-F]{4}:[0-9A-F]{4}")))
      << line;
  char offset[8];
  std::snprintf(offset, sizeof offset, ":%04X", here.line());
  EXPECT_TRUE(line.ends_with(offset)) << line;
}

class ErrorStopTest : public testing::Test {
protected:
  test::StationDirectory station;
  // Must follow station, because members are initialised in declaration order and this one takes
  // its path. The bare name OUT.TXT then lands in the station directory.
  test::CurrentDirectory inStation{station.path()};
  test::FakeConsole fake;
  Channels channels;
  Failure failure{message::fileNotFound, std::source_location::current()};
};

TEST_F(ErrorStopTest, LineOnTheNextRowAndEveryChannelClosed) {
  channels.openTextFile("OUT.TXT", 1, FileMode::Output);
  channels.writeText(1, "kept", true);
  fake.screen().printText("working", false);
  errorStop(failure, "ZAV     ", fake.console, channels, false);
  EXPECT_EQ(test::trimmedRowText(fake.screen(), 1), "working");
  EXPECT_EQ(test::trimmedRowText(fake.screen(), 2), errorStopLine(failure, "ZAV     "));
  EXPECT_EQ(fake.screen().cursorRow(), 3);
  EXPECT_EQ(station.read("OUT.TXT"), "kept\r\n"); // what was written stays written
  EXPECT_EQ(fake.keyboard.discards, 0);
  EXPECT_TRUE(fake.keyboard.scriptUsedUp());
}

TEST_F(ErrorStopTest, AttendedWaitsForOneKeyAfterEmptyingTheTypeAhead) {
  fake.keyboard.type("x");                                 // typed before the stop: thrown away
  fake.keyboard.type("y", std::chrono::milliseconds(100)); // the key that returns to the system
  fake.keyboard.type("z", std::chrono::milliseconds(100));
  errorStop(failure, "ZAV     ", fake.console, channels, true);
  EXPECT_EQ(test::trimmedRowText(fake.screen(), 2), errorStopLine(failure, "ZAV     "));
  EXPECT_EQ(test::trimmedRowText(fake.screen(), 3), "");
  EXPECT_EQ(test::trimmedRowText(fake.screen(), 4), "Hit any key to return to system");
  EXPECT_EQ(fake.screen().cursorRow(), 5);
  EXPECT_EQ(fake.keyboard.discards, 1);
  fake.keyboard.waitForKeyOrTimeout(100);
  EXPECT_EQ(fake.keyboard.pollKey(), "z"); // only one key was taken
}

class ProbeTest : public testing::Test {
protected:
  test::StationDirectory station;
  test::ProcessResult run(std::vector<std::string> arguments, bool failing) {
    test::ProcessOptions options;
    options.directory = station.path();
    options.arguments = std::move(arguments);
    // An empty optional takes the variable away, so a PROBE_FAIL set in the caller's environment
    // cannot make a normal run fail.
    options.environment.emplace_back("PROBE_FAIL", failing ? std::optional<std::string>("1") : std::nullopt);
    options.deadline = std::chrono::milliseconds(5000);
    return test::runProcess(test::programPath("station_error_stop_probe"), options);
  }
};

TEST_F(ProbeTest, FailureEndsWithTheLineClosedChannelsAndStatusZero) {
  // The old log ends in an end-of-file mark (1A). Appending must replace it, so the expected text
  // runs straight from "earlier" to "appended".
  station.write("LOG.NUX", "earlier\r\n\x1a");
  const auto result = run({}, true);
  EXPECT_FALSE(result.timedOut); // standard input is no terminal: no key wait
  // A failed run also exits with 0, so only the output tells it from a normal end.
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(
      std::regex_search(result.output, std::regex("Disk full in module PROBE    at address [0-9A-F]{4}:[0-9A-F]{4}")))
      << result.output;
  EXPECT_EQ(result.output.find("Hit any key"), std::string::npos);
  EXPECT_EQ(station.read("OUT.TXT"), "written\r\n");
  EXPECT_EQ(station.read("LOG.NUX"), "earlier\r\nappended\r\n");
}

TEST_F(ProbeTest, NormalEndClosesEveryChannel) {
  const auto result = run({"ignored", "arguments"}, false);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(station.read("OUT.TXT"), "written\r\n");
  // No log existed here, so append mode has to create it.
  EXPECT_EQ(station.read("LOG.NUX"), "appended\r\n");
}

TEST_F(ProbeTest, HelpAndVersion) {
  auto result = run({"--version"}, true);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "probe 1.16\n");
  // The option counts in second place too.
  result = run({"x", "--help"}, true);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "probe: writes OUT.TXT and LOG.NUX, then fails if asked\n");
  EXPECT_FALSE(station.exists("OUT.TXT")); // nothing was run
}

} // namespace
} // namespace station
