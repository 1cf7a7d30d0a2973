#include "console/terminal_signals.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

namespace station {

namespace {

// What a signal puts right before the program dies or stops.
struct SignalRestore {
  int terminalFd = -1;
  termios mode{};
  volatile sig_atomic_t rawSet = 0; // raw mode is set, so `mode` is to be put back
  volatile sig_atomic_t displayFd = -1;
  // The display reset for a program that owns the whole screen: the cursor to its last row first.
  std::array<char, 64> lastRowReset{};
  volatile sig_atomic_t lastRowResetLength = 0; // 0: the cursor stays where it is
};
SignalRestore signalRestore;

volatile sig_atomic_t continuedCount = 0;
volatile sig_atomic_t resizedCount = 0;
volatile sig_atomic_t endSignalArrived = 0; // the number of the first end signal, 0 before
bool suspendKeyStops = false;
std::string endKey; // set before its handlers are installed

// Whole-screen scrolling (the cursor kept where it is: setting the region moves it home), colours reset, cursor
// shown, and a line of its own for what the shell prints next.
constexpr std::string_view displayReset = "\x1b"
                                          "7\x1b[r\x1b"
                                          "8\x1b[0m\x1b[?25h\r\n";

void giveTerminalBack() {
  if (signalRestore.rawSet != 0) {
    tcsetattr(signalRestore.terminalFd, TCSANOW, &signalRestore.mode);
  }
  if (signalRestore.displayFd >= 0) {
    const sig_atomic_t length = signalRestore.lastRowResetLength;
    const std::string_view reset =
        length > 0 ? std::string_view(signalRestore.lastRowReset.data(), static_cast<std::size_t>(length))
                   : displayReset;
    [[maybe_unused]] const ssize_t written = ::write(signalRestore.displayFd, reset.data(), reset.size());
  }
}

constexpr std::array fatalSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
std::array<struct sigaction, fatalSignals.size()> previousActions{};

extern "C" void restoreOnFatalSignal(int signalNumber) {
  giveTerminalBack();
  // Whatever handled the signal before (the default action, a sanitizer's report) takes it from here.
  for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
    if (fatalSignals[i] == signalNumber) {
      sigaction(signalNumber, &previousActions[i], nullptr);
    }
  }
  raise(signalNumber);
}

// Interrupted reads, writes and waits go on by themselves (SA_RESTART); the waits for a key (poll) still wake,
// so the program answers at once.
void installHandler(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

bool ignored(int signalNumber) {
  struct sigaction current {};
  sigaction(signalNumber, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

void installSignalHandlers() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
    sigaction(fatalSignals[i], nullptr, &previousActions[i]);
    if (previousActions[i].sa_handler == SIG_IGN) {
      continue; // a signal the caller wants ignored (nohup) stays ignored
    }
    installHandler(fatalSignals[i], restoreOnFatalSignal);
  }
}

extern "C" void stopOnTerminalStop(int) {
  const int savedErrno = errno;
  giveTerminalBack();
  // Stopped by the default action; the handler goes on from here once the program is continued.
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  installHandler(SIGTSTP, stopOnTerminalStop);
  continuedCount = continuedCount + 1;
  errno = savedErrno;
}

extern "C" void noteContinued(int) {
  continuedCount = continuedCount + 1;
}

extern "C" void noteResized(int) {
  resizedCount = resizedCount + 1;
}

extern "C" void noteEndSignal(int signalNumber) {
  if (endSignalArrived == 0) {
    endSignalArrived = signalNumber;
  }
}

// A shell with job control runs each job in a process group of its own, apart from the session's (its own);
// a program in the session's group, or alone in a session, has nobody to continue it once stopped.
bool underJobControl() {
  return getpgrp() != getsid(0) && !ignored(SIGTSTP);
}

} // namespace

bool inTerminalForeground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

TerminalEvents terminalEvents() {
  return TerminalEvents{.continued = continuedCount, .resized = resizedCount};
}

void watchTerminalEvents() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  if (!ignored(SIGTSTP)) {
    installHandler(SIGTSTP, stopOnTerminalStop);
  }
  installHandler(SIGCONT, noteContinued);
  installHandler(SIGWINCH, noteResized);
}

void answerEndSignalsWithKey(std::string_view key) {
  installSignalHandlers();
  endKey = key;
  for (const int signalNumber : {SIGHUP, SIGTERM, SIGINT}) {
    if (!ignored(signalNumber)) {
      installHandler(signalNumber, noteEndSignal);
    }
  }
}

std::string_view endSignalKey() {
  return endSignalArrived != 0 ? std::string_view(endKey) : std::string_view();
}

std::string_view endSignalName() {
  switch (endSignalArrived) {
  case SIGHUP:
    return "HUP";
  case SIGTERM:
    return "TERM";
  case SIGINT:
    return "INT";
  default:
    return "";
  }
}

void stopOnSuspendKey() {
  suspendKeyStops = true;
}

void restoreModeOnSignal(int fd, const termios& mode) {
  signalRestore.terminalFd = fd;
  signalRestore.mode = mode;
  installSignalHandlers();
}

void noteRawMode(bool raw) {
  signalRestore.rawSet = raw ? 1 : 0;
}

bool suspendKeyStopsJob() {
  return suspendKeyStops && underJobControl();
}

void resetDisplayOnFatalSignal(int fd) {
  signalRestore.displayFd = fd;
  if (fd >= 0) {
    installSignalHandlers();
  }
}

void leaveCursorOnRowOnSignal(int row) {
  if (row <= 0) {
    signalRestore.lastRowResetLength = 0;
    return;
  }
  // Whole-screen scrolling (which homes the cursor), the cursor to the row, colours reset, cursor shown, and a
  // line of its own below that row for what the shell prints next.
  signalRestore.lastRowResetLength = 0;
  const int length = std::snprintf(signalRestore.lastRowReset.data(), signalRestore.lastRowReset.size(),
                                   "\x1b[r\x1b[%dH\x1b[0m\x1b[?25h\r\n", row);
  if (length > 0 && static_cast<std::size_t>(length) < signalRestore.lastRowReset.size()) {
    signalRestore.lastRowResetLength = length;
  }
}

} // namespace station
