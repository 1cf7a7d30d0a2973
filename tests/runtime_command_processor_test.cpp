// The command processor on real processes in a temporary station directory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/command_processor.h"
#include "support/failure_message.h"
#include "support/station_directory.h"

namespace station {
namespace {

using test::failureOf;

class CommandProcessorTest : public testing::Test {
protected:
  void SetUp() override { ::unsetenv("COMSPEC"); }
  void TearDown() override { ::unsetenv("COMSPEC"); }

  test::StationDirectory station;
  test::CurrentDirectory inStation{station.path()};
  std::vector<std::string> events;
  SystemCommandProcessor processor{[this] { events.emplace_back("hand over"); },
                                   [this] { events.emplace_back("take back"); }};
};

TEST_F(CommandProcessorTest, RunsABatchFileOfTheCurrentDirectoryAndWaits) {
  // Not executable, as a batch file copied onto the station is; the caller sees its whole work done.
  station.write("UPDATE.BAT", "sleep 0.2\nprintf '%s|' \"$0\" \"$@\" > DONE\n");
  processor.runCommandProcessor("UPDATE.BAT first  second");
  EXPECT_EQ(station.read("DONE"), "./UPDATE.BAT|first|second|");
  EXPECT_EQ(events, (std::vector<std::string>{"hand over", "take back"}));

  station.writeExecutable("RUN.BAT", "#!/bin/sh\necho executable > DONE\n");
  processor.runCommandProcessor("RUN.BAT");
  EXPECT_EQ(station.read("DONE"), "executable\n");

  // A word that names no file here is left to the processor, which reports what it cannot do.
  processor.runCommandProcessor("echo plain > DONE");
  EXPECT_EQ(station.read("DONE"), "plain\n");
  processor.runCommandProcessor("MISSING.BAT 2>/dev/null");
}

TEST_F(CommandProcessorTest, CommandLengthLimit) {
  const std::string longest = "echo ok > DONE #" + std::string(108, 'x');
  ASSERT_EQ(longest.size(), 124u);
  EXPECT_EQ(failureOf([&] { processor.runCommandProcessor(longest + "x"); }), "Illegal function call");
  EXPECT_FALSE(station.exists("DONE"));
  processor.runCommandProcessor(longest);
  EXPECT_EQ(station.read("DONE"), "ok\n");
}

TEST_F(CommandProcessorTest, TheNamedProcessorAndItsFlag) {
  const std::string record = "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > " + station.file("ARGS").string() + "\n";
  station.writeExecutable("CMD.EXE", record);
  station.writeExecutable("proc", record);
  station.write("UPDATE.BAT", "");
  const struct {
    std::string processor;
    std::string command;
    std::string arguments;
  } cases[] = {
      {"CMD.EXE", "UPDATE.BAT", "2|/C|UPDATE.BAT|"}, // the current-directory rule is the default processor's
      {"proc", "UPDATE.BAT x", "2|-c|UPDATE.BAT x|"},
      {"proc", "", "0|"}, // an empty command: the processor on its own
  };
  for (const auto& c : cases) {
    ::setenv("COMSPEC", station.file(c.processor).c_str(), 1);
    processor.runCommandProcessor(c.command);
    EXPECT_EQ(station.read("ARGS"), c.arguments) << c.processor << " " << c.command;
  }
}

TEST_F(CommandProcessorTest, AProcessorThatCannotStart) {
  ::setenv("COMSPEC", "/nonexistent/COMMAND.COM", 1);
  EXPECT_EQ(failureOf([&] { processor.runCommandProcessor("UPDATE.BAT"); }), "Illegal function call");
  station.write("NOT_A_PROGRAM", "");
  ::setenv("COMSPEC", station.file("NOT_A_PROGRAM").c_str(), 1);
  EXPECT_EQ(failureOf([&] { processor.runCommandProcessor(""); }), "Illegal function call");
  // The terminal is taken back whatever happened.
  EXPECT_EQ(events, (std::vector<std::string>{"hand over", "take back", "hand over", "take back"}));
}

TEST_F(CommandProcessorTest, TheCallerIgnoresInterruptsWhileItWaits) {
  processor.runCommandProcessor("kill -INT $PPID; kill -QUIT $PPID; echo survived > DONE");
  EXPECT_EQ(station.read("DONE"), "survived\n");
}

} // namespace
} // namespace station
