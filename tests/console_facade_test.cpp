/*
 * Runs the console facade on a fake clock, keyboard, display and speaker, and checks that it shows
 * the screen before it polls or waits, limits idle time, and stops waiting once input has ended.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include "support/fake_console.h"

namespace station::test {
namespace {

TEST(ConsoleFacadeTest, HandsTheScreenToTheDisplayBeforeEveryPollAndWait) {
  FakeClock clock;
  FakeConsole parts(&clock);
  // The key is due at 1500 ms: idle uses up 1000 of them and waitForAnyKey the other 500.
  parts.keyboard.type("x", std::chrono::milliseconds(1500));
  parts.screen().printText("\a", false);
  EXPECT_EQ(parts.console.pollKey(), "");
  EXPECT_EQ(parts.display.shows, 1);
  EXPECT_EQ(parts.speaker.bells, 1); // code 7 rings the bell as the screen is shown
  parts.console.idle(5000);          // never longer than a second
  EXPECT_EQ(parts.keyboard.waited, std::chrono::milliseconds(1000));
  EXPECT_EQ(parts.console.waitForAnyKey(), "x");
  EXPECT_EQ(parts.keyboard.waited, std::chrono::milliseconds(1500));
  EXPECT_GE(parts.display.shows, 4);
}

TEST(ConsoleFacadeTest, WaitForAnyKeyReturnsAtOnceWhenInputHasEnded) {
  FakeConsole parts;
  parts.keyboard.type("a");
  // A key typed before the end is still delivered first.
  parts.keyboard.endInput();
  EXPECT_EQ(parts.console.waitForAnyKey(), "a");
  EXPECT_EQ(parts.console.waitForAnyKey(), inputEndedKey);
  EXPECT_EQ(parts.keyboard.waits, 0);
}

TEST(ConsoleFacadeTest, TheDisplayPlacesTheStartCursor) {
  // The display reports row 25, but the model starts no lower than row 24.
  FakeConsole parts(nullptr, std::pair{25, 3});
  EXPECT_EQ(parts.screen().cursorRow(), 24);
  EXPECT_EQ(parts.screen().cursorColumn(), 3);
}

} // namespace
} // namespace station::test
