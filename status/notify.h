#pragma once
// Calls for help: the events of a run (a pass heard, not heard, a fault, a missed pass, the loop stopped, out
// of passes, old elements, the listing ending, an update that failed), each handed once to the operator's
// notify command. The events already handed over are kept in a state file under the output directory.

#include <filesystem>
#include <string>
#include <vector>

#include "status/pages.h"

namespace status {

struct Event {
  std::string
      kind; // heard, not-heard, fault, missed, stopped, out-of-passes, elements-old, listing-ends, update-failed
  std::string satellite;
  Seconds aos = 0; // 0: none
  Seconds time = 0;
  std::string text; // one readable line
  std::string key;  // the same event gives the same key in every run
};

// The events the overview holds; events older than a day are left out, so a first run does not call for help
// about a year of history.
std::vector<Event> eventsOf(const Overview& overview);

// The line the command gets on standard input.
std::string eventLine(const Event& event);

// Runs `command` (by /bin/sh -c) once for each event not yet in `stateFile`, with STATION_EVENT,
// STATION_SATELLITE, STATION_AOS and STATION_TEXT set and the line on standard input; a command that fails or
// is still running after `limitSeconds` (then ended) is reported by a line appended to STATION.LOG. Two runs at
// once take turns (a lock beside the state file).
void notifyEvents(const std::string& command, const std::vector<Event>& events, const std::filesystem::path& stateFile,
                  Seconds now, int limitSeconds = 30);

} // namespace status
