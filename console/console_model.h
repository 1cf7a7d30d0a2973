#pragma once
// The 80 x 25 text screen as a plain object: cells, colours, cursor with its pending column, scrolling region.
// It does no input or output; a display mirrors it on a terminal.

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace station {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;

struct Cell {
  uint8_t code = ' ';       // CP437 character code
  uint8_t attribute = 0x07; // (background mod 8) * 16 + (foreground mod 16), + 128 for blinking
  bool operator==(const Cell&) const = default;
};

using Cells = std::array<std::array<Cell, screenColumns>, screenRows>;
// One flag per cell, [row - 1][column - 1].
using CellMask = std::array<std::bitset<screenColumns>, screenRows>;

// One scroll of a band of rows by one row, as the display must repeat it.
struct Scroll {
  int top = 1;
  int bottom = 24;
  bool operator==(const Scroll&) const = default;
};

class ConsoleModel {
public:
  ConsoleModel();

  // Operations of the console; rows and columns count from 1. Out-of-range values are "Illegal function call".
  void clearScreen();
  void setColours(int foreground);
  void setColours(int foreground, int background);
  void moveCursor(int row, int column);
  void useFullScreenRegion();
  void printText(std::string_view text, bool lineEnd);
  void printNumber(float value, bool lineEnd);
  void printFormatted(std::string_view format, double value, bool lineEnd);
  void printFormatted(std::string_view format, std::string_view text, bool lineEnd);

  // Where a program starts: the cursor the terminal reported (a cursor on row 25 moves up to row 24).
  void placeStartCursor(int row, int column);

  const Cells& cells() const { return cells_; }
  const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; } // 80 while the column is pending
  bool cursorPending() const { return pending_; }
  int regionTop() const { return regionTop_; }
  int regionBottom() const { return regionBottom_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }

  // What happened since the display last took it: scrolls in order, and bells rung by code 7.
  std::vector<Scroll> takeScrolls();
  int takeBells();

  // Cells the program has written, cleared or scrolled in since it started. The others still show what the
  // screen held before the program, so a display must leave them alone.
  const CellMask& writtenCells() const { return written_; }
  bool written(int row, int column) const { return written_[row - 1][column - 1]; }

  // Called just before cells are cleared or scrolled away, while they still show what is about to go.
  void setBeforeLoss(std::function<void()> hook) { beforeLoss_ = std::move(hook); }
  // Called just before the cursor is placed other than by printing (moved, sent to another row, the region
  // changed): the moment a display must know where the program's lines stand on the terminal.
  void setBeforePlacing(std::function<void()> hook) { beforePlacing_ = std::move(hook); }
  // The terminal has told late which row the program's line is on: the lines printed so far move up so that
  // the cursor's row becomes `row` (never down: the cursor started on row 24 at the lowest). A model that has
  // written nothing yet also takes `column`.
  void moveLinesTo(int row, int column);

private:
  uint8_t attribute() const;
  void putCharacter(uint8_t code);
  void putCell(uint8_t code);
  void controlAction(uint8_t code);
  void lineEnd();
  void scrollRegion();
  void blankRows(int top, int bottom);
  void writeItem(std::string_view item, bool fit, bool lineEnd);
  void announceLoss();
  void announcePlacing();

  Cells cells_{};
  int row_ = 1;
  int column_ = 1;
  bool pending_ = false;
  int regionTop_ = 1;
  int regionBottom_ = 24;
  int foreground_ = 7;
  int background_ = 0;
  std::vector<Scroll> scrolls_;
  int bells_ = 0;
  CellMask written_{};
  std::function<void()> beforeLoss_;
  std::function<void()> beforePlacing_;
};

} // namespace station
