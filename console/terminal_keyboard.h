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

#include "console/console.h"
#include "console/terminal_signals.h"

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
