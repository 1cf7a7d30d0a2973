#pragma once
// The console model on a real screen. On a terminal: ECMA-48/VT sequences that send only what changed, the
// model's scrolls repeated as real scrolls, and nothing cleared that the program did not write. Elsewhere
// (standard output a file or a pipe): plain lines of text, no escape sequence at all.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/console_model.h"

namespace station {

// What the display knows of the terminal.
struct TerminalState {
  Cells cells{};         // what the display last put in each cell
  CellMask known{};      // cells that surely show `cells`; the others show something else or nobody knows what
  int rows = screenRows; // the terminal's size
  int columns = screenColumns;
  int cursorRow = 0; // where the terminal's cursor is, 0 when not known
  int cursorColumn = 0;
  int attribute = -1; // the DOS attribute the terminal's colours stand at, -1 when not known
  int regionTop = 0;  // the terminal's scrolling region, 0 when not known
  int regionBottom = 0;
  // Forgets everything about the terminal (after someone else has used it).
  void forget();
};

// The bytes that turn the terminal into `model`: the scrolls first, so what the terminal showed moves with
// them, then every written cell that differs, then the cursor to the model's cursor. Updates `state`.
std::string renderUpdate(TerminalState& state, const ConsoleModel& model, std::span<const Scroll> scrolls);
// The bytes that hand the terminal back: whole-screen scrolling, colours reset, cursor shown where it was.
std::string renderRelease(TerminalState& state);

// Where the terminal's cursor is (row, column), when it answers.
using CursorQuery = std::function<std::optional<std::pair<int, int>>()>;

// Asks the terminal at `fd` for its cursor position through `fd` itself (which must be open for reading too),
// waiting at most `milliseconds`; bytes before the answer are dropped. For standard output on a terminal that
// standard input is not.
std::optional<std::pair<int, int>> askCursorPositionOn(int fd, int milliseconds);

class TerminalDisplay final : public Display {
public:
  // Shows the model on the terminal at `fd`. `setKeyboardRaw` switches the keyboard's raw mode off and on
  // when the terminal is handed to someone else and taken back; `askCursor` asks the terminal where its cursor
  // is. Either may be empty.
  explicit TerminalDisplay(int fd, std::function<void(bool raw)> setKeyboardRaw = {}, CursorQuery askCursor = {});
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // The model starts on row 24, column 1, standing for the line the terminal's cursor is on. As long as the
  // program only prints lines there (a banner, an error stop), they are written at the terminal's cursor and
  // nothing is asked. Once it places its cursor elsewhere, a screen it has wholly written needs no position
  // either; otherwise the terminal is asked where its cursor is and the lines printed so far move to that row
  // (a cursor below row 24 has its line scrolled up to row 24; no answer: row 24).
  void placeStartCursor(ConsoleModel& model) override;
  void show(ConsoleModel& model) override;
  void keep(ConsoleModel& model) override;
  void placing(ConsoleModel& model) override;
  void release() override;
  void retake() override;

  // Every byte sent to the terminal so far.
  int64_t bytesSent() const { return bytesSent_; }

private:
  void send(std::string_view bytes);
  void readSize();
  bool stillPrintingLines(const ConsoleModel& model, std::span<const Scroll> scrolls) const;
  std::string renderLines(const ConsoleModel& model, std::size_t scrollCount);
  void leaveLines(ConsoleModel& model, bool ask);

  int fd_;
  std::function<void(bool)> setKeyboardRaw_;
  CursorQuery askCursor_;
  TerminalState state_;
  bool released_ = false;
  int64_t bytesSent_ = 0;
  // While the program prints lines: the model at the last update, and the terminal's column (0: not known).
  bool printingLines_ = true;
  Cells lineCells_{};
  CellMask lineWritten_{};
  int lineColumn_ = 0;
  // Job control and window changes already answered.
  int continuedSeen_ = 0;
  int resizedSeen_ = 0;
  int signalRow_ = 0; // where a stop leaves the cursor (see leaveCursorOnRowOnSignal)
};

// Standard output that is not a terminal: each row that changed is written as a line of its glyphs, trailing
// blanks removed, rows that became empty left out. Scrolls move the rows already written, so a line printed
// and scrolled up is not written again.
class PlainDisplay final : public Display {
public:
  // `setKeyboardRaw`, when given, switches the keyboard's raw mode off while someone else has the terminal
  // (the keyboard may be a terminal although the output is not).
  explicit PlainDisplay(int fd, std::function<void(bool raw)> setKeyboardRaw = {});
  // Starts where a terminal that gave no cursor report starts: row 24, column 1.
  void placeStartCursor(ConsoleModel& model) override;
  void show(ConsoleModel& model) override;
  // Rows about to be cleared or scrolled away are written out first, so every line printed reaches the file.
  void keep(ConsoleModel& model) override { show(model); }
  void note(std::string_view line) override;
  void followEvents() override { eventsOnly_ = true; }
  void release() override;
  void retake() override;

private:
  int fd_;
  std::function<void(bool)> setKeyboardRaw_;
  Cells shown_{};
  bool eventsOnly_ = false;
};

} // namespace station
