#pragma once
// The station's logs as the pages need them, read through the station library's module of each file: LOG.NUX
// (the guard, local time), STATION.LOG (the loop's faults, local time), TRACK.LOG (the tracker, UTC), ABORT.OLD
// (the TNC's text of the last pass not heard) and a tracker's trace; times as UTC seconds (local times through
// the TZ rules). A line a module cannot read is counted as unreadable and the others are kept.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "status/model.h"

namespace status {

// A line of a file that could not be read: "unreadable line N of FILE".
struct Unreadable {
  std::string file;
  int line = 0;
};
std::string unreadableText(const Unreadable& u);

// One run of the guard.
struct GuardRecord {
  std::string label; // the satellite, cut to 7 characters
  Seconds start = 0;
  Seconds end = 0;
  int retries = 0;
  std::string outcome; // "Pass OK", "Zapped", "No MHeard", "Aborted"
};

// A fault of one pass, written by the loop (or a failed call of the notify command).
struct FaultRecord {
  Seconds time = 0;
  std::string satellite;
  std::string reason;
};

// One pass the tracker followed, or one of its fault lines (a `note`).
struct TrackRecord {
  std::string satellite;
  Seconds aos = 0, los = 0;
  double highest = 0;
  int faults = 0;
  std::string text; // the fault's message, or "(first: ...)" and the ending of a pass line
  bool isPass = false;
  Seconds time = 0; // of a note
};

// ABORT.OLD: when the guard gave up, and all the TNC sent.
struct AbortText {
  Seconds time = 0;
  std::string received;
};

struct Logs {
  std::vector<GuardRecord> guard;
  std::vector<FaultRecord> faults;
  std::vector<TrackRecord> track;
  std::optional<AbortText> abort;
  std::vector<Unreadable> unreadable;
};

void readGuardLog(std::string_view text, Logs& into);
void readStationLog(std::string_view text, Logs& into);
void readTrackLog(std::string_view text, Logs& into);
void readAbortText(std::string_view text, Logs& into);

// One row of a trace.
struct TraceRow {
  Seconds time = 0;
  double fraction = 0; // of the second
  double azimuth = 0, elevation = 0, rangeRate = 0;
  std::optional<double> downlinkHz, uplinkHz;
  double rotatorAzimuth = 0, rotatorElevation = 0;
};
std::vector<TraceRow> readTrace(std::string_view text, std::string_view fileName, std::vector<Unreadable>& unreadable);

} // namespace status
