#include "common/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "common/environment.h"
#include "common/terminal_display.h"
#include "common/terminal_keyboard.h"
#include "common/tones.h"

namespace station {

namespace {

// The longest a wait for a key gives up the processor between its polls.
constexpr int longestIdle = 20;
// The longest `idle` gives up the processor: a loop that reads the clock says how long it may sleep.
constexpr int longestSleep = 1000;
// How long a terminal has to say where its cursor is: enough for a slow link (a satellite hop, a loaded SSH
// session) to carry the question and the answer.
constexpr int cursorReportWait = 2000;

bool sameTerminal(int first, int second) {
  struct stat a {};
  struct stat b {};
  return fstat(first, &a) == 0 && fstat(second, &b) == 0 && a.st_rdev == b.st_rdev && S_ISCHR(a.st_mode);
}

} // namespace

Console::Console(Display& display, Keyboard& keyboard, Speaker& speaker)
    : display_(display), keyboard_(keyboard), speaker_(speaker) {
  display_.placeStartCursor(screen_);
  screen_.setBeforeLoss([this] { display_.keep(screen_); });
  screen_.setBeforePlacing([this] { display_.placing(screen_); });
}

void Console::present() {
  keyboard_.keepMode();
  const int bells = screen_.takeBells();
  display_.show(screen_);
  for (int bell = 0; bell < bells; ++bell) {
    speaker_.ringBell();
  }
}

std::string Console::pollKey() {
  present();
  return keyboard_.pollKey();
}

std::string Console::waitForAnyKey(std::optional<std::chrono::milliseconds> limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds{0});
  for (;;) {
    std::string key = pollKey();
    if (!key.empty()) {
      return key;
    }
    if (keyboard_.inputEnded() || (limit && std::chrono::steady_clock::now() >= deadline)) {
      return std::string(inputEndedKey);
    }
    keyboard_.waitForKeyOrTimeout(longestIdle);
  }
}

void Console::idle(int milliseconds) {
  present();
  keyboard_.waitForKeyOrTimeout(std::clamp(milliseconds, 0, longestSleep));
}

void Console::ringBell() {
  present();
  speaker_.ringBell();
}

SystemConsole openSystemConsole() {
  SystemConsole parts;
  auto keyboard = std::make_unique<TerminalKeyboard>(STDIN_FILENO);
  if (isatty(STDOUT_FILENO) != 0) {
    TerminalKeyboard* terminalKeys = keyboard.get();
    CursorQuery askCursor = [] { return askCursorPositionOn(STDOUT_FILENO, cursorReportWait); };
    if (keyboard->isTerminal() && sameTerminal(STDIN_FILENO, STDOUT_FILENO)) {
      // The answer comes in among the keys: the keyboard reads it, and keys typed before it stay keys.
      askCursor = [terminalKeys] { return terminalKeys->askCursorPosition(STDOUT_FILENO, cursorReportWait); };
    }
    parts.display = std::make_unique<TerminalDisplay>(
        STDOUT_FILENO, [terminalKeys](bool raw) { terminalKeys->setRaw(raw); }, std::move(askCursor));
  } else {
    // Keys may still come from the terminal: whoever the terminal is handed to gets it in its normal mode.
    TerminalKeyboard* terminalKeys = keyboard.get();
    parts.display =
        std::make_unique<PlainDisplay>(STDOUT_FILENO, [terminalKeys](bool raw) { terminalKeys->setRaw(raw); });
  }
  parts.keyboard = std::move(keyboard);
  parts.speaker = std::make_unique<SystemSpeaker>(openToneOutput(environmentValue("SPEAKER")));
  return parts;
}

std::optional<std::chrono::milliseconds> unattendedKeyWait() {
  if (environmentValue("STATION_UNATTENDED") != "1") {
    return std::nullopt;
  }
  long seconds = 60;
  const std::string setting = environmentValue("STATION_UNATTENDED_WAIT");
  char* end = nullptr;
  const long given = std::strtol(setting.c_str(), &end, 10);
  if (!setting.empty() && *end == '\0' && given >= 0 && given <= 24 * 3600) {
    seconds = given;
  }
  return std::chrono::seconds{seconds};
}

} // namespace station
