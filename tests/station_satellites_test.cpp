// The station's satellites: the newest set of each from every element file, its name, its minimum elevation,
// the age of its elements, and what the files made it pass over.

#include "station/satellites.h"

#include "support/failure_message.h"
#include "support/station_directory.h"

#include <gtest/gtest.h>

namespace {

using station::test::StationDirectory;

// A three-line set with its epoch day and its checksums made right.
std::string set(const std::string& name, const std::string& number, const std::string& epochDay) {
  std::string line1 = "1 " + number + "U 26001A   26" + epochDay + "  .00000500  00000-0  30000-3 0  999 ";
  std::string line2 = "2 " + number + "  98.7000 120.0000 0012000  90.0000 270.0000 14.2000000010000 ";
  line1.back() = static_cast<char>('0' + orbit::twoLineChecksum(line1));
  line2.back() = static_cast<char>('0' + orbit::twoLineChecksum(line2));
  return name + "\n" + line1 + "\n" + line2 + "\n";
}

station::StationSettings settingsOf(const std::string& text) {
  return station::parseStationSettings(text, "STATION.CFG", station::programs::sked);
}

const orbit::Instant day356 = orbit::instantFromYearDay(2026, 356.0);

TEST(StationSatellites, NewestSetNamesElevationsAndAges) {
  StationDirectory station;
  // 90001 twice in A and once in B: the newest is B's; 90002's two sets of one epoch: the first counts.
  station.write("A.TLE", set("OLD ONE", "90001", "350.00000000") + set("SAT TWO", "90002", "354.00000000") +
                             set("SAT TWO LATER", "90002", "354.00000000") + set("OLDER", "90001", "349.00000000"));
  station.write("B.TLE", set("NEW ONE", "90001", "355.50000000") + set("FUNCUBE-1 (AO-73)", "90003", "355.00000000") +
                             set("FUNCUBE-2", "90004", "355.00000000") + set("(?)", "90005", "355.00000000"));
  const station::StationSettings settings =
      settingsOf("elements = A.TLE\nelements = B.TLE\nminimum elevation = 5\nage limit = 3\n"
                 "satellite = 90002 FUNCUB 20\nsatellite = 90001 ONE\nsatellite = 90009 GONE\n");
  station::test::CurrentDirectory here(station.path());
  const station::StationSatellites s = station::readStationSatellites(settings, day356);

  EXPECT_EQ(s.setCount, 8);
  struct Expected {
    const char* name;
    int32_t number;
    const char* setName;
    double minimumElevation;
    double ageDays;
    const char* where;
  };
  // In the order of each satellite's first set; a made name that is another's, or none, is the number.
  const Expected every[] = {
      {"ONE", 90001, "NEW ONE", 5.0, 0.5, "STATION.CFG:6"},
      {"FUNCUB", 90002, "SAT TWO", 20.0, 2.0, "STATION.CFG:5"},
      {"90003", 90003, "FUNCUBE-1 (AO-73)", 5.0, 1.0, ""},
      {"90004", 90004, "FUNCUBE-2", 5.0, 1.0, ""},
      {"90005", 90005, "(?)", 5.0, 1.0, ""},
  };
  ASSERT_EQ(s.every.size(), std::size(every));
  for (std::size_t i = 0; i < std::size(every); ++i) {
    SCOPED_TRACE(every[i].name);
    EXPECT_EQ(s.every[i].name, every[i].name);
    EXPECT_EQ(s.every[i].elements.catalogNumber, every[i].number);
    EXPECT_EQ(s.every[i].elements.name, every[i].setName);
    EXPECT_DOUBLE_EQ(s.every[i].minimumElevation, every[i].minimumElevation);
    EXPECT_NEAR(s.every[i].ageDays, every[i].ageDays, 1e-6);
    EXPECT_EQ(s.every[i].where, every[i].where);
  }
  // Worked: the satellite lines in their order; the one no file holds is missing.
  ASSERT_EQ(s.worked.size(), 2u);
  EXPECT_EQ(s.worked[0].name, "FUNCUB");
  EXPECT_EQ(s.worked[1].name, "ONE");
  ASSERT_NE(s.find(90001), nullptr);
  EXPECT_EQ(s.find(90001)->name, "ONE");
  EXPECT_EQ(s.find(90003), nullptr); // not worked
  ASSERT_EQ(s.missing.size(), 1u);
  EXPECT_EQ(s.missing[0].name, "GONE");
  EXPECT_TRUE(s.notes.empty());

  // Older than the age limit at a later instant.
  const station::StationSatellites later = station::readStationSatellites(settings, day356 + 1.5 * 86400.0);
  EXPECT_TRUE(later.worked[0].tooOld);  // 3.5 days
  EXPECT_FALSE(later.worked[1].tooOld); // 2 days
}

TEST(StationSatellites, WithoutSatelliteLinesEverySatelliteIsWorked) {
  StationDirectory station;
  station.write("E.TLE", "# nothing yet\n");
  station.write("F.TLE", set("SAT", "90001", "355.00000000") + "1 90002U bad\n2 90002 bad\n");
  const station::StationSettings settings = settingsOf("elements = E.TLE\nelements = F.TLE\n");
  const station::StationSatellites s = station::readStationSatellites(settings, day356, {station.path(), false});
  ASSERT_EQ(s.worked.size(), 1u);
  EXPECT_EQ(s.worked[0].name, "SAT");
  // What the files made it pass over, in file order, the files named in the station directory.
  ASSERT_EQ(s.notes.size(), 2u);
  EXPECT_EQ(s.notes[0].kind, station::ElementFileNote::Kind::noSet);
  EXPECT_EQ(s.notes[0].text, (station.path() / "E.TLE").string());
  EXPECT_EQ(s.notes[1].kind, station::ElementFileNote::Kind::setSkipped);
  EXPECT_TRUE(s.notes[1].text.starts_with((station.path() / "F.TLE").string() + ":4: ")) << s.notes[1].text;
}

TEST(StationSatellites, AnElementFileThatCannotBeRead) {
  StationDirectory station;
  const station::StationSettings settings = settingsOf("elements = NONE.TLE\n");
  station::test::CurrentDirectory here(station.path());
  EXPECT_EQ(station::test::failureOf([&] { station::readStationSatellites(settings, day356); }),
            "STATION.CFG:1: element file NONE.TLE: cannot read: No such file or directory");
  EXPECT_EQ(station::test::failureOf([&] {
              station::readStationSatellites(settings, day356, {".", false});
            }),
            "./NONE.TLE: cannot read: No such file or directory");
}

TEST(ShortNames, MadeFromTheElementName) {
  const std::pair<const char*, const char*> cases[] = {
      {"ISS (ZARYA)", "ISS"}, {"AO-91", "AO-91"},           {"FUNCUBE-1 (AO-73)", "FUNCUB"},
      {"sat one", "SATONE"},  {"SO-50 [+]", "SO-50"},       {"", ""},
      {"(AO-7)", ""},         {"RS-44 & BREEZE", "RS-44B"},
  };
  for (const auto& [element, name] : cases)
    EXPECT_EQ(station::shortNameFromElements(element), name) << element;
}

} // namespace
