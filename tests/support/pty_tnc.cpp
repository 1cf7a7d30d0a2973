/*
 * Plays the device side of a serial line over pseudo-terminals. PtyTnc keeps its master
 * non-blocking and gathers what arrives in one buffer that only grows; waitFor counts matches in
 * that whole buffer, so a later wait for the same bytes needs a higher count. TncSimulator instead
 * spawns a child process and takes the slave path from the first line of its output.
 */
#include "support/pty_tnc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/process.h"

extern char** environ;

namespace station::test {

PtyTnc::PtyTnc() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  slavePath_ = ptsname(master_);
  slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    throw std::runtime_error("pseudo-terminal slave cannot be opened");
  }
  termios mode{};
  tcgetattr(slave_, &mode);
  // Raw mode turns off echo and newline translation. With echo on, the bytes a test sends would
  // come back on the master as if the program had written them.
  cfmakeraw(&mode);
  tcsetattr(slave_, TCSANOW, &mode);
  // Without this, readAvailable would hang in its last read once the input had run dry.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyTnc::~PtyTnc() {
  ::close(slave_);
  ::close(master_);
}

int countOf(std::string_view text, std::string_view wanted) {
  int count = 0;
  // The search goes on behind each match, so overlaps count once: "aaa" holds "aa" one time.
  for (std::size_t at = text.find(wanted); at != std::string_view::npos; at = text.find(wanted, at + wanted.size())) {
    ++count;
  }
  return count;
}

bool PtyTnc::waitFor(std::string_view wanted, int count, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (countOf(received_, wanted) < count) {
    // The cast drops fractions, so less than a millisecond left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd in{master_, POLLIN, 0};
    ::poll(&in, 1, static_cast<int>(left.count()));
    char buffer[4096];
    ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got > 0) {
      received_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  return true;
}

void PtyTnc::readAvailable() {
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(master_, buffer, sizeof buffer)) > 0) {
    received_.append(buffer, static_cast<std::size_t>(got));
  }
}

void PtyTnc::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::write(master_, bytes.data(), bytes.size());
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno != EAGAIN && errno != EINTR) {
      throw std::runtime_error("pseudo-terminal write failed");
    } else {
      // The terminal took nothing, for instance because its buffer is full; wait up to 20 ms for
      // room, then try the rest again.
      pollfd out{master_, POLLOUT, 0};
      ::poll(&out, 1, 20);
    }
  }
}

TncSimulator::TncSimulator(const std::vector<std::string>& options) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    return;
  }
  std::string program = programPath("tnc-sim").string();
  std::vector<char*> arguments{program.data()};
  // posix_spawn wants pointers to mutable characters. `arguments` points into these copies, so
  // they must stay unchanged until the spawn.
  std::vector<std::string> copies = options;
  for (std::string& option : copies) {
    arguments.push_back(option.data());
  }
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  pid_t pid = -1;
  int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  // Stored before the check so that the destructor closes it after a failed spawn too. The write
  // end is closed by now, so a child that ends without a newline gives end of file below.
  output_ = pipeEnds[0];
  if (started != 0) {
    return;
  }
  pid_ = pid;
  // The first line is the slave's path.
  char c = 0;
  while (::read(output_, &c, 1) == 1 && c != '\n') {
    slavePath_ += c;
  }
}

TncSimulator::~TncSimulator() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Collects the ended child so that no zombie stays behind.
    waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) {
    ::close(output_);
  }
}

} // namespace station::test
