/*
 * Runs a program for a test and gathers its output, error output and exit status or signal,
 * feeding it input and enforcing a deadline on the way. Arguments and environment are laid out
 * before the fork, then one poll loop serves all three pipes until both outputs close, and the
 * child is reaped last. With a fake start time the program runs under faketime, after shared
 * memory left by dead faketime runs has been cleared. Programs come from the build's directory, or
 * from a copy in a temporary directory that other users can enter.
 */
#include "process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace station::test {

std::filesystem::path programPath(std::string_view name) {
  return std::filesystem::path(STATION_BIN_DIR) / std::string(name);
}

namespace {

// An end set to -1 is closed: closeFd skips it, poll ignores it and the loop in runProcess ends on
// it. O_CLOEXEC keeps the pipe ends themselves out of the executed program.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    std::array<int, 2> fds{};
    if (pipe2(fds.data(), O_CLOEXEC) != 0) {
      throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    read = fds[0];
    write = fds[1];
  }
};

void closeFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Later changes win, as each first erases what an earlier one added: TZ=CET in the options
// replaces the default TZ=UTC. A change without a value removes the variable.
std::vector<std::string> environmentFor(const ProcessOptions& options) {
  std::vector<std::pair<std::string, std::optional<std::string>>> changes{{"TZ", std::string("UTC")}};
  if (options.freezeClock) {
    // Leaves the monotonic clock running while the date stands still, so that waits measured on it
    // still end.
    changes.emplace_back("FAKETIME_DONT_FAKE_MONOTONIC", std::string("1"));
  }
  changes.insert(changes.end(), options.environment.begin(), options.environment.end());
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto name = text.substr(0, text.find('='));
    bool changed = false;
    for (const auto& change : changes) {
      changed = changed || change.first == name;
    }
    if (!changed) {
      result.emplace_back(text);
    }
  }
  for (const auto& [name, value] : changes) {
    // The "=" keeps a change to TZ from also erasing a name such as TZDIR.
    std::erase_if(result, [&name](const std::string& entry) { return entry.starts_with(name + "="); });
    if (value) {
      result.push_back(name + "=" + *value);
    }
  }
  return result;
}

} // namespace

std::filesystem::path programPathForAnyUser(std::string_view name) {
  // One directory for the test program's whole run, open to every user, removed at its end.
  struct SharedDirectory {
    std::filesystem::path path;
    SharedDirectory() {
      std::string pattern = (std::filesystem::temp_directory_path() / "station-programs-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
      }
      path = pattern;
      // mkdtemp gives access to the owner alone.
      std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
    }
    ~SharedDirectory() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const SharedDirectory shared;
  const std::filesystem::path copy = shared.path / name;
  std::filesystem::copy_file(programPath(name), copy, std::filesystem::copy_options::overwrite_existing);
  return copy;
}

void removeStaleFaketimeFiles() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
    const std::string name = entry.path().filename().string();
    std::string pid;
    for (const std::string_view prefix : {"faketime_shm_", "sem.faketime_sem_"}) {
      if (name.starts_with(prefix)) {
        pid = name.substr(prefix.size());
      }
    }
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    // Signal 0 only asks whether the process exists. Any other error, such as EPERM for another
    // user's process, means it lives and its file stays.
    if (::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) {
      std::filesystem::remove(entry.path(), error);
    }
  }
}

ProcessResult runProcess(const std::filesystem::path& program, const ProcessOptions& options) {
  // A program that ends without reading all its input must not take the test down with it.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> arguments;
  if (options.fakeStart) {
    removeStaleFaketimeFiles();
    arguments.emplace_back("/usr/bin/faketime");
    if (options.freezeClock) {
      arguments.emplace_back("-f");
    }
    arguments.push_back(*options.fakeStart);
  }
  arguments.push_back(program.string());
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  // The pointers refer into the strings of `arguments`, which must not change from here until
  // execve.
  std::vector<char*> argv;
  for (auto& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  auto environment = environmentFor(options);
  std::vector<char*> envp;
  for (auto& entry : environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  Pipe input;
  Pipe output;
  Pipe errors;
  const pid_t child = fork();
  if (child < 0) {
    throw std::system_error(errno, std::generic_category(), "fork");
  }
  if (child == 0) {
    // Set on both sides of the fork, so the group exists whichever process runs first and
    // kill(-child) reaches the program's own children too.
    setpgid(0, 0);
    dup2(input.read, 0);
    dup2(output.write, 1);
    dup2(errors.write, 2);
    // A relative program path is looked up from this directory.
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) {
      _exit(126);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  setpgid(child, child);
  // The outputs reach their end only when every write end is closed, this process's copies
  // included.
  closeFd(input.read);
  closeFd(output.write);
  closeFd(errors.write);
  // A blocking write larger than the pipe's free room could hang here while the child waits for
  // its output to be read.
  fcntl(input.write, F_SETFL, O_NONBLOCK);

  ProcessResult result;
  std::size_t written = 0;
  if (options.input.empty()) {
    closeFd(input.write);
  }
  const auto deadline = std::chrono::steady_clock::now() + options.deadline;
  while (output.read >= 0 || errors.read >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(-child, SIGKILL);
      break;
    }
    std::array<pollfd, 3> fds{pollfd{output.read, POLLIN, 0}, pollfd{errors.read, POLLIN, 0},
                              pollfd{input.write, POLLOUT, 0}};
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) {
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts too: the read then returns 0 and closes the end.
      if (fds[i].revents == 0) {
        continue;
      }
      std::array<char, 4096> buffer{};
      const ssize_t count = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (count > 0) {
        (i == 0 ? result.output : result.errorOutput).append(buffer.data(), static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        closeFd(i == 0 ? output.read : errors.read);
      }
    }
    if (fds[2].revents != 0) {
      const ssize_t count = ::write(input.write, options.input.data() + written, options.input.size() - written);
      if (count > 0) {
        written += static_cast<std::size_t>(count);
      }
      // A child that has closed its input gives EPIPE, which ends the feeding but not the reading.
      if ((count < 0 && errno != EAGAIN && errno != EINTR) || written == options.input.size()) {
        closeFd(input.write);
      }
    }
  }
  closeFd(input.write);
  closeFd(output.read);
  closeFd(errors.read);

  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Status 126 can mean that the directory could not be entered, 127 that execve failed.
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

} // namespace station::test
