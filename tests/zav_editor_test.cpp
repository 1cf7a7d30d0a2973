// Keys of the countdown, the Esc menu and the pass-status editor, with the rewrite of AOS.DMP.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zav_fixture.h"

namespace station::test {
namespace {

// A display that keeps every screen it was shown, so a prompt can be seen while the program waits.
class RecordingDisplay final : public Display {
public:
  std::vector<Cells> shown;
  void show(ConsoleModel& model) override { shown.push_back(model.cells()); }
  void release() override {}
  void retake() override {}
};

// Columns 1 to 19 of a table row: the rule, the label and the satellite's name.
std::string labelled(std::string_view letter, std::string_view name) {
  std::string padded(name);
  padded.resize(7, ' ');
  return "\xB3  " + std::string(letter) + " -  " + padded + " \xB3  ";
}

// 2025-03-05 20:00:00 (pass-clock second 163281600): year digit 5, where single precision would hold AOS values
// only to a multiple of 16 seconds; the file's AOS values are none of those.
class EditorTest : public SchedulerTest {
protected:
  EditorTest() {
    clock.set(2025, 3, 5, 20, 0, 0);
    station.write("AOS.DMP", original);
    readPassFile(channels, scheduler.passTable, scheduler.passCount);
    scheduler.nextPass = 1;
  }

  // Presses the keys one after another and runs what the first of them starts in the countdown.
  Next press(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      fake.keyboard.type(key);
    }
    const std::optional<Next> next = scheduler.handleKey();
    EXPECT_TRUE(fake.keyboard.scriptUsedUp());
    return next.value_or(Next::CountDown);
  }

  std::vector<float> statuses() const {
    std::vector<float> codes;
    for (int n = 1; n <= scheduler.passCount; ++n) {
      codes.push_back(scheduler.passTable[n].status);
    }
    return codes;
  }

  static constexpr std::string_view original = "SAT1,163284003,  900,first, 0 \r\n"
                                               "SAT2,163290017,  899.6,second, 0 \r\n"
                                               "SAT3,163300009,  900,third, 1 \r\n"
                                               "SAT4,163310000,  900,fourth, 3 \r\n";
};

TEST_F(EditorTest, EscDDropsTheNextPassInMemoryOnly) {
  EXPECT_EQ(press({"\x1b", "d"}), Next::SelectPass);
  EXPECT_EQ(statuses(), (std::vector<float>{-1, 0, 1, 3}));
  EXPECT_EQ(scheduler.nextPass, 0);
  EXPECT_EQ(scheduler.selectNextPass(), Next::CountDown);
  EXPECT_EQ(scheduler.nextPass, 2);
  EXPECT_EQ(station.read("AOS.DMP"), original);
  EXPECT_EQ(fake.speaker.bells, 1);
}

TEST_F(EditorTest, EscEWritesTheStatusAndRewritesThePassFile) {
  // An earlier Delete mark goes into the file with the edit; AOS values come back as they were, to the
  // second, and durations as whole seconds.
  press({"\x1b", "D"});
  scheduler.nextPass = 1;
  EXPECT_EQ(press({"\x1b", "E", "B", "O"}), Next::SelectPass);
  EXPECT_EQ(statuses(), (std::vector<float>{-1, 0, 2, 3}));
  EXPECT_EQ(station.read("AOS.DMP"), "SAT1,163284003,  900,first,-1 \r\n"
                                     "SAT2,163290017,  900,second, 0 \r\n"
                                     "SAT3,163300009,  900,third, 2 \r\n"
                                     "SAT4,163310000,  900,fourth, 3 \r\n");
}

TEST_F(EditorTest, LowerCaseKeysWork) {
  struct Case {
    std::string letter;
    std::string choice;
    int32_t target;
    float status;
  };
  for (const Case& test : {Case{"a", "n", 2, 0}, Case{"b", "d", 3, -1}, Case{"c", "p", 4, 1}, Case{"a", "o", 2, 2},
                           Case{"C", "N", 4, 0}}) {
    SCOPED_TRACE(test.letter + test.choice);
    scheduler.nextPass = 1;
    press({"\x1b", "e", test.letter, test.choice});
    EXPECT_EQ(scheduler.passTable[test.target].status, test.status);
  }
}

TEST_F(EditorTest, UnknownKeysChangeNothing) {
  const std::vector<std::vector<std::string>> presses = {
      {"\x1b", "x"},           {"\x1b", std::string("\0\x51", 2)},
      {"\x1b", "e", "1"},      {"\x1b", "e", std::string("\0\x48", 2)},
      {"\x1b", "e", "b", "x"}, {"\x1b", "e", "b", std::string("\0\x20", 2)},
  };
  for (const auto& keys : presses) {
    SCOPED_TRACE(keys.size());
    scheduler.nextPass = 1;
    EXPECT_EQ(press(keys), Next::SelectPass);
    EXPECT_EQ(statuses(), (std::vector<float>{0, 0, 1, 3}));
    EXPECT_EQ(station.read("AOS.DMP"), original);
    // The bottom row is restored in the frame's colours.
    EXPECT_EQ(rowText(screen(), 24).substr(4, 49), " <Esc> = Edit satellite pass status              ");
    EXPECT_EQ(screen().cell(24, 20).attribute, attributeOf(frameColour));
  }
}

TEST_F(EditorTest, LettersNameTheSamePassesOnEitherPage) {
  scheduler.showPage(Page::NToZ);
  press({"\x1b", "e", "a", "p"});
  EXPECT_EQ(scheduler.passTable[2].status, 1);
  EXPECT_EQ(scheduler.pageOffset, 13);
}

TEST_F(EditorTest, ALetterForAnEmptyRowRewritesTheFileUnchanged) {
  press({"\x1b", "e", "d", "o"}); // entry 5, the first after the last loaded pass
  EXPECT_EQ(scheduler.passTable[5].status, 0) << "an empty entry never becomes a pass to take";
  // Only the fractional duration comes back otherwise: as whole seconds.
  EXPECT_EQ(station.read("AOS.DMP"), "SAT1,163284003,  900,first, 0 \r\n"
                                     "SAT2,163290017,  900,second, 0 \r\n"
                                     "SAT3,163300009,  900,third, 1 \r\n"
                                     "SAT4,163310000,  900,fourth, 3 \r\n");
}

TEST_F(EditorTest, ALetterPastTheTableIsIgnored) {
  scheduler.nextPass = scheduler.tableCapacity() - 3;
  press({"\x1b", "e", "d"}); // entry capacity + 1 does not exist: no status is asked for
  EXPECT_EQ(station.read("AOS.DMP"), original);
  scheduler.nextPass = scheduler.tableCapacity() - 3;
  press({"\x1b", "e", "c", "o"}); // the last entry does: its status is asked for and the file rewritten
  EXPECT_EQ(scheduler.passTable[scheduler.tableCapacity()].status, 0);
  EXPECT_NE(station.read("AOS.DMP"), original);
}

TEST_F(EditorTest, PageKeys) {
  for (int n = 5; n <= 30; ++n) {
    addPass("P" + std::to_string(n), 100000 + n);
  }
  scheduler.drawFrame();
  press({std::string("\0\x51", 2)});
  press({std::string("\0\x51", 2)});
  EXPECT_EQ(scheduler.pageOffset, 13);
  EXPECT_EQ(rowText(screen(), 10).substr(0, 19), labelled("N", "P15"));
  EXPECT_EQ(rowText(screen(), 22).substr(0, 19), labelled("Z", "P27"));
  EXPECT_EQ(screen().cell(10, 4).attribute, attributeOf(frameColour));
  press({std::string("\0\x49", 2)});
  EXPECT_EQ(scheduler.pageOffset, 0);
  EXPECT_EQ(rowText(screen(), 10).substr(0, 19), labelled("A", "SAT2"));
  EXPECT_EQ(rowText(screen(), 22).substr(0, 19), labelled("M", "P14"));
}

TEST_F(EditorTest, PromptsBlinkTheirKeyLetters) {
  RecordingDisplay display;
  Console console{display, fake.keyboard, fake.speaker};
  Scheduler editor{clock, console, channels, processor};
  editor.config = scheduler.config;
  editor.passTable = scheduler.passTable;
  editor.passCount = scheduler.passCount;
  editor.nextPass = 1;
  console.screen().useFullScreenRegion();
  console.screen().setColours(textColour, backgroundColour);
  // Each key after Esc comes after a wait, so the screen is shown with the prompt that waits for it.
  fake.keyboard.type("\x1b");
  for (const std::string key : {"e", "b", "x"}) {
    fake.keyboard.type(key, std::chrono::milliseconds{100});
  }
  editor.handleKey();

  const auto promptShown = [&](std::string_view prompt, int column) -> const Cells* {
    for (const Cells& cells : display.shown) {
      std::string row;
      for (const Cell& cell : cells[23]) {
        row += static_cast<char>(cell.code);
      }
      if (row.compare(column - 1, prompt.size(), prompt) == 0) {
        return &cells;
      }
    }
    return nullptr;
  };
  const Cells* menu = promptShown("(D)elete next pass or (E)dit pass table", 6);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ((*menu)[23][5].attribute, attributeOf(textColour));
  EXPECT_EQ((*menu)[23][6].attribute, attributeOf(textColour + 16));
  EXPECT_EQ((*menu)[23][7].attribute, attributeOf(textColour));
  const Cells* letter = promptShown("Enter pass letter to edit ( A - Z ):   ", 6);
  ASSERT_NE(letter, nullptr);
  EXPECT_EQ((*letter)[23][33].attribute, attributeOf(textColour + 16));
  EXPECT_EQ((*letter)[23][37].attribute, attributeOf(textColour + 16));
  const Cells* choice = promptShown("SAT3 - (D)elete (N)ormal (P)riority (O)veride", 5);
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ((*choice)[23][4].attribute, attributeOf(textColour));
  EXPECT_EQ((*choice)[23][12].attribute, attributeOf(textColour + 16));
}

TEST_F(EditorTest, ABlinkingColourBeyondTheConsoleStopsTheEscMenu) {
  scheduler.config.textColour = 16;
  fake.keyboard.type("\x1b");
  EXPECT_EQ(failureOf([&] { scheduler.handleKey(); }), "Illegal function call");
}

} // namespace
} // namespace station::test
