// Choosing the next pass by the four pass statuses, and the main cycle's update and launch tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zav_fixture.h"

namespace station::test {
namespace {

// One table entry as a case gives it. The offset is relative because addPass adds it to the fake
// clock's reading, so a negative offset makes a pass whose AOS has gone by.
struct PassSpec {
  int32_t offset; // seconds after the clock's time at selection
  float duration;
  float status;
};

// The expected value is an index into passTable, which counts from 1: addPass raises passCount
// before it stores, so the first pass of a case is entry 1.
struct SelectionCase {
  std::string name;
  std::vector<PassSpec> passes;
  int32_t expected;
};

class SelectionTest : public SchedulerTest {};

TEST_F(SelectionTest, StatusRules) {
  // An Override right after a Normal or Priority pass wins however far off it is, as with the
  // offset 90000. A Priority pass takes over a Normal one only if it starts before that one ends:
  // 100 + 600 = 700, so 699 overlaps and 700 does not. A takeover happens once: in the case
  // Normal, Priority, Override the result stays 2, though the Override follows the Priority pass.
  // Deleted passes are stepped over, several in a row if need be.
  const std::vector<SelectionCase> cases = {
      {"a pass at the current time is not past", {{0, 600, normal}, {900, 600, normal}}, 1},
      {"a pass one second ago is past", {{-1, 600, normal}, {900, 600, normal}}, 2},
      {"a pass in progress is past", {{-100, 600, normal}, {900, 600, normal}}, 2},
      {"Normal then a far Override", {{100, 600, normal}, {90000, 600, override_}}, 2},
      {"Priority then Override", {{100, 600, priority}, {200, 600, override_}}, 2},
      {"Override then Override", {{100, 600, override_}, {200, 600, override_}}, 1},
      {"Delete then Override", {{100, 600, deleted}, {200, 600, override_}}, 2},
      {"Normal then Priority starting as it ends", {{100, 600, normal}, {700, 600, priority}}, 1},
      {"Normal then Priority one second earlier", {{100, 600, normal}, {699, 600, priority}}, 2},
      {"Delete then overlapping Priority", {{100, 600, deleted}, {400, 600, priority}}, 2},
      {"Delete then later Priority", {{100, 600, deleted}, {5000, 600, priority}}, 2},
      {"Priority then overlapping Priority", {{100, 600, priority}, {400, 600, priority}}, 1},
      {"Override then overlapping Priority", {{100, 600, override_}, {400, 600, priority}}, 1},
      {"Normal, Override, overlapping Priority", {{100, 600, normal}, {200, 600, override_}, {300, 600, priority}}, 2},
      {"Normal, overlapping Priority, Override", {{100, 600, normal}, {400, 600, priority}, {500, 600, override_}}, 2},
      {"Delete, Delete, Normal", {{100, 600, deleted}, {200, 600, deleted}, {300, 600, normal}}, 3},
      {"past, Delete, Normal", {{-5, 600, normal}, {200, 600, deleted}, {300, 600, normal}}, 3},
      {"an unknown status 3 is not overridden", {{100, 600, 3}, {200, 600, override_}}, 1},
      {"an unknown status 3 is not taken over by Priority", {{100, 600, 3}, {400, 600, priority}}, 2},
  };
  for (const SelectionCase& test : cases) {
    SCOPED_TRACE(test.name);
    // addPass appends after passCount, so both the table and the count must be reset or a case
    // would still hold the passes of the one before.
    scheduler.passTable = PassTable{};
    scheduler.passCount = 0;
    for (const PassSpec& pass : test.passes) {
      addPass("SAT" + std::to_string(scheduler.passCount + 1), pass.offset, pass.duration, pass.status);
    }
    // The search begins at the entry after nextPass, so 0 makes it start with entry 1.
    scheduler.nextPass = 0;
    EXPECT_EQ(scheduler.selectNextPass(), Next::CountDown);
    EXPECT_EQ(scheduler.nextPass, test.expected);
    // Selection leaves its own clock reading in now. The fake clock stands still here, so the two
    // agree exactly.
    EXPECT_EQ(scheduler.now, clockNow());
  }
}

// The first selection stops at 2 because PRIO starts at 400, before NORMAL ends at 700. Leaving
// the menu steps nextPass back to 1, so the next search begins with PRIO itself and finds the
// Override directly behind it.
TEST_F(SelectionTest, LeavingTheEscMenuAppliesTheRulesToTheCurrentPassAgain) {
  addPass("NORMAL", 100, 600, normal);
  addPass("PRIO", 400, 600, priority);
  addPass("OVER", 500, 600, override_);
  ASSERT_EQ(scheduler.selectNextPass(), Next::CountDown);
  EXPECT_EQ(scheduler.nextPass, 2);
  // Esc and a key the menu does not know: nothing changes, yet the Override pass now follows the current one.
  fake.keyboard.type("\x1b");
  fake.keyboard.type("x");
  ASSERT_EQ(scheduler.handleKey(), Next::SelectPass);
  EXPECT_EQ(scheduler.nextPass, 1);
  ASSERT_EQ(scheduler.selectNextPass(), Next::CountDown);
  EXPECT_EQ(scheduler.nextPass, 3);
}

// Entries 1 to 499 lie between 9999 and 9501 seconds in the past, so the search has to run to the
// very last index. As the table counts from 1, that index equals the capacity.
TEST_F(SelectionTest, TheLastEntryOfAFullTableCanBeSelected) {
  for (int n = 1; n < 500; ++n) {
    addPass("OLD", -10000 + n);
  }
  addPass("LAST", 100);
  ASSERT_EQ(scheduler.tableCapacity(), 500);
  EXPECT_EQ(scheduler.selectNextPass(), Next::CountDown);
  EXPECT_EQ(scheduler.nextPass, 500);
}

TEST_F(SelectionTest, AnExhaustedTableShowsTheOutOfPassesScreenAndWritesTheAbortBatch) {
  for (const int passes : {0, 3}) {
    SCOPED_TRACE(passes);
    scheduler.passTable = PassTable{};
    scheduler.passCount = 0;
    for (int n = 0; n < passes; ++n) {
      addPass("OLD", -100 + n);
    }
    scheduler.nextPass = 0;
    // Answers the prompt to press a key. Without it the out-of-passes screen would have nothing to
    // read, and scriptUsedUp below checks that the key was really taken.
    fake.keyboard.type("q");
    EXPECT_EQ(scheduler.selectNextPass(), Next::End);
    // Running out is marked by nextPass standing at the table's capacity, whatever passCount is.
    EXPECT_EQ(scheduler.nextPass, scheduler.tableCapacity());
    EXPECT_EQ(trimmedRowText(screen(), 10), std::string(19, ' ') + "You have run out of satellite passes!");
    EXPECT_EQ(trimmedRowText(screen(), 12), std::string(19, ' ') + "Please check the file 'AOS.DMP' to insure");
    EXPECT_EQ(trimmedRowText(screen(), 14), std::string(19, ' ') + "that it contains current data.");
    EXPECT_EQ(trimmedRowText(screen(), 16), std::string(19, ' ') + "(Press any key to exit)");
    EXPECT_TRUE(fake.keyboard.scriptUsedUp());
    EXPECT_EQ(station.read("TRACK.BAT"), abortForm);
  }
}

TEST_F(SelectionTest, ComparisonsWithTheClockAreExact) {
  // 2025-03-05 20:40:01 is pass-clock second 163284001. Single precision would hold an AOS of 163284003 as
  // 163284000, already past; held exactly it is still to come, and one of 163284000 is past.
  clock.set(2025, 3, 5, 20, 40, 1);
  // Between 2^27 and 2^28 neighbouring single-precision values are 16 apart, which is why
  // 163284003 would fall back to 163284000.
  ASSERT_EQ(clockNow(), 163284001);
  scheduler.passCount = 3;
  scheduler.passTable[1].satellite = "GONE";
  scheduler.passTable[1].aos = 163284000;
  scheduler.passTable[2].satellite = "SOON";
  scheduler.passTable[2].aos = 163284003;
  scheduler.passTable[3].satellite = "LATER";
  scheduler.passTable[3].aos = 163284032;
  EXPECT_EQ(scheduler.selectNextPass(), Next::CountDown);
  EXPECT_EQ(scheduler.nextPass, 2);
}

// Runs the cycle until it leaves; the clock moves on only while the cycle waits.
class MainCycleTest : public SchedulerTest {};

// With 10 passes, nextPass 7 leaves 3 after it and 8 leaves 2. The update runs only when fewer
// than the minimum are left, so 3 against 3 does not trigger it. The minimum keeps its fraction:
// cut to 2, the setting 2.5 would miss the update at nextPass 8.
TEST_F(MainCycleTest, TooFewPassesAfterTheNextOneRunTheUpdate) {
  struct Case {
    int32_t nextPass;
    float minimumPasses;
    bool update;
  };
  for (const Case test : {Case{7, 3, false}, Case{8, 3, true}, Case{7, 2.5, false}, Case{8, 2.5, true}}) {
    SCOPED_TRACE(testing::Message() << "nextPass " << test.nextPass << ", minimumPasses " << test.minimumPasses);
    scheduler.passTable = PassTable{};
    scheduler.passCount = 0;
    for (int n = 1; n <= 10; ++n) {
      addPass("SAT" + std::to_string(n), 1000 * n);
    }
    scheduler.config.minimumPasses = test.minimumPasses;
    scheduler.nextPass = test.nextPass;
    processor.commands.clear();
    // Ends the cycle where no update is due. The chosen pass is at least 7000 seconds off, so no
    // launch can come first.
    fake.keyboard.type("\x03");
    const Next next = scheduler.runMainCycle();
    EXPECT_EQ(next, test.update ? Next::StartFromNothing : Next::End);
    EXPECT_EQ(processor.commands, test.update ? std::vector<std::string>{"UPDATE.BAT"} : std::vector<std::string>{});
    // An update may leave the cycle before Ctrl-C is read, and a leftover key would then reach the
    // next case.
    fake.keyboard.discardTypeAhead();
  }
}

TEST_F(MainCycleTest, LaunchesInTheFirstIterationPastTheLaunchTime) {
  addPass("SAT1", 100);
  // The launch comes 29 seconds before AOS, so with no alert lead the alert stays out of this
  // countdown.
  scheduler.config.alertLead = 0;
  ASSERT_EQ(scheduler.selectNextPass(), Next::CountDown);
  // Read before the cycle runs, because its waiting moves the fake clock on.
  const int32_t start = clockNow();
  EXPECT_EQ(scheduler.runMainCycle(), Next::End);
  // Launched once now + 30 > AOS, that is at the first clock reading 71 seconds on.
  EXPECT_EQ(scheduler.now, start + 71);
  EXPECT_EQ(station.read("TRACK.BAT"), "CALL SAT1.BAT\r\n");
  EXPECT_EQ(trimmedRowText(screen(), 1), "");
}

// The launch is due from the start, since 0 + 30 > 10. The cycle still completes one iteration
// with its keyboard poll, and launches without waiting for another second.
TEST_F(MainCycleTest, APassChosenInsideTheLaunchLeadLaunchesAfterOneFullScreen) {
  addPass("SAT1", 10);
  scheduler.config.alertLead = 0;
  ASSERT_EQ(scheduler.selectNextPass(), Next::CountDown);
  EXPECT_EQ(scheduler.runMainCycle(), Next::End);
  EXPECT_EQ(scheduler.now, clockNow());
  EXPECT_EQ(fake.keyboard.polls, 1);
  EXPECT_EQ(station.read("TRACK.BAT"), "CALL SAT1.BAT\r\n");
}

TEST_F(MainCycleTest, ANegativeLaunchLeadLaunchesAfterAos) {
  addPass("SAT1", 5);
  scheduler.config.alertLead = 0;
  scheduler.config.launchLead = -20;
  ASSERT_EQ(scheduler.selectNextPass(), Next::CountDown);
  const int32_t start = clockNow();
  EXPECT_EQ(scheduler.runMainCycle(), Next::End);
  // The same test with a lead of -20: now - 20 > 5 first holds 26 seconds after the start, 21
  // seconds after AOS.
  EXPECT_EQ(scheduler.now, start + 26);
}

TEST_F(MainCycleTest, TheCycleWaitsBetweenIterationsAndAnswersAKeyAtOnce) {
  addPass("SAT1", 3600);
  ASSERT_EQ(scheduler.selectNextPass(), Next::CountDown);
  // The key arrives only after ten seconds of waiting on the fake clock, long before the launch at
  // 3600 - 30 seconds could end the cycle.
  fake.keyboard.type("\x03", std::chrono::seconds{10});
  EXPECT_EQ(scheduler.runMainCycle(), Next::End);
  // Ten seconds of waiting, one sleep to the start of each second of the clock, and the key taken in the
  // iteration right after.
  EXPECT_EQ(fake.keyboard.waited, std::chrono::seconds{10});
  EXPECT_GE(fake.keyboard.waits, 10);
  EXPECT_LE(fake.keyboard.waits, 11);
  // Each iteration polls before it waits, and the poll that finds the key is followed by no wait,
  // hence one poll more than waits.
  EXPECT_EQ(fake.keyboard.polls, fake.keyboard.waits + 1);
  EXPECT_EQ(station.read("TRACK.BAT"), abortForm);
}

} // namespace
} // namespace station::test
