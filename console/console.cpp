/*
 * Ties the screen model to the display, keyboard and speaker. Polls, idling and bells go through
 * present(), so the player sees what was printed before the program waits or sounds the bell. The
 * model calls the display back through two hooks, before content is lost and before the cursor is
 * placed.
 */
#include "console/console.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/environment.h"

namespace station {

namespace {

// The longest a wait for a key gives up the processor between its polls.
constexpr int longestIdle = 20;
// The longest `idle` gives up the processor: a loop that reads the clock says how long it may sleep.
constexpr int longestSleep = 1000;

} // namespace

Console::Console(Display& display, Keyboard& keyboard, Speaker& speaker)
    : display_(display), keyboard_(keyboard), speaker_(speaker) {
  display_.placeStartCursor(screen_);
  screen_.setBeforeLoss([this] { display_.keep(screen_); });
  screen_.setBeforePlacing([this] { display_.placing(screen_); });
}

void Console::present() {
  keyboard_.keepMode();
  // Taking the bells resets the model's count, so each one rings once, after the text printed with
  // it is shown.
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
    // Checked after the poll, so even a limit of 0 returns a key that is already waiting.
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

std::optional<std::chrono::milliseconds> unattendedKeyWait() {
  if (environmentValue("STATION_UNATTENDED") != "1") {
    return std::nullopt;
  }
  long seconds = 60;
  const std::string setting = environmentValue("STATION_UNATTENDED_WAIT");
  char* end = nullptr;
  const long given = std::strtol(setting.c_str(), &end, 10);
  // The whole text must be a number from 0 to 86400: "90" gives 90 seconds, while "90s" and
  // "90000" leave the 60.
  if (!setting.empty() && *end == '\0' && given >= 0 && given <= 24 * 3600) {
    seconds = given;
  }
  return std::chrono::seconds{seconds};
}

} // namespace station
