#include "station/pass_clock.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "runtime/number_text.h"

namespace station {

int32_t dayCount(int32_t yearDigit, int32_t month, int32_t day) {
  int32_t days = yearDigit * 365 + monthTable[month] + day;
  if (yearDigit == 4 || (yearDigit == 8 && month > 2)) {
    ++days;
  }
  return days;
}

int32_t passClockSeconds(int32_t dayCount, int32_t hour, int32_t minute, int32_t second) {
  // Every valid date and offset stays far inside 32 bits; an absurd hour offset in a setting saturates instead
  // of wrapping round into some other time.
  const int64_t seconds = int64_t{dayCount} * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  return static_cast<int32_t>(std::clamp<int64_t>(seconds, INT32_MIN, INT32_MAX));
}

namespace {

// The whole number that characters `first` to `first + count - 1` (1-based) of a clock text stand for.
int32_t fieldValue(std::string_view text, std::size_t first, std::size_t count) {
  return static_cast<int32_t>(numberValue(text.substr(first - 1, count)));
}

} // namespace

int32_t currentPassClock(Clock& clock, float hourOffset) {
  // The texts are 10 and 8 characters long: short enough to live inside the strings, off the heap.
  const std::string date = dateText(clock);
  const std::string time = timeText(clock);
  const int32_t month = fieldValue(date, 1, 2);
  const int32_t day = fieldValue(date, 4, 2);
  const int32_t yearDigit = fieldValue(date, 10, 1);
  const int32_t hour = toInt32(fieldValue(time, 1, 2) - static_cast<double>(hourOffset));
  const int32_t minute = fieldValue(time, 4, 2);
  const int32_t second = fieldValue(time, 7, 2);
  return passClockSeconds(dayCount(yearDigit, month, day), hour, minute, second);
}

} // namespace station
