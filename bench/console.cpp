// A countdown on a pseudo-terminal: each iteration rewrites the same 40 cells, 8 of which change once a
// second, polls a key and waits as the station's loops do. Prints the bytes per second the terminal receives
// (target: under 200) and the share of a core the loop uses (target: under 1%).

#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/terminal_display.h"
#include "console/terminal_keyboard.h"
#include "console/tones.h"

namespace {

double threadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 1;
  }

  // The terminal's side: counts what arrives and answers the display's cursor-position request.
  std::atomic<long> received{0};
  std::atomic<bool> done{false};
  std::thread terminal([&] {
    std::string seen;
    while (!done) {
      pollfd ready{master, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t count = read(master, buffer, sizeof buffer);
      if (count <= 0) {
        break;
      }
      received += count;
      seen.append(buffer, static_cast<std::size_t>(count));
      if (seen.find("\x1b[6n") != std::string::npos) {
        seen.clear();
        [[maybe_unused]] const ssize_t answered = write(master, "\x1b[24;1R", 7);
      }
      if (seen.size() > 64) {
        seen.erase(0, seen.size() - 8);
      }
    }
  });

  {
    station::TerminalKeyboard keyboard(slave);
    station::TerminalDisplay display(slave, [&keyboard](bool raw) { keyboard.setRaw(raw); });
    station::SystemSpeaker speaker(station::openSilentOutput());
    station::Console console(display, keyboard, speaker);
    station::ConsoleModel& screen = console.screen();
    screen.clearScreen();
    console.present();
    // Let the first full screen drain before the steady state is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const long bytesBefore = received;
    const double cpuBefore = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    long iterations = 0;
    while (std::chrono::steady_clock::now() < end) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
      const char digit = static_cast<char>('0' + elapsed.count() % 10);
      screen.setColours(14, 1);
      screen.moveCursor(12, 20);
      screen.printText("Next pass in " + std::string(8, digit) + "  AO-51 priority  ", false);
      console.pollKey();
      console.idle(20);
      ++iterations;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = threadCpuSeconds() - cpuBefore;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long bytes = received - bytesBefore;
    std::printf("countdown for %.1f s: %ld iterations (%.0f per second)\n", wall, iterations, iterations / wall);
    std::printf("bytes to the terminal: %.1f per second (target < 200)\n", bytes / wall);
    std::printf("processor: %.2f%% of a core (target < 1%%)\n", 100.0 * cpu / wall);
  }
  done = true;
  terminal.join();
  close(slave);
  close(master);
  return 0;
}
