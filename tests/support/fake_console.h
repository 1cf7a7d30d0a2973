#pragma once
// Console parts for unit tests: a display that only counts, a keyboard fed a script of keys that moves a fake
// clock on while the program waits, and a speaker that records its tones and bells.

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/tones.h"
#include "support/fake_clock.h"

namespace station::test {

class FakeDisplay final : public Display {
public:
  // `start`: where the "terminal" cursor stands at start (row, column); unset leaves the model's own start,
  // row 1, column 1.
  explicit FakeDisplay(std::optional<std::pair<int, int>> start = {}) : startCursor(start) {}

  std::optional<std::pair<int, int>> startCursor;
  int shows = 0;
  int scrolls = 0; // scrolls the model handed over
  int releases = 0;
  int retakes = 0;
  bool released = false;

  void placeStartCursor(ConsoleModel& model) override {
    if (startCursor) {
      model.placeStartCursor(startCursor->first, startCursor->second);
    }
  }
  void show(ConsoleModel& model) override {
    ++shows;
    scrolls += static_cast<int>(model.takeScrolls().size());
  }
  void release() override {
    ++releases;
    released = true;
  }
  void retake() override {
    ++retakes;
    released = false;
  }
};

class FakeKeyboard final : public Keyboard {
public:
  using Milliseconds = std::chrono::milliseconds;

  // Waits move `clock` on (when there is one) instead of passing real time.
  explicit FakeKeyboard(FakeClock* clock = nullptr) : clock_(clock) {}

  // Queues a key ("a", "\x1b", or std::string("\0\x49", 2) for PgUp) that becomes available after the program
  // has waited `afterWaiting` since the key before it was available.
  void type(std::string key, Milliseconds afterWaiting = Milliseconds{0}) {
    script_.push_back({std::move(key), afterWaiting});
  }
  // Queues every character of `text` as its own key.
  void typeText(std::string_view text) {
    for (const char character : text) {
      type(std::string(1, character));
    }
  }
  // Standard input ends once the script is used up.
  void endInput() { ends_ = true; }

  std::string pollKey() override {
    ++polls;
    if (script_.empty() || script_.front().delay.count() > 0) {
      return {};
    }
    std::string key = std::move(script_.front().key);
    script_.pop_front();
    return key;
  }
  void waitForKeyOrTimeout(int milliseconds) override {
    ++waits;
    Milliseconds step{milliseconds};
    if (!script_.empty()) {
      step = std::min(step, script_.front().delay);
      script_.front().delay -= step;
    }
    waited += step;
    if (clock_ != nullptr) {
      clock_->advance(step);
    }
  }
  bool inputEnded() const override { return ends_ && script_.empty(); }
  // Drops the keys that are already available.
  void discardTypeAhead() override {
    ++discards;
    while (!script_.empty() && script_.front().delay.count() == 0) {
      script_.pop_front();
    }
  }

  bool scriptUsedUp() const { return script_.empty(); }

  int polls = 0;
  int waits = 0;
  int discards = 0;
  Milliseconds waited{0};

private:
  struct ScriptedKey {
    std::string key;
    Milliseconds delay;
  };
  FakeClock* clock_;
  std::deque<ScriptedKey> script_;
  bool ends_ = false;
};

class FakeSpeaker final : public Speaker {
public:
  struct Tone {
    double frequency;
    double duration;
    bool operator==(const Tone&) const = default;
  };
  std::vector<Tone> tones;
  int bells = 0;
  // Tones and bells in the order they came: "tone 800 2", "bell".
  std::vector<std::string> events;

  void playTone(double frequency, double duration) override {
    checkToneValues(frequency, duration);
    tones.push_back({frequency, duration});
    events.push_back("tone " + compact(frequency) + " " + compact(duration));
  }
  void ringBell() override {
    ++bells;
    events.emplace_back("bell");
  }

private:
  static std::string compact(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
      text.pop_back();
    }
    return text;
  }
};

// The three fakes and the console made of them.
struct FakeConsole {
  explicit FakeConsole(FakeClock* clock = nullptr, std::optional<std::pair<int, int>> startCursor = {})
      : display(startCursor), keyboard(clock) {}
  FakeDisplay display;
  FakeKeyboard keyboard;
  FakeSpeaker speaker;
  Console console{display, keyboard, speaker};
  ConsoleModel& screen() { return console.screen(); }
};

// The character codes of a row, all 80 of them.
inline std::string rowText(const ConsoleModel& model, int row) {
  std::string text;
  for (const Cell& cell : model.cells()[row - 1]) {
    text += static_cast<char>(cell.code);
  }
  return text;
}

// The same without trailing blanks.
inline std::string trimmedRowText(const ConsoleModel& model, int row) {
  std::string text = rowText(model, row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

} // namespace station::test
