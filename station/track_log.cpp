/*
 * Writes the tracker's pass and note lines and reads them back. On reading, a line that opens with
 * a time stamp is a note, and any other is tried as a pass. The pass parser works from left to
 * right on one shrinking view: take removes an expected literal and word the value after it. Its
 * steps must therefore keep the order in which trackPassLine writes the parts.
 */
#include "station/track_log.h"

#include <cmath>

#include "station/value_text.h"

namespace station {

namespace {

constexpr std::size_t utcTextSize = 23;

std::optional<DateTimeFields> utcStamp(std::string_view text) {
  return text.size() == utcTextSize && text.ends_with(" UTC") ? fields::isoDateTime(text.substr(0, 19), ' ')
                                                              : std::nullopt;
}

// Takes `literal` off the front of `rest` when it is there.
bool take(std::string_view& rest, std::string_view literal) {
  if (!rest.starts_with(literal)) {
    return false;
  }
  rest.remove_prefix(literal.size());
  return true;
}

// The word at the front of `rest`, up to a blank or a semicolon, taken off.
std::string_view word(std::string_view& rest) {
  const std::string_view taken = rest.substr(0, rest.find_first_of(" ;"));
  rest.remove_prefix(taken.size());
  return taken;
}

std::variant<TrackLogEntry, std::string> passEntry(std::string_view line) {
  TrackLogPass entry;
  const std::size_t aosAt = line.find(" AOS ");
  // When " AOS " is not found, aosAt + 5 wraps round to 4. What is read from there does not
  // matter, because the test of aosAt below refuses the line before anything is stored.
  std::string_view rest = fields::piece(line, aosAt + 5);
  const std::optional<DateTimeFields> aos = utcStamp(fields::piece(rest, 0, utcTextSize));
  rest = fields::piece(rest, utcTextSize);
  const std::optional<DateTimeFields> los =
      aos && take(rest, " LOS ") ? utcStamp(fields::piece(rest, 0, utcTextSize)) : std::nullopt;
  if (aosAt == std::string_view::npos || !los) {
    return "neither a pass nor a note of the tracker";
  }
  entry.satellite = std::string(line.substr(0, aosAt));
  entry.aos = *aos;
  entry.los = *los;
  rest = fields::piece(rest, utcTextSize);
  std::optional<double> highest;
  std::optional<int32_t> positions, frequencies, faults;
  // A take that fails leaves rest as it was and the value unset, so a missing or malformed figure
  // is caught by the one test after the four steps.
  if (take(rest, " highest ")) {
    highest = fields::decimalNumber(word(rest));
  }
  if (take(rest, " positions ")) {
    positions = wholeNumber(word(rest));
  }
  if (take(rest, " frequencies ")) {
    frequencies = wholeNumber(word(rest));
  }
  if (take(rest, " faults ")) {
    faults = wholeNumber(word(rest));
  }
  if (!highest || !positions || !frequencies || !faults) {
    return "the pass's highest elevation and counts are not all there";
  }
  entry.highestDeg = *highest;
  entry.positionsSent = *positions;
  entry.frequenciesSent = *frequencies;
  entry.faults = *faults;
  if (take(rest, " (first: ")) {
    // The fault's text may hold brackets itself, so a ")" closes it only at the end of the line or
    // before "; ". In "port (COM1) lost); stopped" the first ")" is followed by " lost" and is
    // skipped; the second gives the fault "port (COM1) lost" and leaves "; stopped" as the ending.
    std::size_t close = rest.find(')');
    while (close != std::string_view::npos && close + 1 != rest.size() && !rest.substr(close + 1).starts_with("; ")) {
      close = rest.find(')', close + 1);
    }
    if (close == std::string_view::npos) {
      return "the first fault is not closed";
    }
    entry.firstFault = std::string(rest.substr(0, close));
    rest.remove_prefix(close + 1);
  }
  if (take(rest, "; ")) {
    entry.ending = std::string(rest);
  } else if (!rest.empty()) {
    return "something follows the pass's counts";
  }
  return entry;
}

std::variant<TrackLogEntry, std::string> trackLogEntry(std::string_view line) {
  const std::optional<DateTimeFields> when = utcStamp(fields::piece(line, 0, utcTextSize));
  if (!when) {
    return passEntry(line);
  }
  std::string_view rest = fields::piece(line, utcTextSize);
  if (!take(rest, " ")) {
    return "nothing follows the time of a note";
  }
  const std::size_t blank = rest.find(' ');
  TrackLogNote note{*when, std::string(rest.substr(0, blank)), std::string(fields::piece(rest, blank + 1))};
  // Without a blank, blank + 1 wraps to 0 and the message would repeat the satellite. A note that
  // ends after "SAT1" thus keeps that name and an empty message.
  if (blank == std::string_view::npos) {
    note.message.clear();
  }
  return note;
}

} // namespace

std::string utcText(orbit::Instant t) {
  // Rounding comes before the split into fields so that a carry reaches the minutes and beyond:
  // 10:00:59.6 becomes 10:01:00, not a second of 60.
  const DateTimeFields s = utcFields(orbit::Instant{std::round(t.unixSeconds)});
  return printed("%04d-%02d-%02d %02d:%02d:%02d UTC", s.year, s.month, s.day, s.hour, s.minute, s.second);
}

std::string trackPassLine(const TrackedPass& r) {
  std::string line = r.satellite + " AOS " + utcText(r.pass.aos) + " LOS " + utcText(r.pass.los) +
                     printed(" highest %.1f positions %d frequencies %d faults %d", r.pass.maxElevationDeg,
                             r.positionsSent, r.frequenciesSent, r.faults);
  if (!r.firstFault.empty())
    line += " (first: " + r.firstFault + ")";
  if (!r.ending.empty())
    line += "; " + r.ending;
  return line;
}

std::string trackNoteLine(orbit::Instant t, std::string_view satellite, std::string_view message) {
  std::string line = utcText(t);
  line += ' ';
  line += satellite;
  line += ' ';
  line += message;
  return line;
}

FileReading<TrackLogEntry> readTrackLog(std::string_view bytes) {
  return readFileLines<TrackLogEntry>(bytes, trackLogEntry);
}

} // namespace station
