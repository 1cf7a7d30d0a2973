// The readers a page of the station uses (LOG.NUX, ABORT.NUX, STATION.LOG, TRACK.LOG, the trace, the listing
// SCHEDULE.DMP, the bulletin) over any bytes: none throws, every unreadable line names a line of the input, a
// trace row read is written back to a line that reads as the same row, and a listed pass's times are real times.
#include "fuzz/fuzz_check.h"
#include "station/abort_marker.h"
#include "station/bulletin.h"
#include "station/guard_log.h"
#include "station/schedule_listing.h"
#include "station/station_log.h"
#include "station/trace_file.h"
#include "station/track_log.h"

using namespace station;

namespace {

template <typename Entry>
void requireLinesOfInput(const FileReading<Entry>& reading, std::size_t lineCount, bool inOrder = true) {
  int32_t previous = 0;
  for (const LineReading<Entry>& line : reading) {
    if (const auto* unreadable = std::get_if<UnreadableLine>(&line)) {
      fuzz::require((!inOrder || unreadable->number > previous) && unreadable->number >= 1 &&
                        static_cast<std::size_t>(unreadable->number) <= lineCount,
                    "an unreadable line names a line of the input, in order");
      fuzz::require(!unreadable->reason.empty(), "an unreadable line says why");
      previous = unreadable->number;
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = fuzz::bytesOf(data, size);
  const std::size_t lineCount = textLines(bytes).size();
  requireLinesOfInput(readGuardLog(bytes), lineCount);
  requireLinesOfInput(readStationLog(bytes), lineCount);
  requireLinesOfInput(readTrackLog(bytes), lineCount);
  const FileReading<TraceRow> trace = readTrace(bytes);
  requireLinesOfInput(trace, lineCount);
  for (const LineReading<TraceRow>& line : trace) {
    if (const auto* row = std::get_if<TraceRow>(&line)) {
      const FileReading<TraceRow> again = readTrace(traceLine(*row));
      fuzz::require(again.size() == 1 && std::holds_alternative<TraceRow>(again[0]) &&
                        traceLine(std::get<TraceRow>(again[0])) == traceLine(*row),
                    "a trace row read is written back as a row that reads the same");
    }
  }
  // Items, not lines, are counted there: a line holding commas counts as several; the listing's end counts one more.
  const std::size_t itemLimit = bytes.size() + 2;
  const ListingReading listing = readListing(bytes);
  requireLinesOfInput(listing.lines, itemLimit, false);
  for (const LineReading<ListingEntry>& line : listing.lines) {
    if (const auto* entry = std::get_if<ListingEntry>(&line)) {
      for (const DateTimeFields& t : {entry->aos, entry->los})
        fuzz::require(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour <= 24 && t.minute < 60 &&
                          t.second < 60,
                      "a listed pass's times are times");
    }
  }
  requireLinesOfInput(readBulletin(bytes), itemLimit);
  const AbortMarker marker = readAbortMarker(bytes);
  fuzz::require(marker.written.has_value() != marker.unreadableFirstLine.has_value() || bytes.empty(),
                "the marker's first line is its time or is reported");
  return 0;
}
