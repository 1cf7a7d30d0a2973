// The guard's panel: title, polls left, the latest TNC lines and the key prompt.

#include <string>

#include "nux/guard.h"

namespace station {

namespace {

constexpr char vertical = '\xB3';
constexpr char horizontal = '\xC4';

// A panel row: a blank, the frame from column 2 to 79, a blank.
std::string panelRow(char left, std::string_view first, char middle, std::string_view second, char right) {
  // The two cells must total 75 characters: with three frame characters and a blank at each end
  // the row is 80 wide, as with 49 + 26 or 53 + 22. Nothing is padded or cut here, so a cell of
  // another length shifts the right border.
  std::string row = " ";
  row += left;
  row += first;
  row += middle;
  row += second;
  row += right;
  row += ' ';
  return row;
}

std::string rule(std::size_t count) {
  return std::string(count, horizontal);
}

std::string padded(std::string_view text, std::size_t width) {
  std::string cell(text);
  // resize cuts as well as pads: a text longer than the width loses its end and the frame keeps
  // its shape.
  cell.resize(width, ' ');
  return cell;
}

} // namespace

void Guard::drawGuardFrame() {
  ConsoleModel& screen = console_.screen();
  // Clearing wipes the counter and the ring lines too, so showRetriesLeft and showRingLines have
  // to run after this.
  screen.clearScreen();
  screen.setColours(1, 15);
  std::string titleCell = padded(std::string(7, ' ') + std::string(title) + " v" STATION_VERSION, 49);
  std::string counterCell = padded("  Retries Remaining:", 26);
  std::string promptCell = padded(std::string(5, ' ') + std::string(prompt), 53);
  std::string blankRow = std::string(" ") + vertical + std::string(76, ' ') + vertical + ' ';
  const std::array<std::string, 10> rows = {
      panelRow('\xDA', rule(49), '\xC2', rule(26), '\xBF'),
      panelRow(vertical, titleCell, vertical, counterCell, vertical),
      panelRow('\xC3', rule(49), '\xC1', rule(26), '\xB4'),
      blankRow,
      blankRow,
      blankRow,
      blankRow,
      panelRow('\xC3', rule(53), '\xC2', rule(22), '\xB4'),
      panelRow(vertical, promptCell, vertical, fixedText, vertical),
      panelRow('\xC0', rule(53), '\xC1', rule(22), '\xD9'),
  };
  for (const std::string& row : rows) {
    screen.printText(row, true);
  }
}

void Guard::showRetriesLeft() {
  ConsoleModel& screen = console_.screen();
  // The counter cell starts at column 53 and its 20-character label ends at 72, so the number
  // stands one blank after it.
  screen.moveCursor(2, 74);
  screen.printNumber(state_.retriesLeft, true);
}

void Guard::showRingLines() {
  static const std::string ringField = "\\" + std::string(73, ' ') + "\\";
  ConsoleModel& screen = console_.screen();
  // Rows 4 to 7 are the blank rows of the frame; the 75-character field runs from column 4 to 78,
  // just inside the border at 79.
  for (int k = 1; k <= 4; ++k) {
    screen.moveCursor(3 + k, 4);
    screen.printFormatted(ringField, state_.ringLines[static_cast<std::size_t>(k - 1)], true);
  }
}

} // namespace station
