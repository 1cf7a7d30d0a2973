#pragma once
// What the converter's unit tests share: a converter in a fresh station directory on a fake clock and console,
// and listing lines laid out at the columns the orbit-prediction program writes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "drim/converter.h"
#include "support/fake_clock.h"
#include "support/fake_console.h"
#include "support/station_directory.h"

namespace station::test {

inline std::string dosLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line + "\r\n";
  }
  return bytes;
}

// Puts `text` at a 1-based column of `line`, widening it with blanks.
inline void place(std::string& line, std::size_t column, std::string_view text) {
  if (line.size() < column - 1 + text.size()) {
    line.resize(column - 1 + text.size(), ' ');
  }
  line.replace(column - 1, text.size(), text);
}

// A pass line of the Itpass form: name, orbit number, AOS and LOS as "dd Mon yy hh:mm:ss", elevation, azimuth.
inline std::string itpassLine(std::string_view name, std::string_view aos, std::string_view los,
                              std::string_view elevation, std::string_view tail = "  123") {
  std::string line;
  place(line, 1, name);
  place(line, 9, "45210");
  place(line, 21, aos);
  place(line, 41, los);
  place(line, 63, elevation);
  return line + std::string(tail);
}

// A pass line of the SatelliteSchedule form: AOS date and hhmmss, azimuth and time of closest approach, LOS
// hhmmss and date, azimuth, elevation, orbit number.
inline std::string scheduleLine(std::string_view aosDate, std::string_view aosTime, std::string_view losTime,
                                std::string_view losDate, std::string_view elevation) {
  std::string line;
  place(line, 1, aosDate);
  place(line, 9, aosTime);
  place(line, 16, "087 102200");
  place(line, 30, losTime);
  place(line, 37, losDate);
  place(line, 45, "301");
  place(line, 51, elevation);
  place(line, 54, "98712");
  return line;
}

inline const std::string scheduleHeadings = "DATE    AOS    AZ  TCA       LOS    DATE    AZ    EL ORBIT";

// A fresh station directory as the current directory, with a converter on a fake clock and console. The clock
// stands at 1 January 2020, early in the ten-year cycle, so the listings below all reach into the future.
struct Rig {
  StationDirectory station;
  CurrentDirectory here{station.path()};
  FakeClock clock{2020, 1, 1, 0, 0, 0};
  FakeConsole console{&clock};
  Channels channels;
  Converter converter{clock, console.console, channels};
};

} // namespace station::test
