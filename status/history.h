#pragma once
// What became of each pass: the passes of the listings joined with the station's logs by satellite and time,
// and zav's own rule for the passes it gave way to. Pure functions of their arguments.

#include <cstdint>
#include <string>
#include <vector>

#include "station/pass_file.h"
#include "status/logs.h"
#include "status/model.h"

namespace status {

// For entries 1 to count of a pass table (in AOS order), why zav's walk through the table would not take the
// pass ("" when it would): zav running all along, taking each pass it chooses and going on after its AOS.
std::vector<std::string> passedOverReasons(const station::PassTable& table, int32_t count);

// How the logs name a pass's satellite: the guard's label is cut to 7 characters; the loop names the batch file.
bool guardLabelMatches(std::string_view label, std::string_view satellite);

// The history of every pass whose AOS has gone by `now`, newest first: the passes known (in any order), and
// passes the logs alone tell of (the listing that held them is gone). A pass still up at `now` with no record
// yet is left out (it is in progress). `launchLead` is how long before AOS zav hands over. `expectedCalls` are
// NUX.CFG's call lines (none when it is not known): the guard hears a pass when one of them is in the TNC's
// answer, so a heard pass names that call, or the calls one of which it was.
std::vector<HistoryEntry> joinHistory(const std::vector<Pass>& passes, const Logs& logs, Seconds now,
                                      Seconds launchLead, const std::vector<std::string>& expectedCalls);

} // namespace status
