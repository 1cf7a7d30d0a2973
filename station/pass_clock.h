#pragma once
// Pass-clock seconds: the one time scale of the scheduler and the converter, a count of seconds from the start
// of a ten-year cycle (only the last digit of the year enters it). Both programs must count by this rule.

#include <array>
#include <cstdint>

#include "common/clock.h"

namespace station {

// Days of the year before the first day of month m (entry 0 unused).
inline constexpr std::array<int32_t, 13> monthTable = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// yearDigit * 365 + days before the month + day, one more in year digit 4 (every month) and in year digit 8
// from March on. No other year gets a leap day.
int32_t dayCount(int32_t yearDigit, int32_t month, int32_t day);

// dayCount * 86400 + hour * 3600 + minute * 60 + second; the hour may lie outside 0-23.
int32_t passClockSeconds(int32_t dayCount, int32_t hour, int32_t minute, int32_t second);

// The clock's date, then its time (two reads), in pass-clock seconds, with `hourOffset` taken from the hour
// and the hour rounded halves to even. Allocates nothing.
int32_t currentPassClock(Clock& clock, float hourOffset);

} // namespace station
