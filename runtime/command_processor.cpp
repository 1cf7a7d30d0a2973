// Runs the command processor and waits for it, as the station's programs hand over to batch files.

#include "runtime/command_processor.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "runtime/environment.h"
#include "runtime/failure.h"

extern char** environ;

namespace station {

namespace {

constexpr std::size_t longestCommand = 124;
constexpr std::string_view defaultProcessor = "/bin/sh";

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

// DOS processors take "/C", every other "-c".
std::string commandFlag(std::string_view processor) {
  const auto slash = processor.find_last_of("/\\");
  const auto name = slash == std::string_view::npos ? processor : processor.substr(slash + 1);
  return equalIgnoringCase(name, "COMMAND.COM") || equalIgnoringCase(name, "CMD.EXE") ? "/C" : "-c";
}

// Batch files are looked for in the current directory first: a first word without "/" that names a file here
// runs as "./word", and one that is not executable is read by /bin/sh as a script.
std::string fromCurrentDirectory(std::string_view command) {
  const auto start = command.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    return std::string(command);
  }
  const auto end = std::min(command.find_first_of(" \t", start), command.size());
  const std::string word(command.substr(start, end - start));
  struct stat info {};
  if (word.find('/') != std::string::npos || ::stat(word.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::string(command);
  }
  const std::string runner = ::access(word.c_str(), X_OK) == 0 ? "./" : "/bin/sh ./";
  return std::string(command.substr(0, start)) + runner + word + std::string(command.substr(end));
}

// SIGINT and SIGQUIT are ignored while the processor runs, as system() does, and restored after it.
class IgnoredInterrupts {
public:
  IgnoredInterrupts() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInterrupt_);
    sigaction(SIGQUIT, &ignore, &oldQuit_);
  }
  ~IgnoredInterrupts() {
    sigaction(SIGINT, &oldInterrupt_, nullptr);
    sigaction(SIGQUIT, &oldQuit_, nullptr);
  }
  IgnoredInterrupts(const IgnoredInterrupts&) = delete;
  IgnoredInterrupts& operator=(const IgnoredInterrupts&) = delete;

private:
  struct sigaction oldInterrupt_ {};
  struct sigaction oldQuit_ {};
};

// Calls `after` on every way out.
class Finally {
public:
  explicit Finally(const std::function<void()>& after) : after_(after) {}
  ~Finally() {
    if (after_) {
      after_();
    }
  }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

private:
  const std::function<void()>& after_;
};

// An interactive processor works on the terminal: when the keys come from one but standard output or standard
// error go elsewhere (zav > zav.log), what the processor prints goes to that terminal too. The terminal is the
// one standard input already holds, written through it when it is open for writing; only otherwise is it opened
// again by its name, which another user's terminal (after su) refuses: the processor then runs all the same,
// printing where the program prints.
class TerminalAttachment {
public:
  explicit TerminalAttachment(posix_spawn_file_actions_t& actions) {
    if (::isatty(STDIN_FILENO) != 1 || (::isatty(STDOUT_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1)) {
      return;
    }
    int terminal = STDIN_FILENO;
    if ((::fcntl(STDIN_FILENO, F_GETFL) & O_ACCMODE) == O_RDONLY) {
      const char* name = ::ttyname(STDIN_FILENO);
      opened_ = name == nullptr ? -1 : ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (opened_ < 0) {
        return;
      }
      terminal = opened_;
    }
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      if (::isatty(fd) != 1) {
        posix_spawn_file_actions_adddup2(&actions, terminal, fd);
      }
    }
  }
  ~TerminalAttachment() {
    if (opened_ >= 0) {
      ::close(opened_);
    }
  }
  TerminalAttachment(const TerminalAttachment&) = delete;
  TerminalAttachment& operator=(const TerminalAttachment&) = delete;

private:
  int opened_ = -1;
};

// Starts the processor and waits for its end; the error of a start that failed, 0 otherwise.
int spawnAndWait(std::vector<std::string> arguments, bool interactive) {
  std::vector<char*> argv;
  for (auto& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t noMask;
  sigemptyset(&noMask);
  posix_spawnattr_setsigmask(&attributes, &noMask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::optional<TerminalAttachment> attachment;
  if (interactive) {
    attachment.emplace(actions);
  }

  pid_t child = 0;
  const int error = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    return error;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return 0; // what the processor made of the command is its own affair
}

} // namespace

SystemCommandProcessor::SystemCommandProcessor(std::function<void()> handOver, std::function<void()> takeBack)
    : handOver_(std::move(handOver)), takeBack_(std::move(takeBack)) {}

void SystemCommandProcessor::runCommandProcessor(std::string_view command) {
  if (command.size() > longestCommand) {
    fail(message::illegalFunctionCall);
  }
  const std::string named = environmentValue("COMSPEC");
  const std::string processor = named.empty() ? std::string(defaultProcessor) : named;
  std::vector<std::string> arguments{processor};
  if (!command.empty()) {
    arguments.push_back(commandFlag(processor));
    arguments.push_back(named.empty() ? fromCurrentDirectory(command) : std::string(command));
  }

  int error = 0;
  {
    if (handOver_) {
      handOver_();
    }
    Finally takeBack(takeBack_);
    IgnoredInterrupts ignored;
    error = spawnAndWait(std::move(arguments), command.empty());
  }
  if (error == ENOMEM || error == EAGAIN) {
    fail(message::outOfMemory);
  }
  if (error != 0) {
    fail(message::illegalFunctionCall);
  }
}

} // namespace station
