#pragma once
// The terminal's signals: job control, window changes and the end signals, and what a fatal signal puts right
// (the terminal's mode, the display) before the program dies. Shared by the terminal display and keyboard.

#include <termios.h>

#include <string_view>

namespace station {

// True when the program may use the terminal at `fd` as its own: it is in the terminal's foreground process
// group (or `fd` is no terminal). A program in the background changes no terminal mode, asks nothing and
// reads nothing there, which would stop it.
bool inTerminalForeground(int fd);

// Job control and window changes, noted by signal handlers and taken by the display and the keyboard. Each
// count goes up by one at every event; a reader compares it with the count it saw last.
struct TerminalEvents {
  int continued = 0; // the program was stopped and has been continued: modes set again, screen repainted
  int resized = 0;   // the window changed size: screen cleared and repainted
};
TerminalEvents terminalEvents();
// Starts noting the events above; SIGTSTP first gives the terminal back (normal mode, display reset) and then
// stops the program. Installed by the terminal keyboard and the terminal display.
void watchTerminalEvents();

// From now on SIGHUP, SIGTERM and SIGINT do not end the program: every key poll returns `key` instead (zav:
// Ctrl-C, so a lost terminal or a stop request ends as the abort key ends).
void answerEndSignalsWithKey(std::string_view key);
// The key that the end signals stand for, once one of them has arrived; empty before.
std::string_view endSignalKey();
// The name of the end signal that arrived first ("HUP", "TERM", "INT"); empty before.
std::string_view endSignalName();

// From now on the terminal's suspend key (Ctrl-Z), which raw mode delivers as a byte, stops the program's job as
// it would in the terminal's normal mode, where a shell with job control can continue it (zav: SIGTSTP gives the
// terminal back, SIGCONT takes it again and repaints). Without job control the byte is an ordinary key.
void stopOnSuspendKey();

// A fatal signal also resets the display on the terminal at `fd` (scrolling, colours, cursor); -1: no longer.
void resetDisplayOnFatalSignal(int fd);
// From now on a stop or a fatal signal leaves the terminal's cursor on a line of its own below `row` (a program
// that owns the whole screen: its last row), so the shell does not print into the screen; 0: where it is.
void leaveCursorOnRowOnSignal(int row);

// A fatal signal or a stop puts `mode` back on the terminal at `fd` while raw mode is set (see noteRawMode).
void restoreModeOnSignal(int fd, const termios& mode);
// Whether the terminal stands in raw mode now, so that a signal knows to put the saved mode back.
void noteRawMode(bool raw);
// True when the suspend key is to stop the program's job now (see stopOnSuspendKey): asked for, and a shell
// with job control is there to continue it.
bool suspendKeyStopsJob();

} // namespace station
