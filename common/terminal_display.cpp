/*
 * Brings a terminal or a plain output up to date with the console model by sending what changed.
 * The terminal display works in one of two modes: it goes on printing lines at the shell's cursor,
 * or it addresses cells by row and column. It leaves the first mode when the model stops behaving
 * like printed lines, and nothing here goes back to it. In the second, `TerminalState` mirrors
 * what the terminal is known to hold, so bytes that move the cursor, scroll or set colours must be
 * matched by a change to it or by `forget`. Release and retake bracket the time another program
 * owns the terminal.
 */
#include "common/terminal_display.h"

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

#include "common/terminal_keyboard.h"

namespace station {

namespace {

// Unicode of every CP437 code; code 0 is shown as a blank.
constexpr std::array<char32_t, 256> cp437Unicode = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Encodes a point below 0x10000 in one to three bytes, which covers the whole table above. The
// full block 0x2588 becomes E2 96 88.
std::string utf8(char32_t point) {
  std::string text;
  if (point < 0x80) {
    text += static_cast<char>(point);
  } else if (point < 0x800) {
    text += static_cast<char>(0xC0 | (point >> 6));
    text += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (point >> 12));
    text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (point & 0x3F));
  }
  return text;
}

// Built once, on first use, and kept until the program ends, so the views `cp437Glyph` hands out
// stay valid.
const std::array<std::string, 256>& glyphTable() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> glyphs;
    for (std::size_t code = 0; code < glyphs.size(); ++code) {
      glyphs[code] = utf8(cp437Unicode[code]);
    }
    return glyphs;
  }();
  return table;
}

// DOS colour numbers 0-7 as ANSI colour numbers: DOS puts blue in bit 0, ANSI puts red there.
constexpr std::array<int, 8> ansiColour = {0, 4, 2, 6, 1, 5, 3, 7};

std::string csi(std::string_view body) {
  return "\x1b[" + std::string(body);
}

// Uses the shortest move that what is known of the cursor allows. A known row and column need just
// a column move; a zero in either means unknown and forces a move that names the row. Going from
// 5,10 to 5,20 sends "20G", from an unknown place "5;20H".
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

// The attribute holds the foreground in bits 0-3, the background in bits 4-6 and blink in bit 7.
// Only the parts that differ from the terminal's current attribute are sent. For 0x1E the
// foreground 14 gives 90 + 3 = 93 and the background 1 gives 40 + 4 = 44, so a change from 0x07
// sends "93;44m".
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
  // A negative attribute means unknown: the reset clears whatever another program left on, such as
  // bold or underline, before everything is set.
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
  // The attributes differ here, so at least one parameter was added; an empty list would be read
  // as a full reset.
  out += csi(parameters + "m");
  state.attribute = attribute;
}

// Repeats one scroll of the model on the terminal. The row that comes in at the bottom is blank in the
// terminal's current background with the default foreground (VT terminals erase that way), which the rest of
// the station reads as light grey.
void appendScroll(std::string& out, TerminalState& state, const Scroll& scroll) {
  const int top = scroll.top;
  // A region reaching below a small window is cut to the window; one wholly below it is skipped.
  const int bottom = std::min(scroll.bottom, state.rows);
  if (top > bottom) {
    return;
  }
  // Terminals do not accept a scrolling region of one row, so a single row is not scrolled but
  // marked unknown below and drawn again from the model.
  if (top < bottom) {
    if (state.regionTop != top || state.regionBottom != bottom) {
      out += csi(std::to_string(top) + ";" + std::to_string(bottom) + "r");
      state.regionTop = top;
      state.regionBottom = bottom;
      state.cursorRow = 1; // setting the region homes the cursor
      state.cursorColumn = 1;
    }
    appendCursorMove(out, state, bottom, 1);
    // A line feed on the bottom row of the region scrolls just that region; anywhere else it would
    // only move the cursor down.
    out += "\n";
    for (int row = top; row < bottom; ++row) {
      // The mirror moves along with the terminal, so the shifted rows compare equal later and are
      // not sent again.
      state.cells[row - 1] = state.cells[row];
      state.known[row - 1] = state.known[row];
    }
    // Without a known attribute the colour of the incoming row cannot be told, so that row is left
    // as unknown.
    if (state.attribute >= 0) {
      state.cells[bottom - 1].fill(Cell{' ', static_cast<uint8_t>((state.attribute & 0x70) | 0x07)});
      state.known[bottom - 1].set();
      return;
    }
  }
  state.known[bottom - 1].reset();
}

} // namespace

std::string_view cp437Glyph(uint8_t code) {
  return glyphTable()[code];
}

// Finds the code by a linear search and returns -1 for a glyph outside the table. Code 0 is drawn
// as a blank too, so a blank comes back as 32, never 0.
int cp437Code(std::string_view glyph) {
  if (glyph == " ") {
    return ' ';
  }
  const auto& table = glyphTable();
  for (std::size_t code = 1; code < table.size(); ++code) {
    if (table[code] == glyph) {
      return static_cast<int>(code);
    }
  }
  return -1;
}

// Zero for the cursor and the region and -1 for the attribute mean unknown. The window size is
// kept. The next update then sends full moves, a full attribute and every written cell.
void TerminalState::forget() {
  known = {};
  cursorRow = 0;
  cursorColumn = 0;
  attribute = -1;
  regionTop = 0;
  regionBottom = 0;
}

// Scrolls are replayed first because the model's cells already stand where the scrolls left them.
// Comparing before that would find every moved row different and send it again.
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
      // Cells the model never wrote are left alone, so what the shell had there stays visible.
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
  // In a window smaller than the model the cursor is held at the last row or column.
  appendCursorMove(out, state, std::min(model.cursorRow(), state.rows), std::min(model.cursorColumn(), state.columns));
  return out;
}

// Gives the terminal back with full margins, normal colours and a visible cursor. Resetting the
// margins homes the cursor, so its place is saved first and restored last; an unknown place leaves
// it at the top left.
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

// Carries on after a partial write or a signal, and on a full non-blocking descriptor waits up to
// 100 ms at a time for room. Any other error drops the rest silently.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      pollfd waitForRoom{fd, POLLOUT, 0};
      ::poll(&waitForRoom, 1, 100);
    } else {
      return;
    }
  }
}

TerminalDisplay::TerminalDisplay(int fd, std::function<void(bool raw)> setKeyboardRaw, CursorQuery askCursor)
    : fd_(fd), setKeyboardRaw_(std::move(setKeyboardRaw)), askCursor_(std::move(askCursor)) {
  readSize();
  resetDisplayOnFatalSignal(fd_);
  watchTerminalEvents();
  // The counts so far are taken as seen, so a resize or a stop before this display existed does
  // not cause a redraw.
  const TerminalEvents events = terminalEvents();
  continuedSeen_ = events.continued;
  resizedSeen_ = events.resized;
}

TerminalDisplay::~TerminalDisplay() {
  if (!released_) {
    // While lines are printed the margins are not reset, because that would move the cursor away
    // from the last line. After `release` nothing is sent, since the terminal is already given
    // back.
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
  // A failed call or a size of zero keeps the last known size. Only a real change forgets the
  // screen.
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    if (size.ws_row != state_.rows || size.ws_col != state_.columns) {
      state_.forget();
      state_.rows = size.ws_row;
      state_.columns = size.ws_col;
    }
  }
}

// Asks the terminal for its cursor and gives nothing when no answer comes in time. The descriptor
// must be open for reading and writing and the process in the foreground, since a background
// process that changes terminal modes is normally stopped. Other input that arrives meanwhile is
// read here and not passed on.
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
  // The answer ends in "R" without a line feed, so line mode would hold it back, and echo would
  // print it on the screen.
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &quiet);
  writeAll(fd, "\x1b[6n");
  std::string answer;
  std::optional<std::pair<int, int>> position;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!position) {
    // The limit covers the whole answer, not each read. Rounding up makes a remainder of 0.4 ms
    // wait 1 ms instead of counting as over.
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
    // The answer may come in pieces or after other bytes, so the text gathered so far is searched
    // anew each time from its last escape sequence. "ESC[24;1R" gives row 24, column 1.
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
  // Every way out of the loop passes here, so the saved mode is always put back once the question
  // was sent.
  tcsetattr(fd, TCSANOW, &saved);
  return position;
}

void TerminalDisplay::placeStartCursor(ConsoleModel& model) {
  model.placeStartCursor(screenRows - 1, 1);
}

// True when the change since the last update can be shown by printing on from the terminal's
// cursor: the cursor is on the line row, the region is the full one, every scroll was of that
// region, and nothing already printed was altered.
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
  // After two scrolls rows 22 to 24 may hold anything, while rows 1 to 21 must equal the former
  // rows 3 to 23.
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

// Prints the current line and those after it without naming a terminal row, because in this mode
// the row is not known. With two scrolls, row 22 of the model is the line the cursor was on, and
// rows 23 and 24 are new.
std::string TerminalDisplay::renderLines(const ConsoleModel& model, std::size_t scrollCount) {
  constexpr int lineRow = screenRows - 1;
  const int first = std::max(1, lineRow - static_cast<int>(scrollCount));
  const int columns = std::min(state_.columns, screenColumns);
  std::string out;
  for (int row = first; row <= lineRow; ++row) {
    // The first row goes on with the line the terminal's cursor is on; every further row is a new line.
    const bool newLine = row > first || static_cast<int>(scrollCount) >= lineRow;
    if (row > first) {
      // The line feed lets the terminal scroll by itself at its bottom, so earlier lines move up
      // as with any program's output.
      out += "\r\n";
      lineColumn_ = 1;
    }
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = model.cell(row, column);
      // The current line was on the line row at the last update, so it is compared with that saved
      // row, not with the row it has now.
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
      // After the last column the cursor's place is uncertain; 0 matches no column and forces a
      // move next time.
      lineColumn_ = column < state_.columns ? column + 1 : 0;
    }
  }
  const int cursorColumn = std::min(model.cursorColumn(), state_.columns);
  if (lineColumn_ != cursorColumn) {
    out += csi(std::to_string(cursorColumn) + "G");
    lineColumn_ = cursorColumn;
  }
  // The next call judges and compares against this copy, so it must be taken after everything was
  // rendered.
  lineCells_ = model.cells();
  lineWritten_ = model.writtenCells();
  return out;
}

// Switches to addressed cells. With `ask` set, and unless every cell is to be drawn anyway, the
// terminal is asked where the printed lines stand so that model and terminal agree on rows.
// Without an answer the written cells are drawn at the model's own rows.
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
  // With the cursor on row 30, six line feeds from the bottom row bring its line up to row 24.
  if (row >= screenRows) {
    // The model reaches row 24 at the lowest; scrolling the terminal brings the cursor's line up there, so
    // nothing above it is overwritten.
    send(csi("r") + csi(std::to_string(state_.rows) + "H") +
         std::string(static_cast<std::size_t>(row - (screenRows - 1)), '\n'));
    // Those bytes did not go through the state, so nothing it holds can be relied on.
    state_.forget();
  } else {
    model.moveLinesTo(row, column);
  }
}

void TerminalDisplay::placing(ConsoleModel& model) {
  if (printingLines_ && !released_) {
    // Pending lines go out while they still fit line printing; only then does the mode change, so
    // the position asked for is that of the finished lines.
    show(model);
    leaveLines(model, true);
  }
}

// Sends printed lines before the model loses them. Once cells are addressed, nothing needs saving
// this way.
void TerminalDisplay::keep(ConsoleModel& model) {
  if (printingLines_ && !released_) {
    show(model);
  }
}

void TerminalDisplay::show(ConsoleModel& model) {
  // Comes before anything is rendered, because a changed size forgets the state the comparison
  // relies on.
  readSize();
  // A screen of its own: a stop leaves the shell a line below it. Lines printed at the shell's cursor: it stays.
  const int signalRow = printingLines_ || released_ ? 0 : std::min(state_.rows, screenRows);
  if (signalRow != signalRow_) {
    signalRow_ = signalRow;
    leaveCursorOnRowOnSignal(signalRow);
  }
  const std::vector<Scroll> scrolls = model.takeScrolls();
  const TerminalEvents events = terminalEvents();
  // The counts are compared for any difference, so several resizes between two calls cause one
  // redraw. Both are noted in line mode too, where no redraw follows.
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
    // The attribute is reset before the clear, so the screen is erased in the default background.
    // Resetting the margins homes the cursor, hence 1,1 below.
    std::string out = csi("0m") + csi("r") + csi("2J");
    state_.regionTop = 1;
    state_.regionBottom = state_.rows;
    state_.cursorRow = 1;
    state_.cursorColumn = 1;
    // No scrolls are replayed: the screen is empty and the model already shows their result.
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
  // The screen is restored before the keyboard leaves raw mode. A second call returns above and
  // sends nothing.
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
  // The shell's cursor has moved meanwhile, so line printing cannot go on where it stopped.
  // Nothing is sent here; the next `show` draws.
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
      // Without the cast, bytes from 0x80 up would be negative where char is signed and turn into
      // "?", breaking UTF-8 names.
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
  // Replaying the scrolls on the copy keeps a line that only moved up from being printed again.
  for (const Scroll& scroll : model.takeScrolls()) {
    for (int row = scroll.top; row < scroll.bottom; ++row) {
      shown_[row - 1] = shown_[row];
    }
    shown_[scroll.bottom - 1].fill(Cell{});
  }
  std::string out;
  for (int row = 1; row <= screenRows; ++row) {
    const auto& cells = model.cells()[row - 1];
    // Only the characters count: a change of colour alone prints nothing.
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
    // For an all-blank row the search gives npos, and npos + 1 is 0, so the whole line is erased
    // and nothing is printed.
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) {
      out += line + "\n";
    }
  }
  writeAll(fd_, out);
}

} // namespace station
