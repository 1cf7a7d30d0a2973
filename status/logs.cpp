/*
 * Turns the text of the station's files into plain records with times in UTC seconds. The guard,
 * station and track readers go through one shared loop, which sends each parsed entry to a
 * converter and notes the file and number of a line that would not parse. They append to a Logs
 * that the caller owns, so one Logs can pass through several readers and a second call adds to the
 * first. The abort text and the trace have their own loops.
 */
#include "status/logs.h"

#include <cmath>
#include <ctime>

#include "station/abort_marker.h"
#include "station/file_lines.h"
#include "station/guard_log.h"
#include "station/station_log.h"
#include "station/trace_file.h"
#include "station/track_log.h"

namespace status {

namespace {

// The qualified name is needed: inside this unnamed namespace a plain localSeconds would find only
// this one-argument overload, which hides the six-argument one.
Seconds localSeconds(const station::DateTimeFields& f) {
  return status::localSeconds(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

// For fields already in UTC, so no zone rule is applied. Floor drops a part of a second downwards,
// also for instants before 1970, where a plain cast would round up.
Seconds utcSeconds(const station::DateTimeFields& f) {
  return static_cast<Seconds>(std::floor(station::utcInstant(f).unixSeconds));
}

// Each entry of a reading handed to `take`, each unreadable line counted as one of `file`.
template <typename Entry, typename Take>
void eachLine(const station::FileReading<Entry>& reading, const char* file, Logs& into, Take take) {
  for (const station::LineReading<Entry>& line : reading) {
    if (const Entry* entry = std::get_if<Entry>(&line)) {
      take(*entry);
    } else {
      into.unreadable.push_back({file, std::get<station::UnreadableLine>(line).number});
    }
  }
}

} // namespace

std::string unreadableText(const Unreadable& u) {
  return "unreadable line " + std::to_string(u.line) + " of " + u.file;
}

void readGuardLog(std::string_view text, Logs& into) {
  eachLine(station::readGuardLog(text), "LOG.NUX", into, [&](const station::GuardLogEntry& e) {
    into.guard.push_back({e.label, localSeconds(e.start), localSeconds(e.end), e.retries, e.outcome});
  });
}

void readStationLog(std::string_view text, Logs& into) {
  eachLine(station::readStationLog(text), "STATION.LOG", into, [&](const station::StationLogEntry& e) {
    into.faults.push_back({localSeconds(e.when), e.satellite, e.reason});
  });
}

void readTrackLog(std::string_view text, Logs& into) {
  eachLine(station::readTrackLog(text), "TRACK.LOG", into, [&](const station::TrackLogEntry& e) {
    // A pass line leaves `time` at 0 and a note leaves `aos` and `los` at 0, so `isPass` must be
    // checked before a time is used.
    TrackRecord r;
    if (const auto* pass = std::get_if<station::TrackLogPass>(&e)) {
      r.isPass = true;
      r.satellite = pass->satellite;
      r.aos = utcSeconds(pass->aos), r.los = utcSeconds(pass->los);
      r.highest = pass->highestDeg, r.faults = pass->faults;
      // With a first fault "F" and an ending "E" the text is "(first: F); E"; with only an ending
      // it is "E", and with neither it stays empty.
      r.text = pass->firstFault.empty() ? std::string() : "(first: " + pass->firstFault + ")";
      if (!pass->ending.empty()) {
        r.text += (r.text.empty() ? "" : "; ") + pass->ending;
      }
    } else {
      const auto& note = std::get<station::TrackLogNote>(e);
      r.satellite = note.satellite;
      r.time = utcSeconds(note.when);
      r.text = note.message;
    }
    into.track.push_back(std::move(r));
  });
}

void readAbortText(std::string_view text, Logs& into) {
  const station::AbortMarker marker = station::readAbortMarker(text);
  // Without a time the text cannot be placed, so nothing of it is kept; an abort already in `into`
  // stays as it was.
  if (marker.unreadableFirstLine || !marker.written) {
    into.unreadable.push_back({"ABORT.OLD", 1});
    return;
  }
  std::string received;
  for (const std::string& line : marker.received) {
    received += (received.empty() ? "" : "\r") + line;
  }
  into.abort = AbortText{localSeconds(*marker.written), received};
}

std::vector<TraceRow> readTrace(std::string_view text, std::string_view fileName, std::vector<Unreadable>& unreadable) {
  std::vector<TraceRow> rows;
  for (const station::LineReading<station::TraceRow>& line : station::readTrace(text)) {
    if (const auto* r = std::get_if<station::TraceRow>(&line)) {
      TraceRow row;
      // Floor keeps the fraction from 0 up to 1 on both sides of 1970: 12.75 gives 12 and 0.75,
      // -0.25 gives -1 and 0.75.
      row.time = static_cast<Seconds>(std::floor(r->t.unixSeconds));
      row.fraction = r->t.unixSeconds - static_cast<double>(row.time);
      row.azimuth = r->azimuthDeg, row.elevation = r->elevationDeg, row.rangeRate = r->rangeRateKmS;
      row.downlinkHz = r->downlinkHz, row.uplinkHz = r->uplinkHz;
      row.rotatorAzimuth = r->rotatorAzimuthDeg, row.rotatorElevation = r->rotatorElevationDeg;
      rows.push_back(row);
    } else {
      unreadable.push_back({std::string(fileName), std::get<station::UnreadableLine>(line).number});
    }
  }
  return rows;
}

} // namespace status
