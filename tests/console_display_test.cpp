/*
 * Checks the exact bytes that bring a terminal up to date with a console model. Text, colours and
 * cursor moves go into a ConsoleModel, and renderUpdate compares that with a TerminalState, which
 * remembers what the terminal already shows. The state is carried from one render to the next, so
 * a second render sends just the differences. The CP437 glyph table is checked in both directions
 * as well.
 */
#include "console/cp437.h"
#include "console/terminal_display.h"

#include <gtest/gtest.h>

#include <string>

namespace station {
namespace {

const std::string esc = "\x1b";

// A terminal whose cursor stands at row 24, column 1 and whose colours are not known yet.
TerminalState freshTerminal() {
  TerminalState state;
  state.cursorRow = 24;
  state.cursorColumn = 1;
  return state;
}

// Taking the scrolls empties the model's list, so a scroll reaches the terminal once even when the
// same model is rendered repeatedly.
std::string render(TerminalState& state, ConsoleModel& model) {
  const auto scrolls = model.takeScrolls();
  return renderUpdate(state, model, scrolls);
}

TEST(ConsoleDisplayTest, CellsNeverWrittenAreLeftAlone) {
  TerminalState state = freshTerminal();
  ConsoleModel model;
  model.moveCursor(3, 5);
  // The blank cells were not written by the model, so whatever the terminal showed there stays and
  // only the cursor moves.
  EXPECT_EQ(render(state, model), esc + "[3;5H");
  EXPECT_EQ(render(state, model), "");
}

TEST(ConsoleDisplayTest, SendsOnlyTheCellsThatChanged) {
  TerminalState state = freshTerminal();
  ConsoleModel model;
  model.moveCursor(2, 1);
  model.setColours(14, 1);
  model.printText("AB", false);
  EXPECT_EQ(render(state, model), esc + "[2H" + esc + "[0;93;44mAB");

  model.moveCursor(2, 2);
  model.printText("C", false);
  model.moveCursor(2, 3);
  // After "AB" the terminal's cursor is in row 2, column 3, so going back to column 2 needs just
  // the column move, and the colours are still right.
  EXPECT_EQ(render(state, model), esc + "[2GC");

  model.moveCursor(2, 1);
  model.printText("A", false); // the same cell again: nothing to send
  // Puts the cursor back where the last render left it; otherwise a cursor move would be sent.
  model.moveCursor(2, 3);
  EXPECT_EQ(render(state, model), "");
}

TEST(ConsoleDisplayTest, ChangesOnlyTheColourPartsThatDiffer) {
  TerminalState state = freshTerminal();
  ConsoleModel model;
  model.moveCursor(1, 1);
  model.setColours(30, 2); // blinking yellow on green
  model.printText("x", false);
  model.setColours(14);
  model.printText("y", false);
  model.setColours(14, 4);
  model.printText("z", false);
  // 30 is 16 for blinking plus 14 for yellow. Going to 14 ends just the blinking, and going to
  // background 4 changes just the background.
  EXPECT_EQ(render(state, model), esc + "[1H" + esc + "[0;5;93;42mx" + esc + "[25my" + esc + "[41mz");
}

TEST(ConsoleDisplayTest, DosColoursAsAnsiColours) {
  const std::string foreground[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                      "90", "94", "92", "96", "91", "95", "93", "97"};
  const std::string background[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};
  for (int colour = 0; colour < 16; ++colour) {
    TerminalState state = freshTerminal();
    ConsoleModel model;
    // The terminal's cursor already stands here, so the expected text starts with the colours and
    // has no cursor move.
    model.moveCursor(24, 1);
    model.setColours(colour, colour);
    model.printText("#", false);
    // DOS counts blue as 1 and red as 4, ANSI the other way round, hence the tables. Backgrounds
    // repeat after eight: colour 9 gives foreground 94 but background 44.
    EXPECT_EQ(render(state, model), esc + "[0;" + foreground[colour] + ";" + background[colour % 8] + "m#") << colour;
  }
}

TEST(ConsoleDisplayTest, GlyphsInUtf8) {
  struct Case {
    uint8_t code;
    std::string glyph;
  };
  const Case cases[] = {{0x00, " "},      {0x41, "A"},      {0x7F, "\u2302"}, {0x82, "\u00e9"}, {0xB3, "\u2502"},
                        {0xC4, "\u2500"}, {0xC9, "\u2554"}, {0xCD, "\u2550"}, {0xDB, "\u2588"}, {0xE1, "\u00df"},
                        {0xF8, "\u00b0"}, {0xFF, "\u00a0"}, {0x01, "\u263a"}, {0x9E, "\u20a7"}};
  for (const Case& c : cases) {
    EXPECT_EQ(cp437Glyph(c.code), c.glyph) << int(c.code);
    // Codes 0 and 32 share the blank glyph, so the way back from a blank gives the space.
    EXPECT_EQ(cp437Code(c.glyph), c.code == 0 ? ' ' : c.code) << int(c.code);
  }
  EXPECT_EQ(cp437Code("\u20ac"), -1);
}

TEST(ConsoleDisplayTest, ControlSequencesInDataBecomeGlyphs) {
  TerminalState state = freshTerminal();
  ConsoleModel model;
  model.moveCursor(24, 1);
  model.printText("\x1b[2J", false);
  model.printText("\x1b]0;owned\x07", false);
  // The literal is split because a hex escape takes in every hex digit that follows, and the 1
  // would become part of it.
  model.printText("\x9b"
                  "1m",
                  false); // the 8-bit CSI is the CP437 cent sign
  EXPECT_EQ(render(state, model), esc + "[0;37;40m[2J]0;owned\u00a21m");
  EXPECT_EQ(model.takeBells(), 1);
}

TEST(ConsoleDisplayTest, ScrollsAreSentAsScrollsOfTheSameRegion) {
  TerminalState state = freshTerminal();
  ConsoleModel model;
  model.moveCursor(23, 1);
  model.printText("ab", false);
  EXPECT_EQ(render(state, model), esc + "[23H" + esc + "[0;37;40mab");

  model.moveCursor(24, 1);
  model.printText("", true); // rows 1-24 scroll twice; "ab" moves to row 21
  model.printText("", true);
  // The rows that came in are as blank on the terminal as in the model; the moved "ab" is not sent again.
  EXPECT_EQ(render(state, model), esc + "[1;24r" + esc + "[24H\n\n");
  EXPECT_TRUE(state.known[20][0]);
  EXPECT_EQ(state.cells[20][0].code, 'a');

  // In other colours the row that comes in is sent as the model has it.
  model.useFullScreenRegion();
  model.setColours(7, 1);
  model.moveCursor(25, 1);
  model.printText("", true);
  // The terminal's new row came in on black while the model's is on blue, so all 80 blanks are
  // sent. They leave the cursor at the right edge, hence the last move back to column 1.
  EXPECT_EQ(render(state, model), esc + "[1;25r" + esc + "[25H\n" + esc + "[44m" + std::string(80, ' ') + esc + "[25H");
}

TEST(ConsoleDisplayTest, PendingColumnShowsTheCursorInColumn80) {
  TerminalState state = freshTerminal();
  ConsoleModel model;
  model.moveCursor(5, 79);
  model.printText("xy", false);
  EXPECT_EQ(render(state, model), esc + "[5;79H" + esc + "[0;37;40mxy" + esc + "[5;80H");
}

TEST(ConsoleDisplayTest, SmallerTerminalShowsWhatFits) {
  TerminalState state = freshTerminal();
  state.rows = 10;
  state.columns = 40;
  ConsoleModel model;
  model.moveCursor(12, 1);
  model.printText("below", false);
  model.moveCursor(3, 39);
  model.printText("abcd", false);
  // Row 12 lies below the ten rows and is skipped. Of "abcd" only columns 39 and 40 fit, and the
  // model's cursor in column 43 is shown in column 40.
  EXPECT_EQ(render(state, model), esc + "[3;39H" + esc + "[0;37;40mab" + esc + "[3;40H");
}

TEST(ConsoleDisplayTest, ReleaseResetsScrollingColoursAndCursor) {
  TerminalState state = freshTerminal();
  ConsoleModel model;
  model.moveCursor(7, 3);
  model.printText("q", false);
  render(state, model);
  // The cursor move comes last because resetting the scroll region moves the cursor.
  EXPECT_EQ(renderRelease(state), esc + "[r" + esc + "[0m" + esc + "[?25h" + esc + "[7;4H");
  // Afterwards nothing is taken for granted: the colours are set again in full.
  model.printText("r", false);
  EXPECT_EQ(render(state, model), esc + "[0;37;40mr");
}

TEST(ConsoleDisplayTest, ForgottenTerminalGetsEveryWrittenCellAgain) {
  TerminalState state = freshTerminal();
  ConsoleModel model;
  model.moveCursor(1, 1);
  model.printText("hi", false);
  render(state, model);
  state.forget();
  EXPECT_EQ(render(state, model), esc + "[1H" + esc + "[0;37;40mhi");
}

} // namespace
} // namespace station
