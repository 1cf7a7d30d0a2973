#pragma once
// The one clock of the programs: the instant, the local date and time of day with hundredths, and the texts
// the programs make of it; waiting on it.

#include <cstdint>
#include <string>

namespace station {

struct ClockReading {
  int year = 0;  // four digits
  int month = 0; // 1-12
  int day = 0;   // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0; // the sub-second part cut, not rounded
};

// Where the time comes from: the system clock in the programs, a fake in unit tests.
class Clock {
public:
  virtual ~Clock() = default;
  // The local date and time of day.
  virtual ClockReading read() = 0;
  // The instant: seconds since 1970-01-01 00:00 UTC.
  virtual double now() = 0;
  // Gives up the processor for a while; a fake clock moves on by that much instead.
  virtual void sleepFor(int milliseconds) = 0;
  // Gives up the processor until the instant `now()` reaches, or less when a signal comes (the caller looks at
  // the time again); a fake clock moves on to it instead.
  virtual void sleepUntil(double instant) = 0;
};

// CLOCK_REALTIME, its local time with TZ; libfaketime moves it in end-to-end tests.
class SystemClock final : public Clock {
public:
  ClockReading read() override;
  double now() override;
  void sleepFor(int milliseconds) override;
  void sleepUntil(double instant) override;
};

// "MM-DD-YYYY".
std::string dateText(const ClockReading& reading);
// "HH:MM:SS", rounded to the nearest second without a day limit (23:59:59.50 reads 24:00:00).
std::string timeText(const ClockReading& reading);
// Seconds since midnight with hundredths, single precision.
float secondsSinceMidnight(const ClockReading& reading);

inline std::string dateText(Clock& clock) {
  return dateText(clock.read());
}
inline std::string timeText(Clock& clock) {
  return timeText(clock.read());
}
inline float secondsSinceMidnight(Clock& clock) {
  return secondsSinceMidnight(clock.read());
}

} // namespace station
