/*
 * Turns printed text into cells, cursor positions and a list of scrolls. Text passes from the
 * print functions through writeItem to putCharacter, which sends codes below 32 to controlAction
 * and the others to putCell; both end a row through lineEnd, which scrolls the region at its
 * bottom. Scrolls and bells pile up until they are taken. The hooks run before the change they
 * announce and may call back into the model, so the cursor and cells can differ after a hook
 * returns.
 */
#include "console/console_model.h"

#include <algorithm>
#include <utility>

#include "runtime/failure.h"
#include "runtime/formatted_field.h"
#include "runtime/number_text.h"

namespace station {

namespace {

constexpr uint8_t blank = ' ';

} // namespace

ConsoleModel::ConsoleModel() = default;

uint8_t ConsoleModel::attribute() const {
  const int blink = foreground_ >= 16 ? 128 : 0;
  // Foreground 20 on background 1 gives 16 + 4 + 128 = 148: blinking colour 4 on 1.
  return static_cast<uint8_t>((background_ % 8) * 16 + foreground_ % 16 + blink);
}

void ConsoleModel::blankRows(int top, int bottom) {
  const Cell empty{blank, attribute()};
  for (int row = top; row <= bottom; ++row) {
    cells_[row - 1].fill(empty);
    // Blanked cells count as written, so the display draws the blanks over what the terminal held
    // there.
    written_[row - 1].set();
  }
}

void ConsoleModel::announceLoss() {
  if (beforeLoss_) {
    beforeLoss_();
  }
}

void ConsoleModel::clearScreen() {
  announceLoss();
  blankRows(1, screenRows);
  row_ = 1;
  column_ = 1;
  pending_ = false;
  // Every cell is drawn anew, so earlier scrolls no longer matter to the display.
  scrolls_.clear();
}

void ConsoleModel::setColours(int foreground) {
  setColours(foreground, background_);
}

void ConsoleModel::setColours(int foreground, int background) {
  // Checked before either colour is stored, so a failing call leaves both as they were.
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
    fail(message::illegalFunctionCall);
  }
  foreground_ = foreground;
  background_ = background;
}

void ConsoleModel::announcePlacing() {
  if (beforePlacing_) {
    beforePlacing_();
  }
}

void ConsoleModel::moveLinesTo(int row, int column) {
  // The clamp makes the shift 0 for a row below the cursor. With the cursor on row 24 and `row` 10
  // the shift is 14: row 15 lands on row 1, row 24 on row 10, and rows 11 to 24 become unwritten.
  const int shift = row_ - std::clamp(row, 1, row_);
  if (shift > 0) {
    for (int target = 1; target <= screenRows - 1; ++target) {
      const int source = target + shift;
      if (source <= screenRows - 1) {
        cells_[target - 1] = cells_[source - 1];
        written_[target - 1] = written_[source - 1];
      } else {
        cells_[target - 1].fill(Cell{});
        written_[target - 1].reset();
      }
    }
    row_ -= shift;
  }
  bool nothingWritten = true;
  for (const auto& rowWritten : written_) {
    nothingWritten = nothingWritten && rowWritten.none();
  }
  if (nothingWritten) {
    column_ = std::clamp(column, 1, screenColumns);
    pending_ = false;
  }
}

void ConsoleModel::moveCursor(int row, int column) {
  // The hook may move the lines and the cursor through moveLinesTo, so it has to run before the
  // new position is stored.
  announcePlacing();
  // Row 25 can be reached even while the region ends at row 24.
  const bool rowReachable = (row >= regionTop_ && row <= regionBottom_) || row == screenRows;
  if (!rowReachable || column < 1 || column > screenColumns) {
    fail(message::illegalFunctionCall);
  }
  row_ = row;
  column_ = column;
  pending_ = false;
}

void ConsoleModel::useFullScreenRegion() {
  announcePlacing();
  regionTop_ = 1;
  regionBottom_ = screenRows;
  row_ = 1;
  column_ = 1;
  pending_ = false;
}

void ConsoleModel::placeStartCursor(int row, int column) {
  row_ = std::clamp(row, 1, screenRows - 1);
  column_ = std::clamp(column, 1, screenColumns);
  pending_ = false;
}

void ConsoleModel::scrollRegion() {
  announceLoss();
  for (int row = regionTop_; row < regionBottom_; ++row) {
    cells_[row - 1] = cells_[row];
    written_[row - 1] = written_[row];
  }
  blankRows(regionBottom_, regionBottom_);
  // Recorded after the cells have moved: the hook in announceLoss may take the scrolls, and must
  // find only those the cells already show.
  scrolls_.push_back(Scroll{regionTop_, regionBottom_});
}

void ConsoleModel::lineEnd() {
  // From the region's last row, and from row 25 below the region, the region scrolls instead.
  if (row_ == regionBottom_ || row_ > regionBottom_) {
    scrollRegion();
    row_ = regionBottom_;
  } else {
    ++row_;
  }
  column_ = 1;
  pending_ = false;
}

void ConsoleModel::putCell(uint8_t code) {
  // The wrap after column 80 waits for the next character, so filling the last row does not scroll
  // it by itself.
  if (pending_) {
    lineEnd();
  }
  cells_[row_ - 1][column_ - 1] = Cell{code, attribute()};
  written_[row_ - 1].set(column_ - 1);
  if (column_ == screenColumns) {
    pending_ = true;
  } else {
    ++column_;
  }
}

void ConsoleModel::controlAction(uint8_t code) {
  switch (code) {
  case 7:
    ++bells_;
    break;
  case 8: // one column left, not past column 1, and that cell blanked
    // A pending cursor still stands on column 80, so stepping back only drops the flag and column
    // 80 is the cell blanked.
    if (pending_) {
      pending_ = false;
    } else if (column_ > 1) {
      --column_;
    }
    cells_[row_ - 1][column_ - 1] = Cell{blank, attribute()};
    written_[row_ - 1].set(column_ - 1);
    break;
  case 9: // blanks up to the next column 8k + 1; from column 73 on that lies in the next row
    // From column 3 this writes six blanks and stops at column 9. In column 80 putCell sets
    // pending_ instead of moving on, which ends the loop.
    do {
      putCell(blank);
    } while (!pending_ && (column_ - 1) % 8 != 0);
    break;
  // Either code ends the line completely, so CR followed by LF ends two lines.
  case 10:
  case 13:
    lineEnd();
    break;
  case 11:
    announcePlacing();
    row_ = regionTop_;
    column_ = 1;
    pending_ = false;
    break;
  case 12:
    announcePlacing();
    announceLoss();
    blankRows(regionTop_, regionBottom_);
    row_ = regionTop_;
    column_ = 1;
    pending_ = false;
    break;
  case 28: // right, left, up, down within the region; the pending column counts as one past column 80
    if (!pending_ && column_ < screenColumns) {
      ++column_;
    }
    break;
  case 29:
    if (pending_) {
      pending_ = false;
    } else if (column_ > 1) {
      --column_;
    }
    break;
  case 30:
    announcePlacing();
    if (row_ > regionTop_) {
      // From row 25 below a region ending at 24 this gives min(25, 25) - 1 = 24, the region's last
      // row.
      row_ = std::min(row_, regionBottom_ + 1) - 1;
    }
    break;
  case 31:
    announcePlacing();
    if (row_ < regionBottom_) {
      ++row_;
    }
    break;
  default:
    break;
  }
}

void ConsoleModel::putCharacter(uint8_t code) {
  if (code < 32) {
    controlAction(code);
  } else {
    putCell(code);
  }
}

void ConsoleModel::writeItem(std::string_view item, bool fit, bool withLineEnd) {
  if (fit) {
    // In column 78 three cells are left, so an item of four characters starts on the next row. At
    // the start of a row a longer item is printed at once and wraps, since another line end would
    // gain nothing.
    const int cellsLeft = pending_ ? 0 : screenColumns + 1 - column_;
    const bool atRowStart = column_ == 1 && !pending_;
    if (static_cast<int>(item.size()) > cellsLeft && !atRowStart) {
      lineEnd();
    }
  }
  for (const char character : item) {
    putCharacter(static_cast<uint8_t>(character));
  }
  if (withLineEnd) {
    lineEnd();
  }
}

void ConsoleModel::printText(std::string_view text, bool withLineEnd) {
  writeItem(text, true, withLineEnd);
}

void ConsoleModel::printNumber(float value, bool withLineEnd) {
  // The trailing blank counts towards the fit, so a number that would fill the row exactly without
  // it moves to the next row.
  writeItem(numberText(value) + " ", true, withLineEnd);
}

void ConsoleModel::printFormatted(std::string_view format, double value, bool withLineEnd) {
  // Formatted output skips the fit test: it starts at the cursor and may wrap in the middle.
  writeItem(formatNumber(format, value), false, withLineEnd);
}

void ConsoleModel::printFormatted(std::string_view format, std::string_view text, bool withLineEnd) {
  writeItem(formatText(format, text), false, withLineEnd);
}

std::vector<Scroll> ConsoleModel::takeScrolls() {
  // The exchange leaves the list empty, so no scroll is handed out twice.
  return std::exchange(scrolls_, {});
}

int ConsoleModel::takeBells() {
  return std::exchange(bells_, 0);
}

} // namespace station
