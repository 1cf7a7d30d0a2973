#pragma once
// What the console probe draws: a frame of box characters in several colours, one scroll, one blinking word.
// The terminal test draws the same into a model of its own and compares the real terminal with it.

#include <string>

#include "console/console_model.h"

namespace station::test {

inline void drawConsoleProbe(ConsoleModel& screen) {
  const std::string horizontal(38, '\xCD');
  screen.setColours(14, 1);
  screen.moveCursor(5, 10);
  screen.printText("\xC9" + horizontal + "\xBB", false);
  for (int row = 6; row <= 14; ++row) {
    screen.setColours(10, 0);
    screen.moveCursor(row, 10);
    screen.printText("\xBA", false);
    screen.setColours(11, 4);
    screen.moveCursor(row, 49);
    screen.printText("\xBA", false);
  }
  screen.setColours(12, 7);
  screen.moveCursor(15, 10);
  screen.printText("\xC8" + horizontal + "\xBC", false);
  screen.setColours(3, 0);
  screen.moveCursor(9, 14);
  screen.printText("Frame \xB3 \xC4\xC5\xC4 caf\x82", false);
  // One scroll of rows 1-24: the frame and whatever stood above it move up a row.
  screen.setColours(7, 0);
  screen.moveCursor(24, 1);
  screen.printText("", true);
  screen.setColours(31, 2);
  screen.moveCursor(11, 20);
  screen.printText("ALERT", false);
  screen.setColours(15, 0);
  screen.moveCursor(20, 1);
  screen.printText("ready", false);
}

} // namespace station::test
