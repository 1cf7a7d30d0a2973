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
  // In the order of each satellite's first set; a made name that another has gives way to the next one made,
  // and a set whose name gives none is the number.
  const Expected every[] = {
      {"ONE", 90001, "NEW ONE", 5.0, 0.5, "STATION.CFG:6"},
      {"FUNCUB", 90002, "SAT TWO", 20.0, 2.0, "STATION.CFG:5"},
      {"AO-73", 90003, "FUNCUBE-1 (AO-73)", 5.0, 1.0, ""},
      {"FUNCU2", 90004, "FUNCUBE-2", 5.0, 1.0, ""},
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

// A file of garbage would name every line: the first 20 sets that cannot be read are named, the rest counted.
TEST(StationSatellites, SetsSkippedAreNamedUpToTwentyAFile) {
  StationDirectory station;
  std::string garbage;
  for (int i = 0; i < 23; ++i)
    garbage += "1 9" + std::to_string(1000 + i) + "U bad\n2 9" + std::to_string(1000 + i) + " bad\n";
  station.write("G.TLE", garbage);
  station.write("H.TLE", "1 90002U bad\n2 90002 bad\n" + set("SAT", "90001", "355.00000000"));
  const station::StationSettings settings = settingsOf("elements = G.TLE\nelements = H.TLE\n");
  const station::StationSatellites s = station::readStationSatellites(settings, day356, {station.path(), false});
  ASSERT_EQ(s.notes.size(), 20u + 2u + 1u);
  for (std::size_t i = 0; i < 20; ++i)
    EXPECT_EQ(s.notes[i].kind, station::ElementFileNote::Kind::setSkipped);
  EXPECT_EQ(s.notes[20].kind, station::ElementFileNote::Kind::moreSetsSkipped);
  EXPECT_EQ(s.notes[20].text, (station.path() / "G.TLE").string());
  EXPECT_EQ(s.notes[20].count, 3);
  EXPECT_EQ(s.notes[21].kind, station::ElementFileNote::Kind::noSet);
  EXPECT_EQ(s.notes[22].kind, station::ElementFileNote::Kind::setSkipped); // the next file counts afresh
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
  // The names of a real catalogue file: the designation in parentheses first, no name ends with "-", and what
  // tells a series apart is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"SAUDISAT 1C (SO-50)", "SO-50"},
      {"RADFXSAT (FOX-1B)", "FOX-1B"},
      {"OSCAR 7 (AO-7)", "AO-7"},
      {"FUNCUBE-1 (AO-73)", "AO-73"},
      {"ISS (ZARYA)", "ISS"}, // a module's name, no designation
      {"METOP-B", "METOPB"},
      {"METOP-C", "METOPC"},
      {"LAPAN-A2", "LAPAA2"},
      {"2015-049G", "15049G"},
      {"SAUDISAT 1C", "SAUD1C"},
      {"RADFXSAT", "RADFXS"},
      {"NOAA 19", "NOAA19"},
      {"RS-44 & BREEZE", "RS-44"},
      {"AO-91", "AO-91"},
      {"SO-50 [+]", "SO-50"},
      {"sat one", "SATONE"},
      {"(AO-7)", "AO-7"},
      {"-X-", "X"},
      {"", ""},
      {"(?)", ""},
  };
  for (const auto& [element, name] : cases)
    EXPECT_EQ(station::shortNameFromElements(element), name) << element;
}

// A name another satellite has is given up for a shorter form that still tells them apart, then for the number;
// never do two satellites share one.
TEST(ShortNames, ATakenNameGivesWayToTheNextForm) {
  StationDirectory station;
  station.write("E.TLE", set("OSCAR 7 (AO-7)", "07530", "355.00000000") + set("AO-7", "90001", "355.00000000") +
                             set("AO 7", "90002", "355.00000000") + set("LAPAN-A2", "40931", "355.00000000") +
                             set("LAPAN-A3", "42808", "355.00000000") + set("METOP-B", "38771", "355.00000000") +
                             set("METOP-C", "43689", "355.00000000") + set("AO7", "90003", "355.00000000") +
                             set("90005", "90004", "355.00000000") + set("(?)", "90005", "355.00000000"));
  const station::StationSettings settings = settingsOf("elements = E.TLE\n");
  const station::StationSatellites s = station::readStationSatellites(settings, day356, {station.path(), false});
  std::vector<std::string> names;
  for (const station::StationSatellite& satellite : s.every)
    names.push_back(satellite.name);
  // A set named by another's catalogue number takes that number: the other, known by its number alone, gets
  // a letter before it, so that no two satellites share a name.
  EXPECT_EQ(names, (std::vector<std::string>{"AO-7", "AO7", "90002", "LAPAA2", "LAPAA3", "METOPB", "METOPC", "90003",
                                             "90005", "A90005"}));
}

} // namespace
