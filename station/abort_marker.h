#pragma once
// ABORT.NUX, the guard's marker of a pass that was not heard (GUARD.BAT keeps it as ABORT.OLD): the time the
// guard wrote it, as the station's clock read it ("MM-DD-YYYY - HH:MM:SS", local time), CR LF, then everything the
// TNC sent during the pass with its line feeds left out (its lines end in CR), and CR LF.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "station/file_lines.h"

namespace station {

// The whole file.
std::string abortMarkerText(const ClockReading& written, std::string_view received);

struct AbortMarker {
  std::optional<DateTimeFields> written; // local time; none when the first line is not the marker's time
  std::optional<UnreadableLine> unreadableFirstLine;
  // What the TNC sent, cut into its lines at each CR (a line feed the TNC sent first is left out).
  std::vector<std::string> received;
  bool operator==(const AbortMarker&) const = default;
};

AbortMarker readAbortMarker(std::string_view bytes);

} // namespace station
