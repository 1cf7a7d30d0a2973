#pragma once
// The station's logs as records: LOG.NUX (the guard, local time), STATION.LOG (the loop's faults, local time),
// TRACK.LOG (the tracker, UTC), ABORT.OLD (the TNC's text of the last pass not heard) and a tracker's trace.
// Each reader is a pure function of the file's text (local times through the TZ rules); a line it cannot read
// is counted as unreadable and the others are kept.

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

// A local date and time "MM-DD-YYYY" and "HH:MM:SS" as UTC seconds; nothing when either is not one.
std::optional<Seconds> localDateTime(std::string_view date, std::string_view time);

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

// The lines of a text: LF or CR LF ends, a last line without an end counts, a 1Ah byte ends the text.
std::vector<std::string_view> textLines(std::string_view text);

} // namespace status
