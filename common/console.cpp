#include "common/console.h"

#include <algorithm>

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

std::string Console::waitForAnyKey() {
  for (;;) {
    std::string key = pollKey();
    if (!key.empty()) {
      return key;
    }
    if (keyboard_.inputEnded()) {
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

} // namespace station
