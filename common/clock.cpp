// The system clock in local time, and the date and time texts the programs print and count with.

#include "common/clock.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace station {

ClockReading SystemClock::read() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return ClockReading{.year = local.tm_year + 1900,
                      .month = local.tm_mon + 1,
                      .day = local.tm_mday,
                      .hour = local.tm_hour,
                      .minute = local.tm_min,
                      .second = local.tm_sec,
                      .hundredths = static_cast<int>(now.tv_nsec / 10'000'000)};
}

double SystemClock::now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void SystemClock::sleepUntil(double instant) {
  const double left = instant - now();
  if (left <= 0.0)
    return;
  timespec ts{static_cast<time_t>(left), static_cast<long>((left - std::floor(left)) * 1e9)};
  nanosleep(&ts, nullptr); // a signal ends it early
}

void SystemClock::sleepFor(int milliseconds) {
  if (milliseconds <= 0) {
    return;
  }
  timespec left{.tv_sec = milliseconds / 1000, .tv_nsec = (milliseconds % 1000) * 1'000'000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

namespace {

// Three two-digit numbers joined by `separator`, the last one `lastWidth` digits wide. The result is short
// enough to stay off the heap.
std::string joinedFields(int first, int second, int third, char separator, int lastWidth) {
  std::array<char, 32> buffer{};
  const int length = std::snprintf(buffer.data(), buffer.size(), "%02d%c%02d%c%0*d", first, separator, second,
                                   separator, lastWidth, third);
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

} // namespace

std::string dateText(const ClockReading& reading) {
  return joinedFields(reading.month, reading.day, reading.year, '-', 4);
}

std::string timeText(const ClockReading& reading) {
  int hour = reading.hour;
  int minute = reading.minute;
  int second = reading.second;
  // Rounded to the nearest second; the carry has no day limit, so the last half second of a day reads 24:00:00.
  if (reading.hundredths >= 50) {
    ++second;
  }
  if (second >= 60) {
    second -= 60;
    ++minute;
  }
  if (minute >= 60) {
    minute -= 60;
    ++hour;
  }
  return joinedFields(hour, minute, second, ':', 2);
}

float secondsSinceMidnight(const ClockReading& reading) {
  const int wholeSeconds = reading.hour * 3600 + reading.minute * 60 + reading.second;
  return static_cast<float>(wholeSeconds + reading.hundredths / 100.0);
}

} // namespace station
