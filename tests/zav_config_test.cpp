// ZAV.CFG and the start of the scheduler.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zav_fixture.h"

namespace station::test {
namespace {

// Runs the scheduler's own settings reader, and its whole start, against small files written into
// the station directory, then compares the settings, the table or the error message that comes
// back. The reader takes ten items in a fixed order, so one extra comma moves every later setting.
// Tests that read or start more than once close the channels after each run, so that nothing left
// open reaches the next. A start reads AOS.DMP before ZAV.CFG and puts back whatever state an
// earlier run left.
class ConfigTest : public SchedulerTest {
protected:
  // Returns a copy, so a test can keep the settings of one read and compare them with those of a
  // second.
  SchedulerConfig read(std::string_view file) {
    station.write("ZAV.CFG", file);
    scheduler.readSchedulerConfig();
    channels.closeAllFiles();
    return scheduler.config;
  }
};

TEST_F(ConfigTest, TheTenSettings) {
  const SchedulerConfig config = read("C:\\SAT ; where TRACK.BAT goes\r\n"
                                      "30.5 seconds\r\n"
                                      "  45.5\r\n"
                                      "5.5 hours\r\n"
                                      "2.5\r\n"
                                      "11\r\n"
                                      "1.5\r\n"
                                      "14.5\r\n"
                                      "15\r\n"
                                      "12 ; overlap\r\n"
                                      "not read\r\n");
  // launchLead and backgroundColour are rounded when read, halves going to the even number: 30.5
  // gives 30 and 1.5 gives 2. The other fractional settings keep their fractions. Words after a
  // number are ignored.
  EXPECT_EQ(config, (SchedulerConfig{.trackDirectory = "C:\\SAT",
                                     .launchLead = 30,
                                     .alertLead = 45.5,
                                     .hourOffset = 5.5,
                                     .minimumPasses = 2.5,
                                     .frameColour = 11,
                                     .backgroundColour = 2,
                                     .highlightColour = 14.5,
                                     .textColour = 15,
                                     .overlapColour = 12}));
  // Saved by an editor on Linux: the same settings.
  EXPECT_EQ(
      read("C:\\SAT ; where TRACK.BAT goes\n30.5 seconds\n  45.5\n5.5 hours\n2.5\n11\n1.5\n14.5\n15\n12 ; overlap\n"),
      config);
}

TEST_F(ConfigTest, ItemsAreCommaSeparated) {
  // The comma in line 2's comment makes its rest alertLead, and every later setting comes one line early.
  const SchedulerConfig config = read(";\r\n31.5 ; launch, 7 after\r\n8\r\n3\r\n4\r\n5\r\n6\r\n7\r\n9\r\n10\r\n");
  EXPECT_EQ(config.trackDirectory, "");
  EXPECT_EQ(config.launchLead, 32);
  EXPECT_EQ(config.alertLead, 7);
  EXPECT_EQ(config.hourOffset, 8);
  EXPECT_EQ(config.overlapColour, 9);
}

TEST_F(ConfigTest, StartUpFailures) {
  struct Case {
    std::string name;
    std::optional<std::string> passFile;
    std::optional<std::string> configFile;
    std::string message;
  };
  const std::string goodConfig = "C:\\SAT ;\r\n30\r\n60\r\n0\r\n2\r\n11\r\n1\r\n14\r\n15\r\n12\r\n";
  const std::string goodPasses = "SAT1,  1000000,  600,times, 0 \r\n";
  // The first case has two faults: its ZAV.CFG would give "Illegal function call" if it were read
  // first, so "File not found" proves the order.
  const std::vector<Case> cases = {
      {"no AOS.DMP, read before ZAV.CFG", std::nullopt, "no semicolon\r\n", "File not found"},
      {"no ZAV.CFG", goodPasses, std::nullopt, "File not found"},
      {"nine settings", goodPasses, "C:\\SAT ;\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n", "Input past end of file"},
      {"no semicolon in the first line", goodPasses, "C:\\SAT\r\n" + goodConfig.substr(9), "Illegal function call"},
      {"an empty first line", goodPasses, "\r\n" + goodConfig.substr(9), "Illegal function call"},
      {"a blank line after the last record", goodPasses + "\r\n", goodConfig, "Input past end of file"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // All cases share one directory, so a file kept from the case before would hide a missing one.
    std::filesystem::remove(station.file("AOS.DMP"));
    std::filesystem::remove(station.file("ZAV.CFG"));
    if (test.passFile) {
      station.write("AOS.DMP", *test.passFile);
    }
    if (test.configFile) {
      station.write("ZAV.CFG", *test.configFile);
    }
    EXPECT_EQ(failureOf([&] { scheduler.startScheduler(); }), test.message);
    channels.closeAllFiles();
    EXPECT_FALSE(station.exists("TRACK.BAT"));
  }
}

TEST_F(ConfigTest, AStartBeginsFromNothing) {
  station.write("AOS.DMP", "SAT1,  1000000,  600,times, 0 \r\nSAT2,  1000600,  600,times, 1 \r\n");
  station.write("ZAV.CFG", "C:\\SAT ;\r\n30\r\n60\r\n0\r\n2\r\n11\r\n1\r\n14\r\n15\r\n12\r\n");
  scheduler.nextPass = 7;
  scheduler.alertGiven = true;
  scheduler.pageOffset = 13;
  // Entry 9 lies beyond the two records in the file, so loading alone would not overwrite it; the
  // start must clear the table.
  scheduler.passTable[9].satellite = "STALE";
  EXPECT_EQ(scheduler.startScheduler(), Next::SelectPass);
  EXPECT_EQ(scheduler.passCount, 2);
  EXPECT_EQ(scheduler.passTable[2].status, 1);
  EXPECT_EQ(scheduler.passTable[9].satellite, "");
  EXPECT_EQ(scheduler.nextPass, 0);
  EXPECT_FALSE(scheduler.alertGiven);
  EXPECT_EQ(scheduler.pageOffset, 0);
  EXPECT_EQ(scheduler.config.frameColour, 11);
  EXPECT_EQ(screen().regionBottom(), 25);
}

} // namespace
} // namespace station::test
