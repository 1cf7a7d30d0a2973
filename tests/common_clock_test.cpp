// Clock texts, seconds since midnight, the system clock in local time, and the environment.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "common/clock.h"
#include "runtime/environment.h"
#include "support/failure_message.h"

namespace station {
namespace {

TEST(ClockTexts, DateAndRoundedTime) {
  const struct {
    ClockReading reading;
    std::string date, time;
    float seconds;
  } cases[] = {
      {{2026, 12, 20, 10, 5, 9, 0}, "12-20-2026", "10:05:09", 36309.0f},
      {{1994, 1, 2, 0, 0, 0, 49}, "01-02-1994", "00:00:00", 0.49f},
      {{1994, 1, 2, 0, 0, 0, 50}, "01-02-1994", "00:00:01", 0.5f},
      {{1994, 1, 2, 9, 59, 59, 50}, "01-02-1994", "10:00:00", 35999.5f},
      {{2004, 12, 31, 23, 59, 59, 50}, "12-31-2004", "24:00:00", 86399.5f},
      {{2004, 12, 31, 23, 59, 59, 70}, "12-31-2004", "24:00:00", 86399.7f},
      {{2004, 12, 31, 23, 59, 59, 99}, "12-31-2004", "24:00:00", 86399.99f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dateText(c.reading), c.date);
    EXPECT_EQ(timeText(c.reading), c.time) << c.time;
    EXPECT_EQ(secondsSinceMidnight(c.reading), c.seconds) << c.time;
  }
}

TEST(SystemClock, LocalTimeWithTz) {
  const char* old = std::getenv("TZ");
  const std::string saved = old != nullptr ? old : "";
  for (const char* zone : {"UTC", "EST5"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    SystemClock clock;
    const ClockReading reading = clock.read();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The same minute as localtime gives (a test that straddles a minute boundary may see the next one).
    const int seen = reading.hour * 60 + reading.minute;
    const int expected = local.tm_hour * 60 + local.tm_min;
    EXPECT_TRUE(seen == expected || seen == (expected + 1) % 1440) << zone;
    EXPECT_EQ(reading.year, local.tm_year + 1900);
    EXPECT_GE(reading.hundredths, 0);
    EXPECT_LE(reading.hundredths, 99);
  }
  if (old != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

// The instant is UTC whatever TZ says, and a sleep until an instant does not end before it.
TEST(SystemClock, InstantAndSleepUntil) {
  SystemClock clock;
  const double before = static_cast<double>(std::time(nullptr));
  const double now = clock.now();
  EXPECT_GE(now, before);
  EXPECT_LT(now, before + 2.0);
  const double until = now + 0.05;
  clock.sleepUntil(until);
  EXPECT_GE(clock.now(), until);
  clock.sleepUntil(now - 10.0); // gone by: returns at once
}

TEST(Environment, ExactNamesAndBadOnes) {
  ::setenv("STATION_TEST_VALUE", "a=b c", 1);
  EXPECT_EQ(environmentValue("STATION_TEST_VALUE"), "a=b c");
  EXPECT_EQ(environmentValue("station_test_value"), "");
  EXPECT_EQ(environmentValue("STATION_TEST_UNSET"), "");
  for (const std::string_view name : {"", "A B", "A=B"}) {
    EXPECT_EQ(test::failureOf([&] { environmentValue(name); }), "Illegal function call") << name;
  }
  ::unsetenv("STATION_TEST_VALUE");
}

} // namespace
} // namespace station
