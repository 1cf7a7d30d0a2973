// The standard error stop: how every failure ends a program.

#include "frame/error_stop.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace station {

namespace {

// The place of a failure as a segment and an offset: the segment from the name of the source file (without
// its directories, so every build shows the same), the offset from the line.
std::string addressOf(const std::source_location& where) {
  std::string_view file = where.file_name();
  if (const auto slash = file.find_last_of('/'); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  uint32_t hash = 2166136261u; // FNV-1a
  for (const char c : file) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  const unsigned segment = (hash ^ (hash >> 16)) & 0xFFFFu;
  const unsigned offset = where.line() & 0xFFFFu;
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%04X:%04X", segment, offset);
  return text.data();
}

void pauseBriefly() {
  timespec pause{.tv_sec = 0, .tv_nsec = 300'000'000};
  nanosleep(&pause, nullptr);
}

} // namespace

std::string errorStopLine(const Failure& failure, std::string_view moduleName) {
  std::string line(failure.message());
  line += " in module ";
  line += moduleName;
  line += " at address ";
  line += addressOf(failure.where());
  return line;
}

void errorStop(const Failure& failure, std::string_view moduleName, Console& console, Channels& channels, bool attended,
               std::optional<std::chrono::milliseconds> keyWaitLimit) {
  ConsoleModel& screen = console.screen();
  screen.printText("", true); // the message starts a row of its own
  screen.printText(errorStopLine(failure, moduleName), true);
  console.note(errorStopLine(failure, moduleName));
  try {
    channels.closeAllFiles();
  } catch (const Failure&) {
    // The program is already stopping; a channel that cannot be closed cleanly has been closed anyway.
  }
  console.present();
  if (!attended) {
    return;
  }
  screen.printText("", true);
  screen.printText("Hit any key to return to system", false);
  console.present();
  pauseBriefly();
  console.keyboard().discardTypeAhead();
  console.waitForAnyKey(keyWaitLimit);
  screen.printText("", true);
  console.present();
}

} // namespace station
