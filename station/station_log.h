#pragma once
// STATION.LOG, the station's log of what went wrong outside the programs' own logs: the kit's STATION.BAT writes a
// line for a pass it had to leave, status one for a call for help that failed. One line per fault, CR LF at its
// end, the date and time of the station's clock (local time), who it concerns (the satellite, the batch file's
// name without ".BAT", possibly empty; or "status") and the reason, two blanks between them:
//
//   12-21-2026  09:05:03  SAT1  SAT1.BAT failed (exit status 1): the TNC's serial device ... is missing.
//
// The reason may hold anything; a satellite name is taken to hold no two blanks in a row.

#include <string>
#include <string_view>

#include "station/file_lines.h"

namespace station {

struct StationLogEntry {
  DateTimeFields when; // local time
  std::string satellite;
  std::string reason;
  bool operator==(const StationLogEntry&) const = default;
};

// One line without its line end; the shell scripts write the same with printf.
std::string stationLogLine(const StationLogEntry& entry);

FileReading<StationLogEntry> readStationLog(std::string_view bytes);

} // namespace station
