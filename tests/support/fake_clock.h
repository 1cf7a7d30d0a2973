#pragma once
// A clock for unit tests: the test sets the time, sleepFor moves it on, and every read can move it on too so
// that loops which only read the clock still get somewhere.

#include <chrono>
#include <cmath>
#include <cstdint>

#include "common/clock.h"

namespace station::test {

class FakeClock final : public Clock {
public:
  using Milliseconds = std::chrono::milliseconds;

  FakeClock() { set(2026, 12, 20, 10, 0, 0); }
  FakeClock(int year, int month, int day, int hour, int minute, int second, int hundredths = 0) {
    set(year, month, day, hour, minute, second, hundredths);
  }

  // Puts the clock at a local date and time.
  void set(int year, int month, int day, int hour, int minute, int second, int hundredths = 0) {
    const std::chrono::sys_days date = std::chrono::year{year} / month / day;
    now_ = date + std::chrono::hours{hour} + std::chrono::minutes{minute} + std::chrono::seconds{second} +
           Milliseconds{hundredths * 10};
  }
  // Moves the clock on (or back, with a negative amount).
  void advance(Milliseconds amount) { now_ += amount; }
  // Every later read moves the clock on by `amount` after it has been taken.
  void advanceOnEveryRead(Milliseconds amount) { perRead_ = amount; }

  ClockReading read() override {
    const auto reading = readingAt(now_);
    ++reads_;
    now_ += perRead_;
    return reading;
  }
  // The fake's local time counted as if it were UTC.
  double now() override { return static_cast<double>(now_.time_since_epoch().count()) / 1000.0; }
  void sleepFor(int milliseconds) override {
    slept_ += Milliseconds{milliseconds};
    now_ += Milliseconds{milliseconds};
  }
  void sleepUntil(double instant) override {
    const Milliseconds to{static_cast<Milliseconds::rep>(std::ceil(instant * 1000.0))};
    if (to > now_.time_since_epoch())
      sleepFor(static_cast<int>((to - now_.time_since_epoch()).count()));
  }

  int reads() const { return reads_; }
  // All the time sleepFor was asked for.
  Milliseconds slept() const { return slept_; }

  static ClockReading readingAt(std::chrono::sys_time<Milliseconds> when) {
    const auto day = std::chrono::floor<std::chrono::days>(when);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{when - day};
    return ClockReading{.year = static_cast<int>(date.year()),
                        .month = static_cast<int>(static_cast<unsigned>(date.month())),
                        .day = static_cast<int>(static_cast<unsigned>(date.day())),
                        .hour = static_cast<int>(time.hours().count()),
                        .minute = static_cast<int>(time.minutes().count()),
                        .second = static_cast<int>(time.seconds().count()),
                        .hundredths = static_cast<int>(time.subseconds().count() / 10)};
  }

private:
  std::chrono::sys_time<Milliseconds> now_{};
  Milliseconds perRead_{0};
  Milliseconds slept_{0};
  int reads_ = 0;
};

} // namespace station::test
