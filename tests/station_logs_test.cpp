// The station's logs: what each program writes reads back as the same fields, and a damaged line is reported
// with its number and reason while the lines around it are read.

#include <gtest/gtest.h>

#include <string>

#include "station/abort_marker.h"
#include "station/guard_log.h"
#include "station/station_log.h"
#include "station/trace_file.h"
#include "station/track_log.h"

namespace station {
namespace {

// The fields are taken as given and not carried over, so a time such as 24:00:00 can be stated as
// a log holds it.
DateTimeFields at(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                  int32_t millisecond = 0) {
  return DateTimeFields{year, month, day, hour, minute, second, millisecond};
}

// Gives the entry of a line that should have been read. An unreadable line fails the test with its
// number and reason, which says more than the exception std::get would throw.
template <typename Entry> const Entry& entryOf(const LineReading<Entry>& line) {
  if (const auto* unreadable = std::get_if<UnreadableLine>(&line)) {
    ADD_FAILURE() << "line " << unreadable->number << " unreadable: " << unreadable->reason;
    // Static, because a reference is returned and has to outlive the call; the test then goes on
    // with an empty entry.
    static const Entry none{};
    return none;
  }
  return std::get<Entry>(line);
}

// The counterpart for lines that should be unreadable. It returns a copy, so an empty
// UnreadableLine can stand in after a failed expectation.
template <typename Entry> UnreadableLine unreadableOf(const LineReading<Entry>& line) {
  EXPECT_TRUE(std::holds_alternative<UnreadableLine>(line));
  return std::holds_alternative<UnreadableLine>(line) ? std::get<UnreadableLine>(line) : UnreadableLine{};
}

TEST(GuardLog, LinesReadBackAsWritten) {
  // The label fills eight columns with its blanks, which puts the start in columns 9 to 28 and the
  // end in 32 to 39, the columns named in the reasons for damaged lines.
  const std::string line = guardLogLine("SAT1", "12-21-2026  09:05:03", "09:17:41", 3, "Pass OK");
  EXPECT_EQ(line, "SAT1    12-21-2026  09:05:03 - 09:17:41 : Retries =  3 : Status = Pass OK");
  // A label longer than its field is cut; a count wider than its field is marked; the end past midnight falls on
  // the next day (here the last day of a year).
  const std::string log = line + "\r\n" +
                          guardLogLine("LONGLABEL", "12-31-2026  23:59:00", "00:01:02", 1234, "No MHeard") + "\r\n" +
                          guardLogLine("", "02-28-2027  10:00:00", "24:00:00", 0, "Zapped") + "\r\n";
  const FileReading<GuardLogEntry> reading = readGuardLog(log);
  ASSERT_EQ(reading.size(), 3u);
  EXPECT_EQ(entryOf(reading[0]),
            (GuardLogEntry{"SAT1", at(2026, 12, 21, 9, 5, 3), at(2026, 12, 21, 9, 17, 41), 3, "Pass OK"}));
  // The end is logged without a date. 00:01:02 is earlier than the start at 23:59:00, so it is put
  // on the next day, 1 January 2027. The label keeps seven characters, and the count reads back
  // whole in spite of its mark.
  EXPECT_EQ(entryOf(reading[1]),
            (GuardLogEntry{"LONGLAB", at(2026, 12, 31, 23, 59, 0), at(2027, 1, 1, 0, 1, 2), 1234, "No MHeard"}));
  // 24:00:00 is later than 10:00:00, so the date stays and the hour is kept as 24.
  EXPECT_EQ(entryOf(reading[2]),
            (GuardLogEntry{"", at(2027, 2, 28, 10, 0, 0), at(2027, 2, 28, 24, 0, 0), 0, "Zapped"}));
}

TEST(GuardLog, DamagedLinesAreReportedAndTheRestRead) {
  const std::string good = "SAT1    12-21-2026  09:05:03 - 09:17:41 : Retries =  3 : Status = Pass OK";
  const struct {
    std::string line, reason;
  } cases[] = {
      {"SAT1    12-21-2026  09:05", "not a line of the guard's log"},
      {"SAT1    13-21-2026  09:05:03 - 09:17:41 : Retries =  3 : Status = Pass OK",
       "no start date and time in columns 9 to 28"},
      {"SAT1    12-21-2026  09:05:03 - 09:77:41 : Retries =  3 : Status = Pass OK", "no end time in columns 32 to 39"},
      {"SAT1    12-21-2026  09:05:03 - 09:17:41 : Retries =  x : Status = Pass OK", "the retries are no whole number"},
      {"SAT1    12-21-2026  09:05:03 - 09:17:41 : Retries =  3 ; Status = Pass OK",
       "no retries and status after the times"},
  };
  for (const auto& c : cases) {
    // A cut last line (a log being written) is one of them; an empty line is no line.
    const FileReading<GuardLogEntry> reading = readGuardLog(good + "\r\n\r\n" + c.line + "\r\n" + good);
    ASSERT_EQ(reading.size(), 3u) << c.line;
    EXPECT_EQ(unreadableOf(reading[1]), (UnreadableLine{3, c.line, c.reason}));
    EXPECT_EQ(entryOf(reading[2]).outcome, "Pass OK");
  }
}

TEST(AbortMarker, TheTncTextReadsBackLineByLine) {
  // The last field, 60, carries the second from 41 to 42 in the marker.
  const ClockReading written{2026, 12, 21, 9, 17, 41, 60};
  const std::string text = abortMarkerText(written, "\ncmd:MHEARD\rDL1ABC  12:00\r");
  EXPECT_EQ(text, "12-21-2026 - 09:17:42\r\n\ncmd:MHEARD\rDL1ABC  12:00\r\r\n");
  // CR and LF both end a line of the TNC's text and empty lines are dropped, so the leading LF and
  // the CRs at the end add nothing.
  EXPECT_EQ(readAbortMarker(text), (AbortMarker{at(2026, 12, 21, 9, 17, 42), {}, {"cmd:MHEARD", "DL1ABC  12:00"}}));
  // A TNC that said nothing; a marker whose first line is damaged still shows what the TNC said.
  EXPECT_EQ(readAbortMarker(abortMarkerText(written, "")), (AbortMarker{at(2026, 12, 21, 9, 17, 42), {}, {}}));
  EXPECT_EQ(readAbortMarker("12-21-2026 09:17:42\r\ncmd:\r\r\n"),
            (AbortMarker{{}, UnreadableLine{1, "12-21-2026 09:17:42", "no date and time of the marker"}, {"cmd:"}}));
  // An empty marker gives neither a time nor an unreadable line, unlike a first line that is
  // damaged.
  EXPECT_EQ(readAbortMarker(""), AbortMarker{});
}

TEST(StationLog, LinesOfTheStationLoop) {
  // As the loop's printf writes them; a pass whose batch file name was empty has no satellite.
  const std::string log = "12-21-2026  09:05:03  SAT1  SAT1.BAT failed (exit status 1): the TNC's  device\r\n"
                          "12-21-2026  10:00:00    TRACK.BAT calls \"\", which is not a plain batch file name.\r\n"
                          "12-21-2026 10:00:00  SAT2  cut\r\n"
                          "12-21-2026  10:00:00  SAT2\r\n";
  const FileReading<StationLogEntry> reading = readStationLog(log);
  ASSERT_EQ(reading.size(), 4u);
  // Two blanks part the fields, but only up to the satellite: the two blanks before "device"
  // belong to the reason and must survive.
  const StationLogEntry failed{at(2026, 12, 21, 9, 5, 3), "SAT1", "SAT1.BAT failed (exit status 1): the TNC's  device"};
  EXPECT_EQ(entryOf(reading[0]), failed);
  // status writes its lines the way the loop does.
  EXPECT_EQ(stationLogLine(failed) + "\r\n", log.substr(0, log.find('\n') + 1));
  // Four blanks after the time are two separators with an empty satellite between them.
  EXPECT_EQ(entryOf(reading[1]), (StationLogEntry{at(2026, 12, 21, 10, 0, 0), "",
                                                  "TRACK.BAT calls \"\", which is not a plain batch file name."}));
  // One blank between date and time instead of two is enough to make the line unreadable.
  EXPECT_EQ(unreadableOf(reading[2]).reason, "no date and time at the start of the line");
  EXPECT_EQ(unreadableOf(reading[3]).reason, "no reason after the satellite");
}

TEST(TrackLog, PassesAndNotesReadBackAsWritten) {
  orbit::Pass pass;
  pass.aos = utcInstant(at(2026, 12, 21, 10, 1, 0)) + 0.4; // to the nearest second
  pass.los = utcInstant(at(2026, 12, 21, 10, 13, 59)) + 0.6;
  // Written with one decimal, so the entries read back hold 45.3 and not 45.26.
  pass.maxElevationDeg = 45.26;
  const TrackedPass plain{"AO-91", pass, 120, 240, 0, "", ""};
  EXPECT_EQ(trackPassLine(plain), "AO-91 AOS 2026-12-21 10:01:00 UTC LOS 2026-12-21 10:14:00 UTC highest 45.3 "
                                  "positions 120 frequencies 240 faults 0");
  // The fault ends in a bracket of its own and the ending holds a semicolon, so the reader must
  // not take these for the marks that close the fault or part the two texts.
  const TrackedPass troubled{"AO-91", pass, 3, 0, 2, "rotator: Communication timed out (x)", "stopped; early"};
  // An ending without any fault: the two texts at the end of the line are independent of each
  // other.
  const TrackedPass ended{"AO-91", pass, 3, 0, 0, "", "stopped during the pass"};
  const std::string log = trackPassLine(plain) + "\n" + trackPassLine(troubled) + "\n" + trackPassLine(ended) + "\n" +
                          trackNoteLine(pass.aos, "AO-91", "rotator: no answer") + "\n" + "garbage\n" +
                          trackNoteLine(pass.los, "", "") + "\n";
  const FileReading<TrackLogEntry> reading = readTrackLog(log);
  ASSERT_EQ(reading.size(), 6u);
  // Whole seconds as written: 0.4 is dropped from the AOS, and 10:13:59.6 becomes 10:14:00.
  const DateTimeFields aos = at(2026, 12, 21, 10, 1, 0), los = at(2026, 12, 21, 10, 14, 0);
  EXPECT_EQ(entryOf(reading[0]), TrackLogEntry(TrackLogPass{"AO-91", aos, los, 45.3, 120, 240, 0, "", ""}));
  EXPECT_EQ(entryOf(reading[1]), TrackLogEntry(TrackLogPass{"AO-91", aos, los, 45.3, 3, 0, 2,
                                                            "rotator: Communication timed out (x)", "stopped; early"}));
  EXPECT_EQ(entryOf(reading[2]),
            TrackLogEntry(TrackLogPass{"AO-91", aos, los, 45.3, 3, 0, 0, "", "stopped during the pass"}));
  EXPECT_EQ(entryOf(reading[3]), TrackLogEntry(TrackLogNote{aos, "AO-91", "rotator: no answer"}));
  EXPECT_EQ(unreadableOf(reading[4]), (UnreadableLine{5, "garbage", "neither a pass nor a note of the tracker"}));
  // A note with neither satellite nor text is still a note, and its time is rounded like that of a
  // pass.
  EXPECT_EQ(entryOf(reading[5]), TrackLogEntry(TrackLogNote{los, "", ""}));
}

TEST(TrackLog, DamagedPassLines) {
  // A line with this whole beginning is taken for a pass, so what is wrong after it gets a reason
  // of its own. The first case is cut within the LOS and counts as neither pass nor note.
  const std::string head = "AO-91 AOS 2026-12-21 10:01:00 UTC LOS 2026-12-21 10:14:00 UTC";
  const struct {
    std::string line, reason;
  } cases[] = {
      {"AO-91 AOS 2026-12-21 10:01:00 UTC LOS 2026-12-21 10:14", "neither a pass nor a note of the tracker"},
      {head + " highest 45.3 positions 1 frequencies", "the pass's highest elevation and counts are not all there"},
      {head + " highest high positions 1 frequencies 2 faults 0",
       "the pass's highest elevation and counts are not all there"},
      {head + " highest 45.3 positions 1 frequencies 2 faults 1 (first: cut", "the first fault is not closed"},
      {head + " highest 45.3 positions 1 frequencies 2 faults 1 and more", "something follows the pass's counts"},
  };
  for (const auto& c : cases) {
    const FileReading<TrackLogEntry> reading = readTrackLog(c.line);
    ASSERT_EQ(reading.size(), 1u);
    EXPECT_EQ(unreadableOf(reading[0]).reason, c.reason) << c.line;
  }
}

TEST(Trace, RowsReadBackToTheDigitsWritten) {
  TraceRow row;
  // Milliseconds are written to the nearest: 0.2506 becomes .251.
  row.t = utcInstant(at(2026, 12, 21, 10, 1, 0)) + 0.2506;
  row.azimuthDeg = 123.45678;
  row.elevationDeg = -0.5;
  row.rangeKm = 2345.6789;
  row.rangeRateKmS = -6.1234567;
  row.downlinkHz = 145'880'123.4;
  row.rotatorAzimuthDeg = 123.4;
  // A rotator angle of zero is written as 0.0000. The empty seventh column in the expected line
  // belongs to a frequency that was never set, so zero and not set stay apart.
  row.rotatorElevationDeg = 0;
  row.positionSent = true;
  const std::string line = traceLine(row);
  EXPECT_EQ(line, "2026-12-21T10:01:00.251Z,123.4568,-0.5000,2345.679,-6.123457,145880123,,123.4000,0.0000,1,0");
  const FileReading<TraceRow> reading =
      readTrace(traceHeader() + "\n" + line + "\n" + "2026-12-21T10:01:01.000Z,1,2,3\n" + line + "\n");
  ASSERT_EQ(reading.size(), 3u);
  // What comes back is the row at the precision of the file, not the one that was written; fields
  // left unchanged here survive exactly.
  TraceRow expected = row;
  expected.t = utcInstant(at(2026, 12, 21, 10, 1, 0, 251));
  expected.azimuthDeg = 123.4568;
  expected.rangeKm = 2345.679;
  expected.rangeRateKmS = -6.123457;
  expected.downlinkHz = 145880123;
  EXPECT_EQ(entryOf(reading[0]), expected);
  EXPECT_EQ(unreadableOf(reading[1]), (UnreadableLine{3, "2026-12-21T10:01:01.000Z,1,2,3", "not 11 columns"}));
  // Writing a row that was read gives the same text again, so the rounding happens once and does
  // not add up.
  EXPECT_EQ(traceLine(entryOf(reading[2])), line);
}

TEST(Trace, DamagedRows) {
  const struct {
    std::string line, reason;
  } cases[] = {
      {"2026-12-21 10:01:00.251Z,1,2,3,4,,,5,6,1,0", "no time in the first column"},
      {"2026-12-21T10:01:00.2x1Z,1,2,3,4,,,5,6,1,0", "no time in the first column"},
      {"2026-12-21T10:01:00.251Z,1,2,3,four,,,5,6,1,0", "column 5 holds no number"},
      {"2026-12-21T10:01:00.251Z,1,2,3,4,,x,5,6,1,0", "column 7 holds no frequency"},
      {"2026-12-21T10:01:00.251Z,1,2,3,4,,,5,6,1,yes", "column 11 is neither 0 nor 1"},
      {"2026-12-21T10:01:00.251Z,1,2,3,4,,,5,6,1,0,", "not 11 columns"},
  };
  for (const auto& c : cases) {
    // Without a header the first line is read as a row. The empty columns 6 and 7 are accepted;
    // the last case fails because its final comma opens a twelfth column.
    const FileReading<TraceRow> reading = readTrace(c.line);
    ASSERT_EQ(reading.size(), 1u);
    EXPECT_EQ(unreadableOf(reading[0]).reason, c.reason) << c.line;
  }
}

} // namespace
} // namespace station
