// Draws the console probe's screen on the real console, then shows every key it gets as hex bytes on row 22
// until "q" comes or the input ends. With "--line TEXT" it first prints TEXT as a line at the start cursor.

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/system_console.h"
#include "probes/console_probe_drawing.h"

int main(int argc, char** argv) {
  station::SystemConsole parts = station::openSystemConsole();
  station::Console console(*parts.display, *parts.keyboard, *parts.speaker);
  station::ConsoleModel& screen = console.screen();
  if (argc == 3 && std::string_view(argv[1]) == "--line") {
    screen.printText(argv[2], true);
  }
  station::test::drawConsoleProbe(screen);
  for (;;) {
    const std::string key = console.waitForAnyKey();
    if (key == "q" || key == station::inputEndedKey) {
      break;
    }
    if (key == "d") {
      // Escape codes that come as data (from a file, from the TNC) must never reach the terminal as such.
      screen.moveCursor(18, 1);
      screen.printText("\x1b[2J\x1b]2;owned\x07", false);
      continue;
    }
    std::string hex = "key:";
    for (const char byte : key) {
      std::array<char, 4> digits{};
      std::snprintf(digits.data(), digits.size(), " %02x", static_cast<unsigned char>(byte));
      hex += digits.data();
    }
    screen.setColours(7, 0);
    screen.moveCursor(22, 1);
    screen.printText(hex + std::string(20, ' '), false);
    screen.moveCursor(20, 6);
  }
  screen.setColours(7, 0);
  screen.moveCursor(23, 1);
  screen.printText("bye", true);
  console.present();
  return 0;
}
