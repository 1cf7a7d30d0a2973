/*
 * Checks the screen model by itself, without a terminal: text goes in through the print calls, and
 * the tests read back cells, colours, cursor, scrolls and bells. Rows and columns count from 1 in
 * the model's calls. Printing advances a cursor that can be pending after column 80 is filled, and
 * a line end at the bottom of the scroll region moves the region's rows up. Scrolls and bells
 * collect in the model until they are taken, which empties them.
 */
#include "console/console_model.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "runtime/failure.h"

namespace station {
namespace {

std::string rowText(const ConsoleModel& model, int row) {
  std::string text;
  // The cell array counts from 0, so screen row 1 is index 0.
  for (const Cell& cell : model.cells()[row - 1]) {
    text += static_cast<char>(cell.code);
  }
  return text;
}

std::string trimmedRow(const ConsoleModel& model, int row) {
  std::string text = rowText(model, row);
  // In a blank row nothing is found, and npos + 1 wraps round to 0, so the whole text is erased
  // and the result is empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Pending means that column 80 has been filled and the cursor still reports column 80, while the
// next character goes to the row below. Without the flag this would look the same as a cursor
// simply placed in column 80.
struct Position {
  int row;
  int column;
  bool pending;
  bool operator==(const Position&) const = default;
};

// GoogleTest finds this function by its name and argument type and uses it to print a Position
// when a comparison fails.
void PrintTo(const Position& p, std::ostream* out) {
  *out << "row " << p.row << " column " << p.column << (p.pending ? " pending" : "");
}

Position position(const ConsoleModel& model) {
  return {model.cursorRow(), model.cursorColumn(), model.cursorPending()};
}

// Rows 1-25 labelled "r1".."r25" so that scrolls can be followed.
void labelRows(ConsoleModel& model) {
  for (int row = 1; row <= screenRows; ++row) {
    model.moveCursor(row, 1);
    // No line end is printed, so labelling row 25 does not scroll the rows already labelled.
    model.printText("r" + std::to_string(row), false);
  }
}

TEST(ConsoleModelTest, StartsBlankInLightGreyOnBlackWithNothingWritten) {
  ConsoleModel model;
  // The high half of an attribute is the background and the low half the foreground: 0x07 is
  // colour 7 on 0.
  EXPECT_EQ(model.cell(1, 1), (Cell{' ', 0x07}));
  EXPECT_EQ(model.cell(25, 80), (Cell{' ', 0x07}));
  EXPECT_EQ(model.regionTop(), 1);
  EXPECT_EQ(model.regionBottom(), 24);
  EXPECT_FALSE(model.written(1, 1));
  model.printText("A", false);
  EXPECT_TRUE(model.written(1, 1));
  EXPECT_FALSE(model.written(1, 2));
}

TEST(ConsoleModelTest, FullRowAndLineEndAdvanceExactlyOneRow) {
  ConsoleModel model;
  model.moveCursor(3, 1);
  model.printText(std::string(80, 'x'), false);
  EXPECT_EQ(position(model), (Position{3, 80, true}));
  model.printText("", true);
  // The line end uses up the pending state instead of adding a second row: the cursor goes to row
  // 4, not row 5.
  EXPECT_EQ(position(model), (Position{4, 1, false}));

  model.moveCursor(3, 1);
  model.printText(std::string(80, 'y'), true);
  EXPECT_EQ(position(model), (Position{4, 1, false}));
  EXPECT_EQ(trimmedRow(model, 4), "");
}

TEST(ConsoleModelTest, CharacterInPendingColumnGoesToNextRow) {
  ConsoleModel model;
  model.moveCursor(5, 1); // from column 1 the fit rule adds no line end
  model.printText(std::string(79, '.') + "ab", false);
  // The 79 dots fill columns 1 to 79, "a" takes column 80 and makes the cursor pending, and "b" is
  // what moves to row 6.
  EXPECT_EQ(model.cell(5, 80).code, 'a');
  EXPECT_EQ(model.cell(6, 1).code, 'b');
  EXPECT_EQ(position(model), (Position{6, 2, false}));
}

TEST(ConsoleModelTest, LineEndOnRow24ScrollsStartingRegionAndLeavesRow25) {
  ConsoleModel model;
  labelRows(model);
  // Empties the list so that the scroll found below can only come from the line end.
  model.takeScrolls();
  model.moveCursor(24, 5);
  model.printText("", true);
  EXPECT_EQ(position(model), (Position{24, 1, false}));
  EXPECT_EQ(trimmedRow(model, 1), "r2");
  EXPECT_EQ(trimmedRow(model, 23), "r24");
  EXPECT_EQ(trimmedRow(model, 24), "");
  EXPECT_EQ(trimmedRow(model, 25), "r25");
  EXPECT_EQ(model.takeScrolls(), (std::vector<Scroll>{{1, 24}}));
  EXPECT_TRUE(model.takeScrolls().empty());
}

TEST(ConsoleModelTest, LineEndOnRow25BelowRegionScrollsRegionToRow24) {
  ConsoleModel model;
  labelRows(model);
  model.moveCursor(25, 10);
  model.printText("", true);
  // Row 25 is outside the region of rows 1 to 24, so the cursor comes back to row 24 and row 25
  // keeps its text.
  EXPECT_EQ(position(model), (Position{24, 1, false}));
  EXPECT_EQ(trimmedRow(model, 1), "r2");
  EXPECT_EQ(trimmedRow(model, 25), "r25");
}

TEST(ConsoleModelTest, FullScreenRegionReachesRow25AndScrollsAll25Rows) {
  ConsoleModel model;
  labelRows(model);
  model.useFullScreenRegion();
  EXPECT_EQ(position(model), (Position{1, 1, false}));
  model.takeScrolls();
  model.moveCursor(24, 1);
  model.printText("", true);
  // Row 24 is no longer the bottom of the region, so the first line end just moves down; the
  // second one, on row 25, scrolls.
  EXPECT_EQ(position(model), (Position{25, 1, false}));
  EXPECT_TRUE(model.takeScrolls().empty());
  model.printText("", true);
  EXPECT_EQ(position(model), (Position{25, 1, false}));
  EXPECT_EQ(trimmedRow(model, 1), "r2");
  EXPECT_EQ(trimmedRow(model, 24), "r25");
  EXPECT_EQ(trimmedRow(model, 25), "");
  EXPECT_EQ(model.takeScrolls(), (std::vector<Scroll>{{1, 25}}));
}

TEST(ConsoleModelTest, ScrolledInRowIsBlankInCurrentColours) {
  ConsoleModel model;
  model.setColours(14, 1);
  model.moveCursor(24, 1);
  model.printText("x", true);
  // Background 1 and foreground 14 give 0x1E.
  EXPECT_EQ(model.cell(24, 1), (Cell{' ', 0x1E}));
  // The blanks of a scrolled-in row count as written, so a display has to show them in their
  // colours.
  EXPECT_TRUE(model.written(24, 80));
}

TEST(ConsoleModelTest, FitRuleMovesAnItemTooLongForTheRow) {
  struct Case {
    int column;
    std::string item;
    Position end;
  };
  // From column 74 there are 80 - 74 + 1 = 7 cells left. Seven characters fit and leave the cursor
  // pending; eight start on row 11 and end before column 9.
  const Case cases[] = {
      {74, "1234567", {10, 80, true}},           // columns 74 to 80
      {74, "12345678", {11, 9, false}},          // a line end first
      {1, std::string(81, 'z'), {11, 2, false}}, // column 1: no line end, it wraps
      {80, "", {10, 80, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ConsoleModel model;
    model.moveCursor(10, c.column);
    model.printText(c.item, false);
    EXPECT_EQ(position(model), (Position{c.end.row, c.end.column, c.end.pending}));
  }
}

TEST(ConsoleModelTest, FitRuleInPendingColumnAndForNumbers) {
  ConsoleModel model;
  model.moveCursor(10, 80);
  model.printText("a", false);
  model.printText("b", false); // pending: no cells left, one line end
  EXPECT_EQ(model.cell(11, 1).code, 'b');

  model.moveCursor(12, 77);
  model.printNumber(1234.0F, false); // " 1234 " is 6 long, 4 cells left
  EXPECT_EQ(trimmedRow(model, 12), "");
  EXPECT_EQ(rowText(model, 13).substr(0, 6), " 1234 ");
}

TEST(ConsoleModelTest, ControlCodes) {
  struct Case {
    std::string text;
    int startColumn;
    std::string row10;
    Position end;
  };
  // Tab stops are 8 columns apart: after "a" in column 1 a tab goes to column 9, and from column
  // 73 it runs to the edge and leaves the cursor pending. 1D, 1C, 1E and 1F move left, right, up
  // and down without erasing, and 0B goes to row 1, column 1. Codes 0, 1 and 1B draw nothing,
  // while 7F is a glyph.
  const Case cases[] = {
      {"ab\bc", 1, "ac", {10, 3, false}},
      {"\b", 1, "", {10, 1, false}},
      {"a\tb", 1, "a       b", {10, 10, false}},
      {"\t", 9, "", {10, 17, false}},
      {"\t", 73, "", {10, 80, true}},
      {"ab\rc", 1, "ab", {11, 2, false}},
      {"ab\nc", 1, "ab", {11, 2, false}},
      {"ab\x1d\x1dX\x1cY", 1, "XbY", {10, 4, false}},
      {"a\x1e\x1e"
       "b",
       1,
       "a",
       {8, 3, false}},
      {"a\x1f"
       "b",
       1,
       "a",
       {11, 3, false}},
      {"\x1d", 1, "", {10, 1, false}},
      {"\x1c", 80, "", {10, 80, false}},
      {"a\x0b"
       "b",
       1,
       "a",
       {1, 2, false}},
      {std::string("a\0\x01\x1b\x7f", 5), 1, "a\x7f", {10, 3, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    ConsoleModel model;
    model.moveCursor(10, c.startColumn);
    model.printText(c.text, false);
    EXPECT_EQ(trimmedRow(model, 10), c.row10);
    EXPECT_EQ(position(model), (Position{c.end.row, c.end.column, c.end.pending}));
  }
}

TEST(ConsoleModelTest, BackspaceFromPendingColumnBlanksColumn80) {
  ConsoleModel model;
  model.moveCursor(3, 1);
  // "y" fills column 80 and leaves the cursor pending, so the backspace blanks that cell and the
  // cursor stays in column 80 instead of moving to 79.
  model.printText(std::string(78, '.') + "xy\b", false);
  EXPECT_EQ(trimmedRow(model, 3), std::string(78, '.') + "x");
  EXPECT_EQ(position(model), (Position{3, 80, false}));
}

TEST(ConsoleModelTest, BellIsCountedNotDrawn) {
  ConsoleModel model;
  model.printText("\a\a", false);
  EXPECT_EQ(model.takeBells(), 2);
  EXPECT_EQ(model.takeBells(), 0);
  EXPECT_EQ(position(model), (Position{1, 1, false}));
}

TEST(ConsoleModelTest, FormFeedClearsOnlyTheRegion) {
  ConsoleModel model;
  labelRows(model);
  model.setColours(2, 4);
  // The form feed blanks rows 1 to 24 in the current colours, here 2 on 4, and leaves row 25
  // alone, unlike clearScreen.
  model.printText("\f", false);
  EXPECT_EQ(position(model), (Position{1, 1, false}));
  EXPECT_EQ(model.cell(24, 1), (Cell{' ', 0x42}));
  EXPECT_EQ(trimmedRow(model, 25), "r25");
}

TEST(ConsoleModelTest, AttributesFromColours) {
  struct Case {
    int foreground;
    int background;
    uint8_t attribute;
  };
  // A foreground from 16 up sets the blink bit, 0x80, and a background counts modulo 8. So 30 on
  // 15 is 0x80 + 0x70 + 0x0E = 0xFE, and 3 on 9 is 0x13.
  const Case cases[] = {{7, 0, 0x07}, {15, 1, 0x1F}, {16, 0, 0x80}, {31, 7, 0xFF}, {30, 15, 0xFE}, {3, 9, 0x13}};
  for (const Case& c : cases) {
    ConsoleModel model;
    model.setColours(c.foreground, c.background);
    model.printText("x", false);
    EXPECT_EQ(model.cell(1, 1).attribute, c.attribute) << c.foreground << "/" << c.background;
  }
}

TEST(ConsoleModelTest, OmittedBackgroundStaysAndWrittenCellsKeepTheirColours) {
  ConsoleModel model;
  model.setColours(4, 2);
  model.printText("a", false);
  model.setColours(14);
  model.printText("b", false);
  EXPECT_EQ(model.background(), 2);
  EXPECT_EQ(model.cell(1, 1).attribute, 0x24);
  // The second cell takes the new foreground 14 on the old background 2, while the first keeps
  // 0x24.
  EXPECT_EQ(model.cell(1, 2).attribute, 0x2E);
}

TEST(ConsoleModelTest, ClearScreenFillsAll25RowsWhateverTheRegion) {
  ConsoleModel model;
  labelRows(model);
  model.setColours(0, 3);
  model.moveCursor(12, 40);
  model.clearScreen();
  EXPECT_EQ(position(model), (Position{1, 1, false}));
  EXPECT_EQ(model.cell(25, 80), (Cell{' ', 0x30}));
  EXPECT_EQ(trimmedRow(model, 25), "");
  EXPECT_TRUE(model.written(25, 80));
}

TEST(ConsoleModelTest, IllegalColoursAndCursorPositionsFail) {
  ConsoleModel model;
  // Passes only if the operation throws a Failure with the illegal function call message; a return
  // without one is reported as a test failure.
  const auto expectIllegal = [](auto operation) {
    try {
      operation();
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), message::illegalFunctionCall);
    }
  };
  expectIllegal([&] { model.setColours(32); });
  expectIllegal([&] { model.setColours(-1); });
  expectIllegal([&] { model.setColours(7, 16); });
  expectIllegal([&] { model.setColours(7, -1); });
  expectIllegal([&] { model.moveCursor(0, 1); });
  expectIllegal([&] { model.moveCursor(26, 1); });
  expectIllegal([&] { model.moveCursor(1, 0); });
  expectIllegal([&] { model.moveCursor(1, 81); });
  // The highest legal values: row 25, column 80, foreground 31 and background 15.
  EXPECT_NO_THROW(model.moveCursor(25, 80));
  EXPECT_NO_THROW(model.setColours(31, 15));
}

TEST(ConsoleModelTest, StartCursorOnRow25MovesUpToRow24) {
  ConsoleModel model;
  model.placeStartCursor(25, 7);
  EXPECT_EQ(position(model), (Position{24, 7, false}));
  // A start position beyond the edge is brought back to column 80, where moveCursor would fail.
  model.placeStartCursor(3, 200);
  EXPECT_EQ(position(model), (Position{3, 80, false}));
}

TEST(ConsoleModelTest, EveryByteIsAGlyphOrAControlAction) {
  ConsoleModel model;
  // Makes row 25 part of the region, so codes that move or clear act on the full screen.
  model.useFullScreenRegion();
  for (int code = 0; code < 256; ++code) {
    model.moveCursor(1, 1);
    model.printText(std::string(1, static_cast<char>(code)), false);
    if (code >= 32) {
      // The code must come back as 128 to 255 for the upper half, even where char is signed.
      EXPECT_EQ(model.cell(1, 1).code, code);
    } else {
      EXPECT_GE(model.cell(1, 1).code, 32) << code; // a control code never lands in a cell
    }
  }
}

TEST(ConsoleModelTest, PrintFormattedDoesNotApplyTheFitRule) {
  ConsoleModel model;
  model.moveCursor(10, 78);
  // The two backslashes and four spaces make a field six wide. Three cells are left in row 10, so
  // "abc" goes there and "def" wraps; printText would have moved all six to row 11.
  model.printFormatted("\\    \\", "abcdef", true);
  EXPECT_EQ(rowText(model, 10).substr(77), "abc");
  EXPECT_EQ(rowText(model, 11).substr(0, 3), "def");
  EXPECT_EQ(position(model), (Position{12, 1, false}));
}

} // namespace
} // namespace station
