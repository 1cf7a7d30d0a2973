/*
 * Builds the marker's text and takes it apart again. A wrong first line does not stop the reading:
 * it is recorded in the result and the received text is still cut into lines.
 */
#include "station/abort_marker.h"

namespace station {

std::string abortMarkerText(const ClockReading& written, std::string_view received) {
  std::string text = dateText(written) + " - " + timeText(written) + "\r\n";
  text += received;
  text += "\r\n";
  return text;
}

AbortMarker readAbortMarker(std::string_view bytes) {
  AbortMarker marker;
  if (bytes.empty()) {
    return marker;
  }
  const std::size_t firstEnd = bytes.find('\n');
  std::string_view first = bytes.substr(0, firstEnd);
  if (first.ends_with('\r')) {
    first.remove_suffix(1);
  }
  const std::optional<DateTimeFields> date = fields::clockDate(fields::piece(first, 0, 10));
  // The date fills positions 0 to 9, " - " 10 to 12 and the time 13 to 20, so anything but 21
  // characters is refused.
  marker.written = date && fields::piece(first, 10, 3) == " - " && first.size() == 21
                       ? fields::clockTime(fields::piece(first, 13), *date)
                       : std::nullopt;
  if (!marker.written) {
    marker.unreadableFirstLine = UnreadableLine{1, std::string(first), "no date and time of the marker"};
  }
  std::string_view received = firstEnd == std::string_view::npos ? std::string_view{} : bytes.substr(firstEnd + 1);
  // Only the one CR LF that abortMarkerText appends is dropped; left in place, its CR would turn
  // "A\r" into "A" and an extra empty line.
  if (received.ends_with("\r\n")) {
    received.remove_suffix(2);
  }
  std::string line;
  for (const char c : received) {
    if (c == '\r') {
      marker.received.push_back(std::move(line));
      line.clear();
    } else if (c != '\n') {
      line += c;
    }
  }
  // Text after the last CR is kept as a line too.
  if (!line.empty()) {
    marker.received.push_back(std::move(line));
  }
  return marker;
}

} // namespace station
