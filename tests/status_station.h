#pragma once
// A station with a day of history for the status tests, at 2026-12-21 12:00 UTC: passes with every outcome
// (heard, not heard, zapped, aborted, a fault, a missed pass, passed over for a Priority pass and for Delete),
// satellites named <script>x</script> and "&', an unreadable line of LOG.NUX, a tracker's trace, and passes to
// come (one given way to an Override pass). The pass of "&' is known from LOG.NUX alone: a pass file cannot hold
// a name that begins with a double quote.

#include <string>
#include <vector>

#include "station/pass_clock.h"
#include "station/pass_file.h"
#include "support/station_directory.h"

namespace status::test {

inline constexpr const char* fixtureNow = "2026-12-21 12:00:00";

struct FixturePass {
  std::string satellite;
  int aosHour, aosMinute, minutes; // 21 December 2026, UTC
  int status;
};

// AOS.DMP's passes, in AOS order. Day 22 passes are written with hour + 24.
inline const std::vector<FixturePass> fixturePasses = {
    {"SAT1", 2, 0, 12, 1},
    {"SAT2", 3, 0, 10, 0},
    {"SAT1", 4, 0, 10, 1},
    {"SAT2", 5, 0, 10, 0},
    {"SAT1", 6, 0, 12, 1},
    {"SAT2", 7, 0, 10, 0},
    {"SAT2", 8, 0, 15, 0},
    {"SAT1", 8, 5, 10, 1},
    {"<script>x</script>", 9, 0, 10, -1},
    {"SAT1", 13, 0, 12, 0},
    {"SAT2", 13, 30, 10, 0},
    {"SAT1", 14, 0, 10, 2},
    {"<script>x</script>", 15, 0, 5, 0},
    {"SAT2", 22, 0, 10, 0},
};

inline std::string passFileOf(const std::vector<FixturePass>& passes) {
  std::string file;
  for (const FixturePass& p : passes) {
    const auto stamp = [](int hour, int minute) {
      char text[32];
      std::snprintf(text, sizeof text, "%02d DEC 26 %02d:%02d:00", 21 + hour / 24, hour % 24, minute);
      return std::string(text);
    };
    const int losMinutes = p.aosHour * 60 + p.aosMinute + p.minutes;
    const std::string times =
        stamp(p.aosHour, p.aosMinute) + "   " + stamp(losMinutes / 60, losMinutes % 60) + "    30";
    const int32_t aos = station::passClockSeconds(station::dayCount(6, 12, 21), p.aosHour, p.aosMinute, 0);
    file += station::formatPassLine(p.satellite, aos, p.minutes * 60.0, times, p.status) + "\r\n";
  }
  return file;
}

inline void writeFixtureStation(const station::test::StationDirectory& station, const std::string& extraSettings = {}) {
  const std::string kit = std::string(STATION_SOURCE_DIR) + "/examples/station/";
  for (const char* name : {"ZAV.CFG", "ELEMENTS.TXT"}) {
    std::ifstream in(kit + name, std::ios::binary);
    station.write(name, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  station.write("STATION.CFG", "site = 52.37 4.90 5\n"
                               "elements = ELEMENTS.TXT\n"
                               "horizon = 0:5 90:10 180:5 270:0\n"
                               "age limit = 7\n"
                               "satellite = 90001 SAT1\n"
                               "satellite = 90002 SAT2\n"
                               "downlink SAT1 = 437.800 FM\n"
                               "uplink SAT1 = 145.990 FM\n" +
                                   extraSettings);
  station.write("AOS.DMP", passFileOf(fixturePasses));
  station.write("LOG.NUX", "SAT1    12-21-2026  01:59:00 - 02:02:10 : Retries =  2 : Status = Pass OK\r\n"
                           "SAT2    12-21-2026  02:59:00 - 03:09:00 : Retries = 39 : Status = No MHeard\r\n"
                           "SAT1    12-21-2026  03:59:00 - 04:01:00 : Retries =  1 : Status = Zapped\r\n"
                           "SAT2    12-21-2026  04:59:00 - 05:00:30 : Retries =  0 : Status = Aborted\r\n"
                           "a line the guard never wrote\r\n"
                           "SAT1    12-21-2026  08:04:00 - 08:06:00 : Retries =  0 : Status = Pass OK\r\n"
                           "\"&'     12-21-2026  09:59:00 - 10:01:00 : Retries =  4 : Status = Pass OK\r\n");
  station.write("STATION.LOG", "12-21-2026  05:59:01  SAT1  SAT1.BAT failed (exit status 1): the TNC's serial "
                               "device /dev/ttyS0 (COM1) is missing\r\n");
  station.write("ABORT.OLD", "12-21-2026 - 03:09:00\r\ncmd:MH\r<b>SAT9</b> heard\r\n");
  station.write("TRACK.LOG", "SAT1 AOS 2026-12-21 02:00:00 UTC LOS 2026-12-21 02:12:00 UTC highest 30.0 positions 5 "
                             "frequencies 5 faults 0\n");
  std::string trace = "time,azimuth,elevation,range_km,range_rate_km_s,downlink_hz,uplink_hz,rotator_azimuth,"
                      "rotator_elevation,position_sent,frequency_sent\n";
  for (int i = 0; i < 5; ++i) {
    char row[200];
    std::snprintf(row, sizeof row, "2026-12-21T02:0%d:00.000Z,%.4f,%.4f,1500.000,%.6f,%.0f,%.0f,%.4f,%.4f,1,1\n", i,
                  190.0 + 10 * i, 5.0 + 5 * i, -5.0 + 2.5 * i, 437810000.0 - 2500.0 * i, 145985000.0 + 800.0 * i,
                  190.0 + 10 * i, 5.0 + 5 * i);
    trace += row;
  }
  station.write("traces/SAT1-20261221T015900Z.csv", trace);
}

// History as the fixture makes it, newest first: satellite, AOS (UTC) and outcome.
inline const std::vector<std::string> fixtureHistory = {
    "\"&' 2026-12-21T10:00:00Z heard",     "<script>x</script> 2026-12-21T09:00:00Z passed-over",
    "SAT1 2026-12-21T08:05:00Z heard",     "SAT2 2026-12-21T08:00:00Z passed-over",
    "SAT2 2026-12-21T07:00:00Z missed",    "SAT1 2026-12-21T06:00:00Z fault",
    "SAT2 2026-12-21T05:00:00Z aborted",   "SAT1 2026-12-21T04:00:00Z zapped",
    "SAT2 2026-12-21T03:00:00Z not-heard", "SAT1 2026-12-21T02:00:00Z heard",
};

// Coming passes: satellite, AOS, status, whether zav takes it next, and its track's points (one every 10 s and
// LOS; none without elements).
inline const std::vector<std::string> fixtureComing = {
    "SAT1 2026-12-21T13:00:00Z Normal next 73", "SAT2 2026-12-21T13:30:00Z Normal - 61",
    "SAT1 2026-12-21T14:00:00Z Override - 61",  "<script>x</script> 2026-12-21T15:00:00Z Normal - 0",
    "SAT2 2026-12-21T22:00:00Z Normal - 61",
};

} // namespace status::test
