#pragma once
// TRACK.LOG, the tracker's log in the station directory: LF at the end of each line, every time in UTC
// ("YYYY-MM-DD HH:MM:SS UTC", to the nearest second). Two kinds of line:
//   a pass:  "SAT1 AOS <time> LOS <time> highest 45.3 positions 120 frequencies 240 faults 2"
//            then " (first: <the first fault>)" when there was one and "; <why it ended>" when it ended early;
//   a note:  "<time> SAT1 <message>" (a fault, a refusal, the watchdog's last word).

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "orbit/passes.h"
#include "station/file_lines.h"

namespace station {

// "2026-12-21 10:01:00 UTC", to the nearest second.
std::string utcText(orbit::Instant t);

// What a pass line says.
struct TrackedPass {
  std::string satellite;
  orbit::Pass pass;
  int positionsSent = 0;
  int frequenciesSent = 0;
  int faults = 0;
  std::string firstFault; // the first fault's message, when there was one
  std::string ending;     // why it ended before LOS, when it did
};
// One line of each kind, without its line end.
std::string trackPassLine(const TrackedPass& record);
std::string trackNoteLine(orbit::Instant t, std::string_view satellite, std::string_view message);

struct TrackLogPass {
  std::string satellite;
  DateTimeFields aos, los; // UTC
  double highestDeg = 0.0;
  int32_t positionsSent = 0, frequenciesSent = 0, faults = 0;
  std::string firstFault, ending; // empty when the line has none
  bool operator==(const TrackLogPass&) const = default;
};
struct TrackLogNote {
  DateTimeFields when; // UTC
  std::string satellite;
  std::string message;
  bool operator==(const TrackLogNote&) const = default;
};
using TrackLogEntry = std::variant<TrackLogPass, TrackLogNote>;

// A first fault holding ")" followed by "; " cannot be told from an ending; it is read as the shortest that fits.
FileReading<TrackLogEntry> readTrackLog(std::string_view bytes);

} // namespace station
