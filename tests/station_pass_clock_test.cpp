// The pass clock: day counts, seconds and the current time with the hour offset.

#include <gtest/gtest.h>

#include "station/pass_clock.h"
#include "support/fake_clock.h"

namespace station {
namespace {

TEST(DayCount, TenYearCycleWithItsTwoLeapDays) {
  const struct {
    int yearDigit, month, day, count;
  } cases[] = {
      {5, 1, 1, 1826},  {3, 12, 31, 1460}, {4, 1, 1, 1462},  {4, 12, 31, 1826}, {8, 2, 28, 2979},
      {8, 2, 29, 2980}, {8, 3, 1, 2981},   {4, 2, 29, 1521}, {4, 3, 1, 1521},   {9, 12, 31, 3650},
      {0, 1, 1, 1},     {0, 3, 1, 60},     {2, 7, 4, 915},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dayCount(c.yearDigit, c.month, c.day), c.count) << c.yearDigit << "/" << c.month << "/" << c.day;
  }
  // No date of the cycle gives 1461.
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= 31; ++day) {
      EXPECT_NE(dayCount(3, month, day), 1461);
      EXPECT_NE(dayCount(4, month, day), 1461);
    }
  }
}

TEST(PassClockSeconds, HourEntersUnchanged) {
  EXPECT_EQ(passClockSeconds(3650, 23, 59, 59), 315446399);
  EXPECT_EQ(passClockSeconds(1, -1, 30, 0), 86400 - 3600 + 1800);
  EXPECT_EQ(passClockSeconds(1, 25, 0, 0), 86400 + 25 * 3600);
}

struct Moment {
  int year, month, day, hour, minute, second, hundredths;
  float offset;
  int32_t expected;
};

TEST(CurrentPassClock, DateAndTimeWithOffset) {
  const int32_t jan1Year4 = 1462 * 86400;
  const Moment cases[] = {
      {1994, 1, 1, 0, 0, 0, 0, 0, jan1Year4},
      {2004, 1, 1, 0, 0, 0, 0, 0, jan1Year4}, // only the last digit of the year counts
      {2004, 1, 1, 0, 30, 0, 0, 1, jan1Year4 - 3600 + 1800},
      {2004, 1, 1, 22, 0, 0, 0, -3, jan1Year4 + 25 * 3600},
      {2004, 1, 1, 13, 0, 0, 0, 5.5f, jan1Year4 + 8 * 3600},  // 7.5 rounds to 8
      {2004, 1, 1, 14, 0, 0, 0, 5.5f, jan1Year4 + 8 * 3600},  // 8.5 rounds to 8
      {2004, 1, 1, 23, 59, 59, 50, 0, jan1Year4 + 24 * 3600}, // the time text reads 24:00:00
      {2004, 1, 1, 10, 20, 30, 49, 0, jan1Year4 + 10 * 3600 + 20 * 60 + 30},
      {2009, 12, 31, 23, 59, 59, 0, 0, 315446399},
      {2010, 1, 1, 0, 0, 0, 0, 0, 86400}, // from 9 to 0 the count starts again
      {2028, 2, 29, 12, 0, 0, 0, 0, 2980 * 86400 + 12 * 3600},
      // A setting of no sense saturates rather than wrapping round into some other time.
      {2004, 1, 1, 0, 0, 0, 0, -1e10f, INT32_MAX},
      {2004, 1, 1, 0, 0, 0, 0, 1e10f, INT32_MIN},
  };
  for (const auto& c : cases) {
    test::FakeClock clock(c.year, c.month, c.day, c.hour, c.minute, c.second, c.hundredths);
    EXPECT_EQ(currentPassClock(clock, c.offset), c.expected)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << " offset " << c.offset;
  }
}

TEST(CurrentPassClock, ReadsDateThenTimeSeparately) {
  // A date read just before midnight and a time read just after it: the day count is the old day's and the
  // hour the new one's, as two separate reads give.
  test::FakeClock clock(2004, 1, 1, 23, 59, 59, 40);
  clock.advanceOnEveryRead(std::chrono::milliseconds(700));
  EXPECT_EQ(currentPassClock(clock, 0), 1462 * 86400 + 0 * 3600 + 0 * 60 + 0);
  EXPECT_EQ(clock.reads(), 2);
}

} // namespace
} // namespace station
