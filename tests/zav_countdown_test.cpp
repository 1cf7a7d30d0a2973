// The countdown screen: the texts of the countdown, the pass table and its colours, and the alert.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zav_fixture.h"

namespace station::test {
namespace {

// Draws parts of the countdown screen into a console model and checks the text and colour of
// single cells, then runs the main cycle with scripted keys to check the alert and the launch.
// Rows and columns count from 1, and both ends of a column range are included, so 27 to 37 gives
// 11 characters. Table row 10 shows the pass after nextPass, and row 22 the thirteenth after it.
// Tests therefore set nextPass, directly or through selectNextPass, before they draw the table or
// run the cycle.
std::string cellsText(const ConsoleModel& model, int row, int first, int last) {
  return rowText(model, row).substr(first - 1, last - first + 1);
}

class CountdownTest : public SchedulerTest {};

TEST_F(CountdownTest, TimeUntilAos) {
  struct Case {
    int32_t seconds;
    std::string hours;   // columns 27-31
    std::string minutes; // minutesText
  };
  // Minutes are cut to tenths, not rounded: 59 seconds are 0.98 minutes and show as 00.9. 37234
  // seconds are 10 hours and 1234 seconds, or 20.56 minutes, shown as 20.5.
  const std::vector<Case> cases = {
      {0, "   0:", "00.0"},     {5, "   0:", "00.0"},       {6, "   0:", "00.1"},    {59, "   0:", "00.9"},
      {600, "   0:", "10.0"},   {3599, "   0:", "59.9"},    {3600, "   1:", "00.0"}, {5400, "   1:", "30.0"},
      {37234, "  10:", "20.5"}, {3600000, " %100", "00.0"}, // too wide: it runs into the minutes
  };
  addPass("SAT1", 0);
  scheduler.nextPass = 1;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.seconds);
    // Counting back from the stored AOS makes the wait exactly test.seconds, whatever the clock
    // says.
    scheduler.now = scheduler.passTable[1].aos - test.seconds;
    scheduler.showTimeUntil();
    EXPECT_EQ(scheduler.minutesText, test.minutes);
    EXPECT_EQ(cellsText(screen(), 4, 27, 37), test.hours + test.minutes + "  ");
  }
}

TEST_F(CountdownTest, RowsOverlappingTheNextPassOnlyOnTheFirstPage) {
  // The next pass runs from 1000 to 1600, so a pass overlaps it when it begins before 1600: 1599
  // does, 1600 does not.
  addPass("NEXT", 1000, 600);
  addPass("EARLY", 1599); // begins one second before the next pass ends
  addPass("ENDS", 1600);  // begins as it ends
  // These begin together with the next pass, so by time alone they would be marked. There are
  // enough of them to fill the second page, which shows entries 15 to 27.
  for (int n = 4; n <= 30; ++n) {
    addPass("LATER", 1000);
  }
  scheduler.nextPass = 1;
  scheduler.fillPassRows();
  EXPECT_EQ(screen().cell(10, 9).attribute, attributeOf(overlapColour));
  EXPECT_EQ(screen().cell(10, 20).attribute, attributeOf(overlapColour));
  EXPECT_EQ(screen().cell(10, 71).attribute, attributeOf(overlapColour));
  EXPECT_EQ(screen().cell(11, 9).attribute, attributeOf(textColour));
  // The overlap colour is used only for the row; the text colour is current again afterwards.
  EXPECT_EQ(screen().foreground(), textColour);

  scheduler.showPage(Page::NToZ);
  for (int row = 10; row <= 22; ++row) {
    EXPECT_EQ(screen().cell(row, 9).attribute, attributeOf(textColour)) << row;
  }
}

TEST_F(CountdownTest, TableRowsShowNameTimesAndStatusWord) {
  addPass("NEXT", 100);
  // The name has seven columns, 9 to 15, so its last two characters are cut.
  addPass("LONGNAME9", 5000, 600, deleted, "01 Jan 30 11:23:20   01 Jan 30 11:33:20    45");
  addPass("B", 6000, 600, normal, "t2");
  addPass("C", 7000, 600, priority, "t3");
  addPass("D", 8000, 600, override_, "t4");
  addPass("E", 9000, 600, 3, "t5");
  scheduler.nextPass = 1;
  scheduler.fillPassRows();
  EXPECT_EQ(cellsText(screen(), 10, 9, 79), "LONGNAM    01 Jan 30 11:23:20   01 Jan 30 11:33:20    45      Delete   ");
  // The times start in column 20 and the status word in column 71; "t2" ends in column 21, which
  // leaves 49 blanks.
  EXPECT_EQ(cellsText(screen(), 11, 9, 79), "B          t2" + std::string(49, ' ') + "Normal   ");
  EXPECT_EQ(cellsText(screen(), 12, 71, 79), "Priority ");
  EXPECT_EQ(cellsText(screen(), 13, 71, 79), "Override ");
  // A code the station does not know shows no word.
  EXPECT_EQ(cellsText(screen(), 14, 9, 79), "E          t5" + std::string(58, ' '));
}

TEST_F(CountdownTest, RowsPastThePassCountAreBlank) {
  addPass("NEXT", 100);
  addPass("ONE", 5000, 600, normal, "t1");
  scheduler.nextPass = 1;
  // Fill the rows first with passes, then with a table that has only one pass after the next.
  for (int n = 3; n <= 14; ++n) {
    addPass("FULL", 5000 + n, 600, priority, "full row");
  }
  scheduler.fillPassRows();
  // The entries are emptied as well as the count lowered, so rows 11 to 22 now stand for entries 3
  // to 14 with no name, times or status.
  scheduler.passCount = 2;
  for (int n = 3; n <= 14; ++n) {
    scheduler.passTable[n] = PassRecord{};
  }
  scheduler.fillPassRows();
  EXPECT_EQ(cellsText(screen(), 10, 9, 79), "ONE        t1" + std::string(49, ' ') + "Normal   ");
  for (int row = 11; row <= 22; ++row) {
    // The old times stay where nothing overwrites them; the name and the status column are blanked.
    EXPECT_EQ(cellsText(screen(), row, 9, 15), "       ") << row;
    EXPECT_EQ(cellsText(screen(), row, 71, 79), "         ") << row;
  }
}

TEST_F(CountdownTest, EntriesPastTheTableAreEmpty) {
  for (int n = 1; n <= 500; ++n) {
    addPass("SAT" + std::to_string(n), n);
  }
  // Row 10 is entry 496, so row 14 shows entry 500 and row 15 asks for entry 501, past the last
  // one loaded.
  scheduler.nextPass = 495;
  scheduler.showPage(Page::AToM);
  EXPECT_EQ(cellsText(screen(), 13, 9, 15), "SAT499 ");
  EXPECT_EQ(cellsText(screen(), 14, 9, 15), "SAT500 ");
  EXPECT_EQ(cellsText(screen(), 15, 9, 15), std::string(7, ' '));
  EXPECT_EQ(cellsText(screen(), 15, 20, 64), std::string(45, ' '));
  EXPECT_EQ(cellsText(screen(), 15, 71, 79), std::string(9, ' '));
  // Asking for an entry past the end gives an empty record instead of failing, so drawing a page
  // needs no check of its own.
  EXPECT_EQ(scheduler.entry(501).satellite, "");
  EXPECT_EQ(scheduler.entry(501).status, 0);
}

TEST_F(CountdownTest, TheCountdownLines) {
  addPass("SAT1", 37234, 600, normal, "01 Jan 30 11:23:20   01 Jan 30 11:33:20    45");
  addPass("SAT2", 40000);
  addPass("SAT3", 50000);
  clock.set(2030, 1, 5, 10, 0, 0, 60); // the time text rounds the 60 hundredths up
  scheduler.nextPass = 1;
  scheduler.now = clockNow() - 1;
  scheduler.showDateTime();
  scheduler.showTimeUntil();
  scheduler.showPassesRemaining();
  scheduler.showNextPass();
  EXPECT_EQ(cellsText(screen(), 2, 55, 75), "01-05-2030   10:00:01");
  EXPECT_EQ(cellsText(screen(), 4, 27, 37), "  10:20.5  ");
  // Of the three passes, the next one itself is not counted.
  EXPECT_EQ(cellsText(screen(), 4, 69, 73), "    2");
  EXPECT_EQ(cellsText(screen(), 8, 7, 13), "SAT1   ");
  EXPECT_EQ(cellsText(screen(), 8, 20, 64), "01 Jan 30 11:23:20   01 Jan 30 11:33:20    45");
  EXPECT_EQ(screen().cell(8, 7).attribute, attributeOf(highlightColour));
  EXPECT_EQ(screen().cell(8, 64).attribute, attributeOf(highlightColour));
  EXPECT_EQ(screen().cell(2, 55).attribute, attributeOf(textColour));
  EXPECT_EQ(screen().foreground(), textColour);
}

TEST_F(CountdownTest, ColoursRoundHalvesToEvenAtEachUse) {
  addPass("SAT1", 100);
  addPass("SAT2", 200);
  addPass("SAT3", 5000);
  // Halves tell the rounding apart: 12.5 goes down to 12 and 10.5 to 10, but 13.5 goes up to 14.
  // The settings keep their fractions until a colour is set.
  scheduler.config.highlightColour = 12.5;
  scheduler.config.textColour = 13.5;
  scheduler.config.overlapColour = 10.5;
  scheduler.nextPass = 1;
  scheduler.fillPassRows();
  scheduler.showNextPass();
  EXPECT_EQ(screen().cell(8, 7).attribute, attributeOf(12));
  EXPECT_EQ(screen().cell(10, 9).attribute, attributeOf(10));
  EXPECT_EQ(screen().cell(11, 9).attribute, attributeOf(14));
  EXPECT_EQ(screen().foreground(), 14);
}

TEST_F(CountdownTest, AlertBoundary) {
  addPass("SAT1", 1000);
  scheduler.nextPass = 1;
  const int32_t aos = scheduler.passTable[1].aos;
  scheduler.now = aos - 60;
  // The wait must be shorter than alertLead: 60 seconds is not yet due, 59 is.
  EXPECT_FALSE(scheduler.alertDue()); // a wait equal to alertLead
  scheduler.now = aos - 59;
  EXPECT_TRUE(scheduler.alertDue());
  scheduler.soundAlert();
  // The time has not moved, so only the alert having been given makes it no longer due.
  EXPECT_FALSE(scheduler.alertDue());
  EXPECT_EQ(cellsText(screen(), 8, 72, 75), "Next");
  // Adding 16 to a colour makes the text blink.
  EXPECT_EQ(screen().cell(8, 72).attribute, attributeOf(textColour + 16));
  EXPECT_EQ(screen().foreground(), textColour);
  const std::vector<FakeSpeaker::Tone> nine = {{1200, 3}, {1600, 3}, {2000, 3}, {1200, 3}, {1600, 3},
                                               {2000, 3}, {1200, 3}, {1600, 3}, {2000, 3}};
  EXPECT_EQ(fake.speaker.tones, nine);
}

// A display that notes, each time it is shown, whether the blinking mark is up and how many tones have started.
class AlertWatchingDisplay final : public Display {
public:
  explicit AlertWatchingDisplay(const FakeSpeaker& speaker) : speaker_(speaker) {}
  std::vector<std::pair<bool, std::size_t>> shown;
  void show(ConsoleModel& model) override {
    shown.emplace_back(model.cell(8, 72).attribute == attributeOf(textColour + 16), speaker_.tones.size());
  }
  void release() override {}
  void retake() override {}

private:
  // A reference, so each show counts the tones started up to that moment; the speaker must outlive
  // the display.
  const FakeSpeaker& speaker_;
};

TEST_F(CountdownTest, TheBlinkingMarkIsShownAsTheTonesBegin) {
  AlertWatchingDisplay display{fake.speaker};
  Console console{display, fake.keyboard, fake.speaker};
  Scheduler alerting{clock, console, channels, processor};
  // This second scheduler has its own console and config, so the test settings, the screen region
  // and the colours have to be set up again.
  alerting.config = scheduler.config;
  console.screen().useFullScreenRegion();
  console.screen().setColours(textColour, backgroundColour);
  alerting.soundAlert();
  // Stops the test here if nothing was shown, since front() on an empty vector is undefined.
  ASSERT_FALSE(display.shown.empty());
  // The operator sees the mark blink while the tones play, not only once they are over.
  EXPECT_EQ(display.shown.front(), std::make_pair(true, std::size_t{0}));
}

TEST_F(CountdownTest, OneAlertPerRunEvenWhenTheNextPassChanges) {
  addPass("SAT1", 100);
  addPass("SAT2", 130);
  ASSERT_EQ(scheduler.selectNextPass(), Next::CountDown);
  // The alert sounds 40 seconds on; at 50 seconds the operator drops the pass, whose successor then gets none.
  fake.keyboard.type("\x1b", std::chrono::seconds{50});
  fake.keyboard.type("D");
  ASSERT_EQ(scheduler.runMainCycle(), Next::SelectPass);
  ASSERT_EQ(scheduler.selectNextPass(), Next::CountDown);
  EXPECT_EQ(scheduler.nextPass, 2);
  EXPECT_EQ(scheduler.runMainCycle(), Next::End);
  EXPECT_EQ(station.read("TRACK.BAT"), "CALL SAT2.BAT\r\n");
  // Nine tones are a single alert. SAT2 would have been due its own 70 seconds after the start, 60
  // before its AOS.
  EXPECT_EQ(fake.speaker.tones.size(), 9u);
  EXPECT_EQ(fake.speaker.bells, 1); // the Esc menu's
}

TEST_F(CountdownTest, AlertAndLaunchInOneIterationWhenTheLeadsAreEqual) {
  addPass("SAT1", 100);
  // Equal to the launch lead, so both fall due 70 seconds after the start, 30 before the AOS.
  scheduler.config.alertLead = 30;
  ASSERT_EQ(scheduler.selectNextPass(), Next::CountDown);
  EXPECT_EQ(scheduler.runMainCycle(), Next::End);
  // The full nine tones show that the launch does not push the alert aside.
  EXPECT_EQ(fake.speaker.tones.size(), 9u);
  EXPECT_EQ(station.read("TRACK.BAT"), "CALL SAT1.BAT\r\n");
}

} // namespace
} // namespace station::test
