// slow_link MILLISECONDS PROGRAM [ARGUMENT...]: runs PROGRAM on a pseudo-terminal of its own and relays
// between it and this terminal, the way a slow link does: what the program writes goes out at once, and what
// comes from the terminal (keys, and the terminal's answers to the program's questions) reaches the program
// MILLISECONDS late. Ends with the program's exit status once the program has ended.

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

void writeAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: slow_link MILLISECONDS PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const auto delay = std::chrono::milliseconds(std::atoi(argv[1]));
  termios saved{};
  const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  winsize size{};
  ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, terminal ? &saved : nullptr, &size);
  if (child < 0) {
    std::perror("slow_link: forkpty");
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror("slow_link: exec");
    _exit(127);
  }
  if (terminal) {
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }

  std::deque<std::pair<Clock::time_point, char>> late; // bytes from the terminal, with the moment they are due
  bool inputOpen = true;
  for (;;) {
    while (!late.empty() && late.front().first <= Clock::now()) {
      writeAll(master, &late.front().second, 1);
      late.pop_front();
    }
    int timeout = -1;
    if (!late.empty()) {
      timeout =
          static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(late.front().first - Clock::now()).count());
      timeout = std::max(timeout, 0);
    }
    std::array<pollfd, 2> ready{{{master, POLLIN, 0}, {STDIN_FILENO, static_cast<short>(inputOpen ? POLLIN : 0), 0}}};
    if (::poll(ready.data(), ready.size(), timeout) < 0 && errno != EINTR) {
      break;
    }
    std::array<char, 4096> buffer{};
    if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t count = ::read(master, buffer.data(), buffer.size());
      if (count <= 0) {
        break; // the program has ended and closed its terminal
      }
      writeAll(STDOUT_FILENO, buffer.data(), static_cast<std::size_t>(count));
    }
    if ((ready[1].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
      if (count <= 0) {
        inputOpen = false;
      } else {
        const auto due = Clock::now() + delay;
        for (ssize_t i = 0; i < count; ++i) {
          late.emplace_back(due, buffer[static_cast<std::size_t>(i)]);
        }
      }
    }
  }
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
