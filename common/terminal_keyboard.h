#pragma once
// Keys from standard input. A terminal is put in raw mode for the program's lifetime and its VT key sequences
// are decoded into the one- and two-character key texts; any other input gives one key per byte, with a NUL
// byte and the byte after it as the two-character form.

#include <termios.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/console.h"

namespace station {

// Turns the bytes a terminal sends into key texts, one byte at a time.
class KeyDecoder {
public:
  void feed(std::string_view bytes);
  // The short moment after the last byte has passed: a lone Esc is the Esc key, a sequence cut short is dropped.
  void timeOut();
  // True while the bytes so far may be the start of a longer sequence.
  bool waiting() const { return !pending_.empty(); }
  // The next decoded key, if any.
  std::optional<std::string> take();
  void clear();
  // The terminal has been asked where its cursor is: the next report ("ESC [ row ; column R") is its answer,
  // however late it comes, and never a key.
  void expectCursorReport() { expectingReport_ = true; }
  bool expectingCursorReport() const { return expectingReport_; }
  // The answer (row, column), once it has come.
  std::optional<std::pair<int, int>> takeCursorReport();

private:
  void feedByte(unsigned char byte);
  void finishEscape(std::string_view sequence);
  void emit(std::string key) { keys_.push_back(std::move(key)); }
  void emitScan(int scanCode);

  std::string pending_;
  std::deque<std::string> keys_;
  bool expectingReport_ = false;
  std::optional<std::pair<int, int>> report_;
};

// Switches the terminal at `fd` to raw mode and back; the mode before is restored on destruction and, through a
// handler, on the fatal signals a program can catch.
class RawTerminalMode {
public:
  explicit RawTerminalMode(int fd);
  ~RawTerminalMode();
  RawTerminalMode(const RawTerminalMode&) = delete;
  RawTerminalMode& operator=(const RawTerminalMode&) = delete;

  // Raw mode is wanted from now on; it is set at once when the program is in the terminal's foreground, and
  // otherwise by `reassert` once it is there.
  void enter();
  void leave();
  // Sets raw mode again where it is wanted (after the program was stopped and continued, or has come to the
  // foreground); the terminal may have been changed meanwhile.
  void reassert();
  // True when `byte` is the suspend key of the terminal's normal mode.
  bool isSuspendKey(char byte) const;

private:
  void setRaw();

  int fd_;
  termios saved_{};
  bool haveSaved_ = false;
  bool wanted_ = false;
  bool raw_ = false;
};

// True when the program may use the terminal at `fd` as its own: it is in the terminal's foreground process
// group (or `fd` is no terminal). A program in the background changes no terminal mode, asks nothing and
// reads nothing there, which would stop it.
bool inTerminalForeground(int fd);

// Job control and window changes, noted by signal handlers and taken by the display and the keyboard. Each
// count goes up by one at every event; a reader compares it with the count it saw last.
struct TerminalEvents {
  int continued = 0; // the program was stopped and has been continued: modes set again, screen repainted
  int resized = 0;   // the window changed size: screen cleared and repainted
};
TerminalEvents terminalEvents();
// Starts noting the events above; SIGTSTP first gives the terminal back (normal mode, display reset) and then
// stops the program. Installed by the terminal keyboard and the terminal display.
void watchTerminalEvents();

// From now on SIGHUP, SIGTERM and SIGINT do not end the program: every key poll returns `key` instead (zav:
// Ctrl-C, so a lost terminal or a stop request ends as the abort key ends).
void answerEndSignalsWithKey(std::string_view key);
// The key that the end signals stand for, once one of them has arrived; empty before.
std::string_view endSignalKey();
// The name of the end signal that arrived first ("HUP", "TERM", "INT"); empty before.
std::string_view endSignalName();

// From now on the terminal's suspend key (Ctrl-Z), which raw mode delivers as a byte, stops the program's job as
// it would in the terminal's normal mode, where a shell with job control can continue it (zav: SIGTSTP gives the
// terminal back, SIGCONT takes it again and repaints). Without job control the byte is an ordinary key.
void stopOnSuspendKey();

// A fatal signal also resets the display on the terminal at `fd` (scrolling, colours, cursor); -1: no longer.
void resetDisplayOnFatalSignal(int fd);
// From now on a stop or a fatal signal leaves the terminal's cursor on a line of its own below `row` (a program
// that owns the whole screen: its last row), so the shell does not print into the screen; 0: where it is.
void leaveCursorOnRowOnSignal(int row);

class TerminalKeyboard final : public Keyboard {
public:
  explicit TerminalKeyboard(int fd);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  std::string pollKey() override;
  void waitForKeyOrTimeout(int milliseconds) override;
  bool inputEnded() const override;
  // On a terminal, drops what was typed and not yet taken; other input is a script of keys still to come and
  // stays as it is.
  void discardTypeAhead() override;
  void keepMode() override { takeEvents(); }
  std::string_view signalOfLastKey() const override { return lastKeyFromSignal_ ? endSignalName() : ""; }

  bool isTerminal() const { return terminal_.has_value(); }
  // Raw mode off while someone else uses the terminal, and on again.
  void setRaw(bool raw);
  // Asks the terminal where its cursor is: sends the request to `outputFd` (the same terminal) and reads the
  // answer here among the keys, which stay type-ahead. Waits at most `milliseconds`; an answer that comes
  // later is still taken as the answer, never as keys. Nothing is asked from the background.
  std::optional<std::pair<int, int>> askCursorPosition(int outputFd, int milliseconds);

private:
  using Clock = std::chrono::steady_clock;
  void readAvailable();
  void takeBytes(std::string_view bytes);
  void expireEscape();
  void takeEvents();

  int fd_;
  std::optional<RawTerminalMode> terminal_;
  KeyDecoder decoder_;
  std::deque<std::string> keys_; // non-terminal input
  bool pendingNul_ = false;
  bool ended_ = false;
  bool lastKeyFromSignal_ = false;
  Clock::time_point lastByte_{};
  int continuedSeen_ = 0;
};

} // namespace station
