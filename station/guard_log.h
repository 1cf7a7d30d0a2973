#pragma once
// LOG.NUX, the guard's running log: nux appends one line per pass, CR LF at its end.
//
//   SAT1    12-21-2026  09:05:03 - 09:17:41 : Retries =  3 : Status = Pass OK
//
// The label (the NUX variable, filled out or cut to 7 characters) and a blank, the start as the station's clock
// read it ("MM-DD-YYYY  HH:MM:SS"), " - ", the end's time, the polls made ("###"), and the outcome: "Pass OK",
// "No MHeard", "Zapped" or "Aborted". Both times are the station's local time.

#include <string>
#include <string_view>

#include "station/file_lines.h"

namespace station {

// One line without its line end. `startStamp` is "MM-DD-YYYY  HH:MM:SS" and `endTime` "HH:MM:SS", as the clock
// texts give them.
std::string guardLogLine(std::string_view label, std::string_view startStamp, std::string_view endTime, float retries,
                         std::string_view outcome);

struct GuardLogEntry {
  std::string label;    // trailing blanks dropped
  DateTimeFields start; // local time
  // Local time. The line holds only the end's time: its date is the start's, or the day after when the time
  // reads earlier than the start's (the pass ran past midnight).
  DateTimeFields end;
  int32_t retries = 0;
  std::string outcome;
  bool operator==(const GuardLogEntry&) const = default;
};

FileReading<GuardLogEntry> readGuardLog(std::string_view bytes);

} // namespace station
