// STATION.CFG: its lines, the table of keys, and which program checks which key.

#include "station/settings.h"

#include "runtime/failure.h"
#include "support/failure_message.h"
#include "support/station_directory.h"

#include <gtest/gtest.h>

namespace {

TEST(StationSettings, LinesCommentsAndLineEnds) {
  const station::SettingsText t = station::parseSettingsText("# a station\r\n"
                                                             "site = 52.1  -0.5 80   # home\r\n"
                                                             "\n"
                                                             "minimum   elevation=10\n"
                                                             "elements url = http://host/a#b\n"
                                                             "park =\n"
                                                             "satellite = 25544 ISS");
  // badLine is 0 when each line could be read; otherwise it holds the number of the first bad
  // line, counted from 1.
  ASSERT_EQ(t.badLine, 0);
  // Fatal on a mismatch, because the checks below index the settings up to 4.
  ASSERT_EQ(t.settings.size(), 5u);
  EXPECT_EQ(t.settings[0].key, "site");
  // The carriage return and the comment after blanks are cut off, but the two spaces inside the
  // value stay.
  EXPECT_EQ(t.settings[0].value, "52.1  -0.5 80");
  EXPECT_EQ(t.settings[0].line, 2);
  // A run of blanks inside a key shrinks to one space, so "minimum   elevation" matches its row in
  // the table.
  EXPECT_EQ(t.settings[1].key, "minimum elevation");
  EXPECT_EQ(t.settings[1].value, "10");
  // A # with no blank before it belongs to the value, which keeps the fragment of a URL whole.
  EXPECT_EQ(t.settings[2].value, "http://host/a#b");
  // An empty value is still a setting here; only an empty key makes the line bad.
  EXPECT_EQ(t.settings[3].value, "");
  EXPECT_EQ(t.settings[4].value, "25544 ISS");
  EXPECT_EQ(t.settings[4].line, 7);
}

TEST(StationSettings, BadLinesAndKeys) {
  EXPECT_EQ(station::parseSettingsText("site = 1 2 3\njust words\n").badLine, 2);
  EXPECT_EQ(station::parseSettingsText(" = 5\n").badLine, 1);
  for (const char* key : {"site", "minimum elevation", "downlink AO-91", "uplink ISS", "vfo", "elements url"})
    EXPECT_NE(station::findKey(key), nullptr) << key;
  // Keys match in full and by case. A key that takes a name needs one after the space, so
  // "downlink " is unknown while "downlink AO-91" is found.
  for (const char* key : {"sites", "downlink", "downlink ", "Minimum elevation", "uplinks X"})
    EXPECT_EQ(station::findKey(key), nullptr) << key;
}

// The first line that is no setting, then the first unknown key, stop the reading before any value is read.
TEST(StationSettings, FailuresOfTheFileAreWrongInput) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"days = 0\njust words\n", "S.CFG:2: not a setting (key = value)"},
      {"days = 0\ncolour = blue\n", "S.CFG:2: unknown key \"colour\""},
      {"days = 0\n", "S.CFG:1: days must lie above 0 and at most 366 (\"0\")"},
      {"days = 1\ndays  = 2\n", "S.CFG:2: \"days\" is given again (first on line 1)"},
  };
  for (const Case& c : cases) {
    try {
      station::parseStationSettings(c.text, "S.CFG", station::programs::sked);
      // Reached only when nothing was thrown; without it a missing failure would pass unnoticed.
      ADD_FAILURE() << "no failure for " << c.text;
    } catch (const station::Failure& failure) {
      EXPECT_EQ(failure.message(), c.message);
      EXPECT_TRUE(failure.wrongInput()) << c.text;
    }
  }
  station::test::StationDirectory station;
  const std::string missing = (station.path() / "STATION.CFG").string();
  try {
    station::readStationSettings(missing, station::programs::sked);
    ADD_FAILURE() << "no failure for a missing file";
  } catch (const station::Failure& failure) {
    EXPECT_EQ(failure.message(), missing + ": cannot read: No such file or directory");
    EXPECT_TRUE(failure.wrongInput());
  }
}

// A program checks the keys it uses; another program's keys are only known, whatever their values.
TEST(StationSettings, EachProgramChecksItsOwnKeys) {
  // Both cycle lines are out of range and the second is a repeat, yet sked reports neither and
  // cycleSeconds keeps its default of 1.
  const std::string text = "cycle = 0\ncycle = 0\ndays = 3\nhour offset = 1\n";
  const station::StationSettings sked = station::parseStationSettings(text, "S.CFG", station::programs::sked);
  EXPECT_DOUBLE_EQ(sked.days, 3.0);
  EXPECT_DOUBLE_EQ(sked.cycleSeconds, 1.0);
  EXPECT_EQ(station::test::failureOf([&] { station::parseStationSettings(text, "S.CFG", station::programs::track); }),
            "S.CFG:1: cycle: SECONDS \"0\" is not a number from 0.1 to 60");
  const station::StationSettings track =
      station::parseStationSettings("days = 0\nvfo = a-b\n", "S.CFG", station::programs::track);
  EXPECT_EQ(track.vfo, station::VfoChoice::aB);
}

// sked's --help lists the options of its keys from the table, in the table's order.
TEST(StationSettings, OptionHelpComesFromTheTable) {
  // The whole text is compared, so a change to an option of sked, its wording or its column must
  // be made here too.
  EXPECT_EQ(station::optionHelp(station::programs::sked),
            "  --site \"LAT LON HEIGHT\"    degrees north, degrees east (west negative), metres\n"
            "  --elements FILE            an element file (repeatable; replaces those of STATION.CFG)\n"
            "  --days N                   length of the window in days (default 7)\n"
            "  --minimum-elevation DEG    passes must reach this elevation (default 0)\n"
            "  --horizon DEG|AZ:EL...     AOS and LOS are the crossings of this elevation or mask (default 0)\n"
            "  --hour-offset H            hours taken from the local time, as in ZAV.CFG (default: ZAV.CFG's, else 0)\n"
            "  --time-zone ZONE           the station's time zone, e.g. Europe/Berlin (default: the machine's)\n"
            "  --age-limit DAYS           warn about elements older than this (default 7)\n");
  for (const station::KeyRow& row : station::stationKeys()) {
    // For a key ending in " *" only the star is replaced: "downlink *" is looked up as "downlink
    // X". Comparing addresses shows that the lookup returns the table's own row and that no other
    // row hides it.
    EXPECT_EQ(station::findKey(row.key.ends_with(" *") ? std::string(row.key.substr(0, row.key.size() - 1)) + "X"
                                                       : std::string(row.key)),
              &row);
    EXPECT_FALSE(row.help.empty()) << row.key;
    EXPECT_NE(row.programs, 0u) << row.key;
    // Rows with an empty option have nothing to look up on the command line.
    if (!row.option.empty()) {
      EXPECT_EQ(station::findOption(row.option), &row);
    }
  }
}

} // namespace
