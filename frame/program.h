#pragma once
// What every program's main does: answer --help and --version, set up the real platform, run the program,
// and end every failure with the standard error stop. Exit status is 0 for every ending.

#include <functional>
#include <memory>
#include <string_view>

#include "common/clock.h"
#include "console/system_console.h"
#include "devices/files.h"
#include "runtime/command_processor.h"
#include "runtime/failure.h"

namespace station {

struct ProgramInfo {
  std::string_view name;       // "zav"
  std::string_view moduleName; // eight characters, shown by the error stop
  std::string_view usage;      // the --help text: what the program reads and writes
};

// The real parts a program works with. Unit tests build their own from fakes.
class Platform {
public:
  Platform();
  ~Platform();
  Clock& clock() { return clock_; }
  Console& console() { return *console_; }
  Channels& channels() { return channels_; }
  CommandProcessor& commandProcessor() { return *commandProcessor_; }

private:
  SystemClock clock_;
  SystemConsole parts_;
  std::unique_ptr<Console> console_;
  Channels channels_;
  std::unique_ptr<CommandProcessor> commandProcessor_;
};

int runProgram(int argc, char** argv, const ProgramInfo& info, const std::function<void(Platform&)>& body);

} // namespace station
