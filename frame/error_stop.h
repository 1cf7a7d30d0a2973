#pragma once
// The standard error stop: the message line on the console, every channel closed, the key wait when the
// console is attended.

#include <chrono>
#include <optional>
#include <string>

#include "console/console.h"
#include "devices/files.h"
#include "runtime/failure.h"

namespace station {

// "<message> in module <name> at address SSSS:OOOO".
std::string errorStopLine(const Failure& failure, std::string_view moduleName);

// `attended`: standard input and output are both the terminal. `keyWaitLimit`: the key wait ends by itself
// after that long (an unattended station), else it waits for as long as it takes.
void errorStop(const Failure& failure, std::string_view moduleName, Console& console, Channels& channels, bool attended,
               std::optional<std::chrono::milliseconds> keyWaitLimit = std::nullopt);

} // namespace station
