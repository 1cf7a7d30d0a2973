#include "console/system_console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "console/terminal_display.h"
#include "console/terminal_keyboard.h"
#include "console/tones.h"
#include "runtime/environment.h"

namespace station {

namespace {

// How long a terminal has to say where its cursor is: enough for a slow link (a satellite hop, a loaded SSH
// session) to carry the question and the answer.
constexpr int cursorReportWait = 2000;

bool sameTerminal(int first, int second) {
  struct stat a {};
  struct stat b {};
  return fstat(first, &a) == 0 && fstat(second, &b) == 0 && a.st_rdev == b.st_rdev && S_ISCHR(a.st_mode);
}

} // namespace

SystemConsole openSystemConsole() {
  SystemConsole parts;
  auto keyboard = std::make_unique<TerminalKeyboard>(STDIN_FILENO);
  if (isatty(STDOUT_FILENO) != 0) {
    TerminalKeyboard* terminalKeys = keyboard.get();
    CursorQuery askCursor = [] { return askCursorPositionOn(STDOUT_FILENO, cursorReportWait); };
    if (keyboard->isTerminal() && sameTerminal(STDIN_FILENO, STDOUT_FILENO)) {
      // The answer comes in among the keys: the keyboard reads it, and keys typed before it stay keys.
      askCursor = [terminalKeys] { return terminalKeys->askCursorPosition(STDOUT_FILENO, cursorReportWait); };
    }
    parts.display = std::make_unique<TerminalDisplay>(
        STDOUT_FILENO, [terminalKeys](bool raw) { terminalKeys->setRaw(raw); }, std::move(askCursor));
  } else {
    // Keys may still come from the terminal: whoever the terminal is handed to gets it in its normal mode.
    TerminalKeyboard* terminalKeys = keyboard.get();
    parts.display =
        std::make_unique<PlainDisplay>(STDOUT_FILENO, [terminalKeys](bool raw) { terminalKeys->setRaw(raw); });
  }
  parts.keyboard = std::move(keyboard);
  parts.speaker = std::make_unique<SystemSpeaker>(openToneOutput(environmentValue("SPEAKER")));
  return parts;
}

} // namespace station
