#include "common/console.h"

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

// The longest a wait gives up the processor, so that loops reading the clock still see every second.
constexpr int longestIdle = 20;

} // namespace

Console::Console(Display& display, Keyboard& keyboard, Speaker& speaker)
    : display_(display), keyboard_(keyboard), speaker_(speaker) {
  display_.placeStartCursor(screen_);
}

void Console::present() {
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
  keyboard_.waitForKeyOrTimeout(std::clamp(milliseconds, 0, longestIdle));
}

void Console::ringBell() {
  present();
  speaker_.ringBell();
}

SystemConsole openSystemConsole() {
  SystemConsole parts;
  auto keyboard = std::make_unique<TerminalKeyboard>(STDIN_FILENO);
  if (isatty(STDOUT_FILENO) != 0) {
    TerminalKeyboard* rawSwitch = keyboard.get();
    parts.display = std::make_unique<TerminalDisplay>(STDOUT_FILENO, [rawSwitch](bool raw) { rawSwitch->setRaw(raw); });
  } else {
    parts.display = std::make_unique<PlainDisplay>(STDOUT_FILENO);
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
