#pragma once
// The console a program draws and reads keys through: the screen model, and behind small interfaces the
// display that mirrors it, the keyboard and the speaker. Programs get fakes of the three in unit tests.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console_model.h"

namespace station {

// Shows the model on the real screen. `show` sends what changed since the last call.
class Display {
public:
  virtual ~Display() = default;
  virtual void show(ConsoleModel& model) = 0;
  // Called once before anything is drawn: puts the model's cursor where the real screen's cursor is.
  virtual void placeStartCursor(ConsoleModel& /*model*/) {}
  // Called just before the model clears or scrolls away what it shows: a display that keeps every line the
  // program printed writes it out now.
  virtual void keep(ConsoleModel& /*model*/) {}
  // Called just before the model places its cursor other than by printing.
  virtual void placing(ConsoleModel& /*model*/) {}
  // A line about what the program does, for readers of a display that is not a screen; a screen ignores it.
  virtual void note(std::string_view /*line*/) {}
  // From now on the program tells what it does through `note`: a display that is not a screen writes those
  // lines instead of the screen's rows.
  virtual void followEvents() {}
  // Gives the terminal back (normal mode, whole-screen scrolling, colours reset, cursor shown) and takes it again.
  virtual void release() = 0;
  virtual void retake() = 0;
};

class Keyboard {
public:
  virtual ~Keyboard() = default;
  // "" when no key is waiting, one character, or character 0 and a scan code. Never waits.
  virtual std::string pollKey() = 0;
  // Gives up the processor until a key is waiting or `milliseconds` have passed.
  virtual void waitForKeyOrTimeout(int milliseconds) = 0;
  // True once standard input has ended (not a terminal): waits for a key return at once from then on.
  virtual bool inputEnded() const = 0;
  // Empties the type-ahead buffer.
  virtual void discardTypeAhead() = 0;
  // Sets the keyboard's terminal mode again if it was taken away meanwhile (the program was stopped and
  // continued); called whenever the display is brought up to date.
  virtual void keepMode() {}
  // The signal that gave the key the last poll returned ("TERM", "HUP", "INT"; see answerEndSignalsWithKey),
  // empty when it was typed.
  virtual std::string_view signalOfLastKey() const { return {}; }
};

class Speaker {
public:
  virtual ~Speaker() = default;
  // Starts a tone once the one before it has ended; returns at once. One unit is about 56.6 ms.
  // Values out of range are "Illegal function call".
  virtual void playTone(double frequency, double duration) = 0;
  // Waits for any tone to end, then sounds the console bell.
  virtual void ringBell() = 0;
};

// What a wait for a key returns once standard input has ended: character 0 and a scan code no key has.
inline constexpr std::string_view inputEndedKey{"\0\xff", 2};

class Console {
public:
  Console(Display& display, Keyboard& keyboard, Speaker& speaker);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  ConsoleModel& screen() { return screen_; }
  Display& display() { return display_; }
  Keyboard& keyboard() { return keyboard_; }
  Speaker& speaker() { return speaker_; }

  // The program hands over the processor at these moments, so the display is brought up to date first.
  std::string pollKey();
  // Polls until a key comes; returns a key no command uses once standard input has ended or `limit` has
  // passed without a key.
  std::string waitForAnyKey(std::optional<std::chrono::milliseconds> limit = std::nullopt);
  // Gives up the processor until a key is waiting, the terminal has news (a stop and continue, a new size, a
  // hang-up) or `milliseconds` (at most one second) have passed.
  void idle(int milliseconds);
  void playTone(double frequency, double duration) { speaker_.playTone(frequency, duration); }
  void ringBell();
  // Brings the display up to date (end of program, before a command processor).
  void present();
  // What the program does, as a line for a display that is not a screen (see Display::note, followEvents).
  void note(std::string_view line) { display_.note(line); }
  void followEvents() { display_.followEvents(); }

private:
  ConsoleModel screen_;
  Display& display_;
  Keyboard& keyboard_;
  Speaker& speaker_;
};

// How long the key waits of a station that nobody attends may last: STATION_UNATTENDED=1 in the environment
// (the kit's service sets it) limits them to STATION_UNATTENDED_WAIT seconds, 60 when that is unset or no
// whole number; otherwise there is no limit.
std::optional<std::chrono::milliseconds> unattendedKeyWait();

} // namespace station
