// sked's settings: STATION.CFG with the command line over it, and every wrong value or option it refuses.

#include "sked/predictor.h"

#include "runtime/failure.h"

#include <gtest/gtest.h>

namespace {

// The settings of a run as sked takes them: its command line read, then STATION.CFG (none: no file read) with
// the options over it, then the window's start.
station::StationSettings settingsOf(const std::optional<std::string>& file, const std::vector<std::string>& arguments) {
  // The order decides which failure is seen when several things are wrong: the command line's own
  // faults come before those of the file and the merged settings.
  const station::PredictorOptions options = station::parsePredictorOptions(arguments);
  station::StationSettings settings = station::predictorSettings(file, options);
  // The returned start is dropped; the call is made so that a start it refuses ends in a failure
  // here too. The fixed instant keeps the tests independent of the clock.
  station::windowStart(options, orbit::Instant{0.0});
  return settings;
}

const std::string good = "site = 51.45 5.48 20\r\nelements = E.TXT\r\n";

TEST(PredictorSettings, OptionsOverTheFile) {
  // Three runs follow: the file alone, options over a file, and options without a file.
  const station::StationSettings file = settingsOf(good + "days = 2\r\nrotator = dummy\r\ncycle = 0\r\n", {});
  EXPECT_DOUBLE_EQ(file.days, 2.0);
  EXPECT_DOUBLE_EQ(file.site->latitudeDeg, 51.45);
  EXPECT_FALSE(file.rotator); // the tracker's keys are passed over unread

  // The file names elements twice, which is allowed, while a second days line is refused in the
  // test below. The options come in both forms, --name=value and --name value, and a value may
  // begin with a sign: -2 after --hour-offset is read as its value, not as another option.
  const station::StationSettings over =
      settingsOf(good + "elements = F.TXT\r\ndays = 2\r\n",
                 {"--days=3", "--elements", "G.TXT", "--elements=H.TXT", "--minimum-elevation", "+5", "--site", "1 2 3",
                  "--hour-offset", "-2", "--horizon", "0:1 180:4", "--age-limit", "0"});
  EXPECT_DOUBLE_EQ(over.days, 3.0);
  ASSERT_EQ(over.elementFiles.size(), 2u); // the command line's element files replace the file's
  EXPECT_EQ(over.elementFiles[0].path, "G.TXT");
  // The place a setting came from is kept with it: the option's name here.
  EXPECT_EQ(over.elementFiles[1].where, "--elements");
  EXPECT_DOUBLE_EQ(over.minimumElevation, 5.0);
  EXPECT_DOUBLE_EQ(over.site->heightM, 3.0);
  EXPECT_DOUBLE_EQ(over.hourOffset, -2.0);
  EXPECT_EQ(orbit::horizonText(over.horizon), "0:1 180:4");
  // Zero is the lowest age limit accepted; -1 is refused below.
  EXPECT_DOUBLE_EQ(over.ageLimit, 0.0);

  // Without a file the two required settings must come from options. A site of three zeros is a
  // real place and does not count as missing, and days falls back to 7.
  const station::StationSettings noFile = settingsOf(std::nullopt, {"--site", "0 0 0", "--elements", "E.TXT"});
  EXPECT_DOUBLE_EQ(noFile.days, 7.0);
}

TEST(PredictorSettings, WrongValuesAndOptions) {
  struct Case {
    const char* what;
    // An optional, as settingsOf takes it, though each case below gives a text.
    std::optional<std::string> file;
    std::vector<std::string> arguments;
    // The whole message, compared exactly: first the place, then the rule, then mostly the refused
    // text in brackets and quotes. The place is STATION.CFG with a line number for a fault in a
    // line, STATION.CFG alone for a setting that is absent, and the option's name for a fault on
    // the command line.
    const char* message;
  };
  const std::string sat = good + "satellite = 25544 ISS\r\n";
  // Several cases leave out the site or the elements and still expect the fault of their own line,
  // so a wrong line must be reported before an absent setting. Many values sit on the edge of a
  // range: 90 is refused where 89 is the highest elevation, 0 days where the window must be longer
  // than none, and azimuth 360 because a mask runs from 0 up to but not including it. A0000 is
  // accepted as a catalogue number, so that case fails on the repeated name alone.
  const Case cases[] = {
      {"latitude beyond 90",
       "elements = E.TXT\r\nsite = 95 5 0\r\n",
       {},
       "STATION.CFG:2: latitude must lie between -90 and 90 degrees (\"95\")"},
      {"longitude beyond 360",
       "site = 0 361 0\r\n",
       {},
       "STATION.CFG:1: longitude must lie between -180 and 360 degrees east (\"361\")"},
      {"height not a number",
       "site = 0 0 high\r\n",
       {},
       "STATION.CFG:1: height must lie between -500 and 9000 metres (\"high\")"},
      {"site of two numbers",
       "site = 0 0\r\n",
       {},
       "STATION.CFG:1: site needs three numbers: latitude north, longitude east (west negative), height in metres "
       "(\"0 0\")"},
      {"unknown key", good + "colour = blue\r\n", {}, "STATION.CFG:3: unknown key \"colour\""},
      {"not a setting", good + "satellite 25544\r\n", {}, "STATION.CFG:3: not a setting (key = value)"},
      {"an empty element file name", "elements =\r\n", {}, "STATION.CFG:1: elements needs a file name (\"\")"},
      {"bad short name",
       good + "satellite = 25544 iss\r\n",
       {},
       "STATION.CFG:3: a short name is 1 to 6 capitals, digits and \"-\" (not ITPASS) (\"iss\")"},
      {"the listing's mark as a short name",
       good + "satellite = 25544 ITPASS\r\n",
       {},
       "STATION.CFG:3: a short name is 1 to 6 capitals, digits and \"-\" (not ITPASS) (\"ITPASS\")"},
      {"no catalogue number", good + "satellite = ISS ISS\r\n", {}, "STATION.CFG:3: not a catalogue number (\"ISS\")"},
      {"a satellite line of one word",
       good + "satellite = 25544\r\n",
       {},
       "STATION.CFG:3: satellite needs a catalogue number, a short name and optionally a minimum elevation "
       "(\"25544\")"},
      {"a satellite's minimum elevation of 90",
       good + "satellite = 25544 ISS 90\r\n",
       {},
       "STATION.CFG:3: minimum elevation must lie between -9 and 89 degrees (\"90\")"},
      {"a satellite twice",
       sat + "satellite = 25544 ZARYA\r\n",
       {},
       "STATION.CFG:4: satellite 25544 is listed again (first at STATION.CFG:3)"},
      {"a name twice",
       sat + "satellite = A0000 ISS\r\n",
       {},
       "STATION.CFG:4: the name ISS is taken already (at STATION.CFG:3)"},
      {"a key twice",
       good + "days = 3\r\ndays = 4\r\n",
       {},
       "STATION.CFG:4: \"days\" is given again (first on line 3)"},
      {"a window of no days",
       good + "days = 0\r\n",
       {},
       "STATION.CFG:3: days must lie above 0 and at most 366 (\"0\")"},
      {"a horizon of 90",
       good + "horizon = 90\r\n",
       {},
       "STATION.CFG:3: horizon must lie between -9 and 89 degrees (\"90\")"},
      {"a horizon mask point without its elevation",
       good + "horizon = 0:5 90 180:3\r\n",
       {},
       "STATION.CFG:3: a point of the horizon mask is AZ:EL (\"90\")"},
      {"a horizon mask point too high",
       good + "horizon = 0:5 90:95\r\n",
       {},
       "STATION.CFG:3: a horizon mask elevation must lie between -9 and 89 degrees (\"90:95\")"},
      {"horizon mask azimuths out of order",
       good + "horizon = 0:5 200:3 180:4\r\n",
       {},
       "STATION.CFG:3: the azimuths of the horizon mask must ascend (\"180:4\")"},
      {"a mask of one point",
       good + "horizon = 0:5\r\n",
       {},
       "STATION.CFG:3: horizon is one elevation or a mask of at least two points AZ:EL (\"0:5\")"},
      {"a mask point by option",
       good,
       {"--horizon=0:5 360:1"},
       "--horizon: a horizon mask azimuth must lie from 0 up to 360 degrees (\"360:1\")"},
      {"a negative age limit",
       good + "age limit = -1\r\n",
       {},
       "STATION.CFG:3: age limit must be a number of days from 0 to 3660 (\"-1\")"},
      {"a part of an hour as the hour offset",
       good + "hour offset = 5.5\r\n",
       {},
       "STATION.CFG:3: hour offset must be a whole number of hours, as zav counts them (\"5.5\")"},
      {"no site", "elements = E.TXT\r\n", {}, "STATION.CFG: no site (site = LAT LON HEIGHT), nor a --site option"},
      {"no element file",
       "site = 1 2 3\r\n",
       {},
       "STATION.CFG: no element file (elements = FILE), nor an --elements option"},
      {"bad option value", good, {"--days", "many"}, "--days: days must lie above 0 and at most 366 (\"many\")"},
      {"bad option value after =",
       good,
       {"--minimum-elevation=-10"},
       "--minimum-elevation: minimum elevation must lie between -9 and 89 degrees (\"-10\")"},
      {"an option without its value", good, {"--horizon"}, "--horizon: a value is missing"},
      {"a flag with a value", good, {"--fetch=yes"}, "--fetch: takes no value"},
      {"unknown option", good, {"--colour"}, "--colour: unknown option (sked --help lists them)"},
      {"an option of no key of sked", good, {"--cycle", "1"}, "--cycle: unknown option (sked --help lists them)"},
      {"no listing name", good, {"--output="}, "--output: a file name is missing"},
      {"bad start", good, {"--start", "tomorrow"}, "--start: not a local time \"YYYY-MM-DD hh:mm:ss\" (\"tomorrow\")"},
      {"a start at hour 30",
       good,
       {"--start", "2026-02-03 30:00:00"},
       "--start: not a local time \"YYYY-MM-DD hh:mm:ss\" (\"2026-02-03 30:00:00\")"},
  };
  for (const Case& c : cases) {
    // Names the case in the output of a failed check, since all cases share the same lines of
    // code.
    SCOPED_TRACE(c.what);
    try {
      settingsOf(c.file, c.arguments);
      // Reached only when settingsOf accepts the input. It records a failure without leaving the
      // test, so the remaining cases still run.
      ADD_FAILURE() << "no failure";
    } catch (const station::Failure& failure) {
      EXPECT_EQ(failure.message(), c.message);
      // Each case is a mistake of the user, so a failure with the right message but without this
      // mark would still be wrong.
      EXPECT_TRUE(failure.wrongInput()); // exit status 2
    }
  }
}

} // namespace
