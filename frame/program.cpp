// What every program's main does: answers --help and --version, sets up the real platform, runs the program
// and ends every failure with the standard error stop. The exit status is always 0.

#include "frame/program.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include "frame/error_stop.h"

namespace station {

Platform::Platform()
    : parts_(openSystemConsole()),
      console_(std::make_unique<Console>(*parts_.display, *parts_.keyboard, *parts_.speaker)),
      commandProcessor_(std::make_unique<SystemCommandProcessor>(
          [this] {
            console_->present();
            parts_.display->release();
          },
          [this] { parts_.display->retake(); })) {}

Platform::~Platform() = default;

namespace {

// True when the program was asked for its usage or version, which has then been printed.
bool answeredQuestion(int argc, char** argv, const ProgramInfo& info) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      std::cout << info.usage;
      if (!info.usage.empty() && info.usage.back() != '\n') {
        std::cout << '\n';
      }
      return true;
    }
    if (argument == "--version") {
      std::cout << info.name << ' ' << STATION_VERSION << '\n';
      return true;
    }
  }
  return false; // every other argument is ignored
}

// The terminal an open descriptor reaches, also through /dev/tty or /dev/console; empty when it is none.
std::optional<uint64_t> terminalOf(int fd) {
  if (::isatty(fd) != 1) {
    return std::nullopt;
  }
  unsigned int device = 0;
  if (::ioctl(fd, TIOCGDEV, &device) == 0) {
    return device;
  }
  struct stat status {};
  return fstat(fd, &status) == 0 ? std::optional<uint64_t>(status.st_rdev) : std::nullopt;
}

// True when standard error shows on the terminal that standard output is, where the error stop's message goes.
bool errorsOnTheScreen() {
  const std::optional<uint64_t> screen = terminalOf(STDOUT_FILENO);
  return screen && terminalOf(STDERR_FILENO) == screen;
}

// A file the system refused is named, with the system's reason, where the operator or a log sees it: the error
// stop's fixed message ("File not found") does not say which file.
void nameRefusedFile(const Failure& failure, std::string_view program) {
  if (failure.file().empty() || failure.systemError() == 0 || errorsOnTheScreen()) {
    return;
  }
  std::cerr << program << ": " << failure.file() << ": " << std::strerror(failure.systemError()) << std::endl;
}

} // namespace

int runProgram(int argc, char** argv, const ProgramInfo& info, const std::function<void(Platform&)>& body) {
  if (answeredQuestion(argc, argv, info)) {
    std::cout.flush();
    return 0;
  }
  std::unique_ptr<Platform> platform;
  try {
    platform = std::make_unique<Platform>();
  } catch (const Failure& failure) {
    // No console to stop on: the message goes out as a plain line.
    nameRefusedFile(failure, info.name);
    std::cout << errorStopLine(failure, info.moduleName) << std::endl;
    return 0;
  }
  const bool attended = ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
  auto stop = [&](const Failure& failure) {
    nameRefusedFile(failure, info.name);
    errorStop(failure, info.moduleName, platform->console(), platform->channels(), attended, unattendedKeyWait());
  };
  try {
    try {
      body(*platform);
      platform->channels().closeAllFiles(); // a normal end closes every channel too
    } catch (const std::bad_alloc&) {
      fail(message::outOfMemory);
    }
  } catch (const Failure& failure) {
    stop(failure);
  }
  platform->console().present();
  return 0;
}

} // namespace station
