#include "console/terminal_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

#include "console/cp437.h"
#include "console/terminal_output.h"
#include "console/terminal_signals.h"

namespace station {

namespace {

// DOS colour numbers 0-7 as ANSI colour numbers: DOS puts blue in bit 0, ANSI puts red there.
constexpr std::array<int, 8> ansiColour = {0, 4, 2, 6, 1, 5, 3, 7};

std::string csi(std::string_view body) {
  return "\x1b[" + std::string(body);
}

void appendCursorMove(std::string& out, TerminalState& state, int row, int column) {
  if (state.cursorRow == row && state.cursorColumn == column) {
    return;
  }
  if (state.cursorRow == row && state.cursorColumn > 0) {
    out += csi(std::to_string(column) + "G");
  } else if (column == 1) {
    out += csi(std::to_string(row) + "H");
  } else {
    out += csi(std::to_string(row) + ";" + std::to_string(column) + "H");
  }
  state.cursorRow = row;
  state.cursorColumn = column;
}

void appendAttribute(std::string& out, TerminalState& state, int attribute) {
  if (state.attribute == attribute) {
    return;
  }
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const bool blink = (attribute & 0x80) != 0;
  const std::string foregroundCode =
      std::to_string((foreground < 8 ? 30 : 90) + ansiColour[static_cast<std::size_t>(foreground % 8)]);
  const std::string backgroundCode = std::to_string(40 + ansiColour[static_cast<std::size_t>(background)]);
  std::string parameters;
  const auto add = [&parameters](const std::string& parameter) {
    parameters += (parameters.empty() ? "" : ";") + parameter;
  };
  if (state.attribute < 0) {
    add("0");
    if (blink) {
      add("5");
    }
    add(foregroundCode);
    add(backgroundCode);
  } else {
    if (blink != ((state.attribute & 0x80) != 0)) {
      add(blink ? "5" : "25");
    }
    if (foreground != (state.attribute & 0x0F)) {
      add(foregroundCode);
    }
    if (background != ((state.attribute >> 4) & 0x07)) {
      add(backgroundCode);
    }
  }
  out += csi(parameters + "m");
  state.attribute = attribute;
}

// Repeats one scroll of the model on the terminal. The row that comes in at the bottom is blank in the
// terminal's current background with the default foreground (VT terminals erase that way), which the rest of
// the station reads as light grey.
void appendScroll(std::string& out, TerminalState& state, const Scroll& scroll) {
  const int top = scroll.top;
  const int bottom = std::min(scroll.bottom, state.rows);
  if (top > bottom) {
    return;
  }
  if (top < bottom) {
    if (state.regionTop != top || state.regionBottom != bottom) {
      out += csi(std::to_string(top) + ";" + std::to_string(bottom) + "r");
      state.regionTop = top;
      state.regionBottom = bottom;
      state.cursorRow = 1; // setting the region homes the cursor
      state.cursorColumn = 1;
    }
    appendCursorMove(out, state, bottom, 1);
    out += "\n";
    for (int row = top; row < bottom; ++row) {
      state.cells[row - 1] = state.cells[row];
      state.known[row - 1] = state.known[row];
    }
    if (state.attribute >= 0) {
      state.cells[bottom - 1].fill(Cell{' ', static_cast<uint8_t>((state.attribute & 0x70) | 0x07)});
      state.known[bottom - 1].set();
      return;
    }
  }
  state.known[bottom - 1].reset();
}

} // namespace

void TerminalState::forget() {
  known = {};
  cursorRow = 0;
  cursorColumn = 0;
  attribute = -1;
  regionTop = 0;
  regionBottom = 0;
}

std::string renderUpdate(TerminalState& state, const ConsoleModel& model, std::span<const Scroll> scrolls) {
  std::string out;
  for (const Scroll& scroll : scrolls) {
    appendScroll(out, state, scroll);
  }
  const int rows = std::min(state.rows, screenRows);
  const int columns = std::min(state.columns, screenColumns);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = model.cell(row, column);
      Cell& shown = state.cells[row - 1][column - 1];
      if (!model.written(row, column) || (state.known[row - 1][column - 1] && shown == cell)) {
        continue;
      }
      appendCursorMove(out, state, row, column);
      appendAttribute(out, state, cell.attribute);
      out += cp437Glyph(cell.code);
      shown = cell;
      state.known[row - 1].set(column - 1);
      // After the last column the terminal's cursor waits to wrap; where it then stands differs between
      // terminals, so the next cell is reached with a full move.
      if (column < state.columns) {
        ++state.cursorColumn;
      } else {
        state.cursorRow = 0;
        state.cursorColumn = 0;
      }
    }
  }
  appendCursorMove(out, state, std::min(model.cursorRow(), state.rows), std::min(model.cursorColumn(), state.columns));
  return out;
}

std::string renderRelease(TerminalState& state) {
  const int row = state.cursorRow;
  const int column = state.cursorColumn;
  std::string out = csi("r") + csi("0m") + csi("?25h");
  state.attribute = -1;
  state.regionTop = 1;
  state.regionBottom = state.rows;
  state.cursorRow = 1;
  state.cursorColumn = 1;
  if (row > 0) {
    appendCursorMove(out, state, row, column);
  }
  return out;
}

TerminalDisplay::TerminalDisplay(int fd, std::function<void(bool raw)> setKeyboardRaw, CursorQuery askCursor)
    : fd_(fd), setKeyboardRaw_(std::move(setKeyboardRaw)), askCursor_(std::move(askCursor)) {
  readSize();
  resetDisplayOnFatalSignal(fd_);
  watchTerminalEvents();
  const TerminalEvents events = terminalEvents();
  continuedSeen_ = events.continued;
  resizedSeen_ = events.resized;
}

TerminalDisplay::~TerminalDisplay() {
  if (!released_) {
    send(printingLines_ ? csi("0m") + csi("?25h") : renderRelease(state_));
  }
  resetDisplayOnFatalSignal(-1);
  leaveCursorOnRowOnSignal(0);
}

void TerminalDisplay::send(std::string_view bytes) {
  writeAll(fd_, bytes);
  bytesSent_ += static_cast<int64_t>(bytes.size());
}

void TerminalDisplay::readSize() {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    if (size.ws_row != state_.rows || size.ws_col != state_.columns) {
      state_.forget();
      state_.rows = size.ws_row;
      state_.columns = size.ws_col;
    }
  }
}

std::optional<std::pair<int, int>> askCursorPositionOn(int fd, int milliseconds) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) != O_RDWR || !inTerminalForeground(fd)) {
    return std::nullopt;
  }
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    return std::nullopt;
  }
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &quiet);
  writeAll(fd, "\x1b[6n");
  std::string answer;
  std::optional<std::pair<int, int>> position;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!position) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd ready{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) {
      break;
    }
    std::array<char, 64> buffer{};
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count <= 0) {
      break;
    }
    answer.append(buffer.data(), static_cast<std::size_t>(count));
    const auto start = answer.rfind("\x1b[");
    const auto end = answer.find('R', start == std::string::npos ? 0 : start);
    if (start != std::string::npos && end != std::string::npos) {
      int row = 0;
      int column = 0;
      if (std::sscanf(answer.c_str() + start, "\x1b[%d;%dR", &row, &column) == 2 && row > 0 && column > 0) {
        position = std::pair{row, column};
      }
    }
  }
  tcsetattr(fd, TCSANOW, &saved);
  return position;
}

void TerminalDisplay::placeStartCursor(ConsoleModel& model) {
  model.placeStartCursor(screenRows - 1, 1);
}

bool TerminalDisplay::stillPrintingLines(const ConsoleModel& model, std::span<const Scroll> scrolls) const {
  constexpr int lineRow = screenRows - 1;
  if (model.cursorRow() != lineRow || model.regionTop() != 1 || model.regionBottom() != lineRow) {
    return false;
  }
  for (const Scroll& scroll : scrolls) {
    if (scroll != Scroll{1, lineRow}) {
      return false;
    }
  }
  // Rows above the lines printed since the last update, and row 25, must be as they were, moved up by the
  // scrolls; the line that was being printed, and the lines after it, may hold anything.
  const int moved = static_cast<int>(scrolls.size());
  for (int row = 1; row <= screenRows; ++row) {
    if (row >= lineRow - moved && row <= lineRow) {
      continue;
    }
    const int before = row == screenRows ? row : row + moved;
    for (int column = 1; column <= screenColumns; ++column) {
      const bool wasWritten = lineWritten_[before - 1][column - 1];
      if (model.written(row, column) != wasWritten ||
          (wasWritten && model.cell(row, column) != lineCells_[before - 1][column - 1])) {
        return false;
      }
    }
  }
  return true;
}

std::string TerminalDisplay::renderLines(const ConsoleModel& model, std::size_t scrollCount) {
  constexpr int lineRow = screenRows - 1;
  const int first = std::max(1, lineRow - static_cast<int>(scrollCount));
  const int columns = std::min(state_.columns, screenColumns);
  std::string out;
  for (int row = first; row <= lineRow; ++row) {
    // The first row goes on with the line the terminal's cursor is on; every further row is a new line.
    const bool newLine = row > first || static_cast<int>(scrollCount) >= lineRow;
    if (row > first) {
      out += "\r\n";
      lineColumn_ = 1;
    }
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = model.cell(row, column);
      const bool sent =
          !newLine && lineWritten_[lineRow - 1][column - 1] && lineCells_[lineRow - 1][column - 1] == cell;
      if (!model.written(row, column) || sent) {
        continue;
      }
      if (lineColumn_ != column) {
        out += csi(std::to_string(column) + "G");
      }
      appendAttribute(out, state_, cell.attribute);
      out += cp437Glyph(cell.code);
      lineColumn_ = column < state_.columns ? column + 1 : 0;
    }
  }
  const int cursorColumn = std::min(model.cursorColumn(), state_.columns);
  if (lineColumn_ != cursorColumn) {
    out += csi(std::to_string(cursorColumn) + "G");
    lineColumn_ = cursorColumn;
  }
  lineCells_ = model.cells();
  lineWritten_ = model.writtenCells();
  return out;
}

void TerminalDisplay::leaveLines(ConsoleModel& model, bool ask) {
  printingLines_ = false;
  state_.forget();
  bool wholeScreen = true;
  for (const auto& row : model.writtenCells()) {
    wholeScreen = wholeScreen && row.all();
  }
  if (wholeScreen || !ask) {
    return; // every cell is drawn anew: where the lines stood does not matter
  }
  const auto position = askCursor_ ? askCursor_() : std::nullopt;
  if (!position) {
    return;
  }
  const auto [row, column] = *position;
  if (row >= screenRows) {
    // The model reaches row 24 at the lowest; scrolling the terminal brings the cursor's line up there, so
    // nothing above it is overwritten.
    send(csi("r") + csi(std::to_string(state_.rows) + "H") +
         std::string(static_cast<std::size_t>(row - (screenRows - 1)), '\n'));
    state_.forget();
  } else {
    model.moveLinesTo(row, column);
  }
}

void TerminalDisplay::placing(ConsoleModel& model) {
  if (printingLines_ && !released_) {
    show(model);
    leaveLines(model, true);
  }
}

void TerminalDisplay::keep(ConsoleModel& model) {
  if (printingLines_ && !released_) {
    show(model);
  }
}

void TerminalDisplay::show(ConsoleModel& model) {
  readSize();
  // A screen of its own: a stop leaves the shell a line below it. Lines printed at the shell's cursor: it stays.
  const int signalRow = printingLines_ || released_ ? 0 : std::min(state_.rows, screenRows);
  if (signalRow != signalRow_) {
    signalRow_ = signalRow;
    leaveCursorOnRowOnSignal(signalRow);
  }
  const std::vector<Scroll> scrolls = model.takeScrolls();
  const TerminalEvents events = terminalEvents();
  const bool continued = events.continued != continuedSeen_;
  const bool resized = events.resized != resizedSeen_;
  continuedSeen_ = events.continued;
  resizedSeen_ = events.resized;
  if (printingLines_) {
    if (stillPrintingLines(model, scrolls)) {
      const std::string bytes = renderLines(model, scrolls.size());
      if (!bytes.empty()) {
        send(bytes);
      }
      return;
    }
    leaveLines(model, false);
  } else if ((continued || resized) && !released_) {
    // Stopped and continued, or the window changed size (the terminal may have reflowed its rows): the whole
    // screen is cleared and drawn again from the model.
    state_.forget();
    std::string out = csi("0m") + csi("r") + csi("2J");
    state_.regionTop = 1;
    state_.regionBottom = state_.rows;
    state_.cursorRow = 1;
    state_.cursorColumn = 1;
    out += renderUpdate(state_, model, {});
    send(out);
    return;
  }
  const std::string bytes = renderUpdate(state_, model, scrolls);
  if (!bytes.empty()) {
    send(bytes);
  }
}

void TerminalDisplay::release() {
  if (released_) {
    return;
  }
  send(printingLines_ ? csi("0m") + csi("?25h") : renderRelease(state_));
  if (setKeyboardRaw_) {
    setKeyboardRaw_(false);
  }
  released_ = true;
  signalRow_ = 0; // the terminal is someone else's now
  leaveCursorOnRowOnSignal(0);
}

void TerminalDisplay::retake() {
  if (!released_) {
    return;
  }
  if (setKeyboardRaw_) {
    setKeyboardRaw_(true);
  }
  // Whatever ran meanwhile may have written anywhere: every written cell is sent again.
  state_.forget();
  printingLines_ = false;
  released_ = false;
}

PlainDisplay::PlainDisplay(int fd, std::function<void(bool raw)> setKeyboardRaw)
    : fd_(fd), setKeyboardRaw_(std::move(setKeyboardRaw)) {}

void PlainDisplay::release() {
  if (setKeyboardRaw_) {
    setKeyboardRaw_(false);
  }
}

void PlainDisplay::retake() {
  if (setKeyboardRaw_) {
    setKeyboardRaw_(true);
  }
}

void PlainDisplay::placeStartCursor(ConsoleModel& model) {
  model.placeStartCursor(screenRows - 1, 1);
}

void PlainDisplay::note(std::string_view line) {
  if (eventsOnly_) {
    // One event, one line: a control byte from a station file (a name holding CR or Esc) is shown as "?", so
    // that the log stays one line per event and a terminal showing it later is not steered by it.
    std::string text(line);
    for (char& c : text) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        c = '?';
      }
    }
    writeAll(fd_, text + "\n");
  }
}

void PlainDisplay::show(ConsoleModel& model) {
  if (eventsOnly_) {
    model.takeScrolls();
    return;
  }
  for (const Scroll& scroll : model.takeScrolls()) {
    for (int row = scroll.top; row < scroll.bottom; ++row) {
      shown_[row - 1] = shown_[row];
    }
    shown_[scroll.bottom - 1].fill(Cell{});
  }
  std::string out;
  for (int row = 1; row <= screenRows; ++row) {
    const auto& cells = model.cells()[row - 1];
    const bool changed = !std::equal(cells.begin(), cells.end(), shown_[row - 1].begin(),
                                     [](const Cell& a, const Cell& b) { return a.code == b.code; });
    if (!changed) {
      continue;
    }
    shown_[row - 1] = cells;
    std::string line;
    for (const Cell& cell : cells) {
      line += cp437Glyph(cell.code);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) {
      out += line + "\n";
    }
  }
  writeAll(fd_, out);
}

} // namespace station
