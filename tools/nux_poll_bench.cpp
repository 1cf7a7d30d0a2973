// nux-poll-bench: times the guard's poll of the TNC when 1024 characters are waiting in the receive buffer,
// on a real pseudo-terminal. Prints the median and the slowest of its runs in microseconds.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/clock.h"
#include "console/console.h"
#include "devices/files.h"
#include "devices/serial_port.h"
#include "nux/guard.h"

namespace {

// The console needs a display, a keyboard and a speaker; these do nothing, so that no drawing, key
// or sound adds to the time measured.
class NoDisplay final : public station::Display {
public:
  void placeStartCursor(station::ConsoleModel&) override {}
  void show(station::ConsoleModel&) override {}
  void release() override {}
  void retake() override {}
};

class NoKeyboard final : public station::Keyboard {
public:
  std::string pollKey() override { return {}; }
  void waitForKeyOrTimeout(int) override {}
  bool inputEnded() const override { return true; }
  void discardTypeAhead() override {}
};

class NoSpeaker final : public station::Speaker {
public:
  void playTone(double, double) override {}
  void ringBell() override {}
};

// FIONREAD counts the waiting bytes without taking them, so the guard still finds them all.
int waitingAt(int fd) {
  int waiting = 0;
  ioctl(fd, FIONREAD, &waiting);
  return waiting;
}

} // namespace

int main() {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("nux-poll-bench");
    return 1;
  }
  std::string slavePath = ptsname(master);
  int watcher = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  setenv("COM1", slavePath.c_str(), 1);

  station::SystemClock clock;
  NoDisplay display;
  NoKeyboard keyboard;
  NoSpeaker speaker;
  station::Console console(display, keyboard, speaker);
  station::Channels channels;
  station::SystemSerialDevices devices;
  station::Guard guard(clock, console, channels, devices);
  guard.config().heardCommand = "MH";
  guard.openTncPort("COM1:19200,N,8,1");

  // 1024 characters of a heard list: lines of 30 characters and CR LF.
  std::string burst;
  while (burst.size() < 1024) {
    burst += "DB0XYZ-1  12/20/26 10:00:00  \r\n";
  }
  // A line is 31 bytes with its CR LF, so the loop ends at 34 lines, 1054 bytes; the cut leaves 33
  // whole lines, 1023 bytes, and one letter of the next.
  burst.resize(1024);

  std::vector<double> micros;
  char sink[4096];
  for (int run = 0; run < 200; ++run) {
    guard.state().receivedText.clear();
    if (::write(master, burst.data(), burst.size()) != static_cast<ssize_t>(burst.size())) {
      std::perror("nux-poll-bench: write");
      return 1;
    }
    // The clock starts only when the whole burst has crossed the pseudo-terminal, so the transfer
    // is not measured.
    while (waitingAt(watcher) < 1024) {
      usleep(100);
    }
    auto start = std::chrono::steady_clock::now();
    guard.pollTnc();
    auto took = std::chrono::steady_clock::now() - start;
    micros.push_back(std::chrono::duration<double, std::micro>(took).count());
    // The 33 whole lines leave 1024 - 33 = 991 characters; with another count the poll did not do
    // the work to be timed.
    if (guard.state().receivedText.size() != 1024 - 33) { // the line feeds are dropped
      std::fprintf(stderr, "nux-poll-bench: took %zu characters\n", guard.state().receivedText.size());
      return 1;
    }
    // Takes away what has come back from the slave side, so that it does not pile up over the
    // runs. The master blocks: the first read waits for a byte, and a read that does not fill the
    // sink ends the loop.
    while (::read(master, sink, sizeof sink) == sizeof sink) {
    }
  }
  // Of 200 sorted times, index 100 is the upper of the two middle ones. The target is only
  // printed; the exit status does not depend on it.
  std::sort(micros.begin(), micros.end());
  std::printf(
      "poll taking 1024 waiting characters: median %.0f us, slowest %.0f us over %zu polls (target < 1000 us)\n",
      micros[micros.size() / 2], micros.back(), micros.size());
  return 0;
}
