#pragma once
// NUX.CFG, the pass guard's settings: read by nux, and by the station's pages to say which call was heard.

#include <string>
#include <vector>

#include "devices/files.h"

namespace station {

// NUX.CFG.
struct GuardConfig {
  std::string portSpec;
  std::string initCommand;
  std::string heardCommand;
  float retryCount = 0;
  float waitSeconds = 0;
  // Every call-sign line of the file, in file order: the table grows with the file.
  std::vector<std::string> expectedCalls;
  bool operator==(const GuardConfig&) const = default;
};

// NUX.CFG, read from the current directory on channel 1 and closed when read whole. A text line without ";" is
// "Illegal function call"; on a failure the file is left open (the caller closes).
GuardConfig readGuardConfig(Channels& channels);

} // namespace station
