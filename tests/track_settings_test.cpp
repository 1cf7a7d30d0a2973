// The tracker's settings from STATION.CFG: every key, the defaults, and values it cannot use.

#include "track/tracker.h"

#include "support/failure_message.h"

#include <gtest/gtest.h>

namespace {

// The station's settings as the tracker reads them, and the satellite it follows.
struct TrackerSettings {
  // Everything read from the text, whichever satellite is followed. The lines that name one
  // satellite, such as its frequencies, are checked through the other field.
  station::StationSettings station;
  tracker::FollowedSatellite satellite;
};

// The satellite defaults to AO-91, the one named in the essential lines, so a case passes a name
// only to follow another.
TrackerSettings settingsOf(const std::string& text, const std::string& satellite = "AO-91") {
  const std::string file = "/station/STATION.CFG";
  TrackerSettings t;
  // Parsed for two programs at once. The full example below also sets days and hour offset; no
  // expectation looks at them, but the text has to be accepted with them in it.
  t.station = station::parseStationSettings(text, file, station::programs::track | station::programs::sked);
  // The lookup needs the parsed settings, so it comes second. Both calls get the file name, as the
  // expected messages begin with it.
  t.satellite = tracker::followedSatellite(t.station, satellite, file);
  return t;
}

const std::string essentials = "site = 52.1 -1.5 80\nelements = keps.txt\nsatellite = 43017 AO-91\n";

TEST(TrackerSettings, EveryKeyAndTheDefaults) {
  const TrackerSettings t = settingsOf(essentials);
  const station::StationSettings& d = t.station;
  // An assertion rather than an expectation, because the lines after it dereference the optional;
  // the same holds before each later dereference or index.
  ASSERT_TRUE(d.site);
  EXPECT_DOUBLE_EQ(d.site->latitudeDeg, 52.1);
  EXPECT_DOUBLE_EQ(d.site->longitudeDeg, -1.5);
  EXPECT_DOUBLE_EQ(d.site->heightM, 80.0);
  ASSERT_EQ(d.elementFiles.size(), 1u);
  EXPECT_EQ(d.elementFiles[0].path, "keps.txt");
  EXPECT_EQ(t.satellite.catalogNumber, 43017);
  // Devices, park position and frequencies have no default value: without their line the optional
  // stays empty.
  EXPECT_FALSE(d.rotator);
  EXPECT_FALSE(d.rig);
  EXPECT_DOUBLE_EQ(d.cycleSeconds, 1.0);
  EXPECT_DOUBLE_EQ(d.rotatorThresholdDeg, 2.0);
  EXPECT_DOUBLE_EQ(d.prePositionSeconds, 60.0);
  EXPECT_FALSE(d.park);
  EXPECT_DOUBLE_EQ(d.dopplerThresholdHz, 10.0);
  EXPECT_FALSE(d.flip);
  EXPECT_EQ(d.vfo, tracker::VfoChoice::none);
  EXPECT_FALSE(t.satellite.downlink);
  EXPECT_FALSE(t.satellite.uplink);

  const TrackerSettings all =
      settingsOf(essentials + "satellite = 25544 ISS 10\nelements = /srv/omm.csv\nminimum elevation = 5\n"
                              "rotator = 2 127.0.0.1:4533\nrig = 3073 /dev/ttyUSB0 19200\ncycle = 0.5\n"
                              "rotator threshold = 1\npre-position = 90\npark = 180 0\ndoppler threshold = 25\n"
                              "flip = yes\nvfo = main-sub\ndownlink AO-91 = 145.960 FM\nuplink AO-91 = 435.250 FM\n"
                              "downlink ISS = 437.800 FM\ndays = 3\nhour offset = 1\n"
                              "rig options = civaddr=0xa2 serial_handshake=Hardware\n");
  const station::StationSettings& s = all.station;
  // Two satellites are listed now, and the name picks the first. Its line gives no elevation of
  // its own, so the general minimum of 5 applies, not the 10 of ISS.
  EXPECT_EQ(all.satellite.catalogNumber, 43017);
  EXPECT_DOUBLE_EQ(all.satellite.minimumElevation, 5.0);
  // A second elements line adds a file, in the order of the text, where a second site or cycle
  // line is refused.
  ASSERT_EQ(s.elementFiles.size(), 2u);
  EXPECT_EQ(s.elementFiles[1].path, "/srv/omm.csv");
  ASSERT_TRUE(s.rotator);
  EXPECT_EQ(s.rotator->model, 2);
  EXPECT_EQ(s.rotator->device, "127.0.0.1:4533");
  // The rotator line ends after its device, and a speed left out reads as 0.
  EXPECT_EQ(s.rotator->speed, 0);
  ASSERT_TRUE(s.rig);
  EXPECT_EQ(s.rig->model, 3073);
  EXPECT_EQ(s.rig->speed, 19200);
  // Lines count from 1 across the joined text: three essential ones, then the rig on the fifth
  // appended line, which makes 8. The options line further down is the 21st by the same count.
  EXPECT_EQ(s.rig->where, "/station/STATION.CFG:8");
  ASSERT_TRUE(s.rigOptions);
  ASSERT_EQ(s.rigOptions->options.size(), 2u);
  EXPECT_EQ(s.rigOptions->options[0].name, "civaddr");
  // Option values stay text, so the hexadecimal form is kept as written.
  EXPECT_EQ(s.rigOptions->options[0].value, "0xa2");
  EXPECT_EQ(s.rigOptions->options[1].name, "serial_handshake");
  EXPECT_EQ(s.rigOptions->where, "/station/STATION.CFG:21");
  EXPECT_FALSE(s.rotatorOptions);
  EXPECT_DOUBLE_EQ(s.cycleSeconds, 0.5);
  EXPECT_DOUBLE_EQ(s.rotatorThresholdDeg, 1.0);
  EXPECT_DOUBLE_EQ(s.prePositionSeconds, 90.0);
  ASSERT_TRUE(s.park);
  EXPECT_DOUBLE_EQ(s.park->azimuth, 180.0);
  EXPECT_DOUBLE_EQ(s.dopplerThresholdHz, 25.0);
  EXPECT_TRUE(s.flip);
  EXPECT_EQ(s.vfo, tracker::VfoChoice::mainSub);
  ASSERT_TRUE(all.satellite.downlink);
  // The text gives MHz and the settings hold Hz: 145.960 becomes 145960000.
  EXPECT_DOUBLE_EQ(all.satellite.downlink->hz, 145960000.0);
  EXPECT_EQ(all.satellite.downlink->mode, "FM");
  ASSERT_TRUE(all.satellite.uplink);
  EXPECT_DOUBLE_EQ(all.satellite.uplink->hz, 435250000.0);

  // The satellite's own minimum elevation wins over the station's.
  EXPECT_DOUBLE_EQ(
      settingsOf(essentials + "satellite = 25544 ISS 10\nminimum elevation = 5\n", "ISS").satellite.minimumElevation,
      10.0);
  // Writing none gives the same empty optional as leaving the line out.
  EXPECT_FALSE(settingsOf(essentials + "park = none\n").station.park);
}

TEST(TrackerSettings, ValuesItCannotUse) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string file = "/station/STATION.CFG";
  const std::string noSite = "elements = keps.txt\nsatellite = 43017 AO-91\n";
  const Case cases[] = {
      {"elements = k\nsatellite = 1 AO-91\n", file + ": no site line (site = LAT LON HEIGHT)"},
      {"site = 1 2 3\nsatellite = 1 AO-91\n", file + ": no elements line (elements = FILE)"},
      {"site = 1 2 3\nelements = k\nsatellite = 1 SO-50\n",
       file + ": no satellite line names AO-91 (satellite = CATNO NAME)"},
      {essentials + "site = 1 2 3\n", file + ":4: \"site\" is given again (first on line 1)"},
      {essentials + "cycle = 1\ncycle = 2\n", file + ":5: \"cycle\" is given again (first on line 4)"},
      {essentials + "satellite = 43018 AO-91\n", file + ":4: the name AO-91 is taken already (at " + file + ":3)"},
      // The keys shared with the predictor are read as it reads them.
      {"site = 91 0 0\n" + noSite, file + ":1: latitude must lie between -90 and 90 degrees (\"91\")"},
      {essentials + "rotator = two 127.0.0.1:4533\n",
       file + ":4: rotator: the model \"two\" is not a Hamlib model number"},
      {essentials + "rig = 2\n", file + ":4: rig: expected MODEL DEVICE [SPEED]"},
      {essentials + "rig = 1 /dev/ttyS0 fast\n", file + ":4: rig: the speed \"fast\" is not a serial speed"},
      {essentials + "rotator options = timeout\n", file + ":4: rotator options: \"timeout\" is not NAME=VALUE"},
      {essentials + "rig options = =1\n", file + ":4: rig options: \"=1\" is not NAME=VALUE"},
      {essentials + "rig options =\n", file + ":4: rig options: expected NAME=VALUE ..."},
      {essentials + "cycle = 0\n", file + ":4: cycle: SECONDS \"0\" is not a number from 0.1 to 60"},
      {essentials + "flip = maybe\n", file + ":4: flip: expected yes or no"},
      {essentials + "vfo = b-a\n", file + ":4: vfo: expected main-sub, a-b or none"},
      {essentials + "park = north\n", file + ":4: park: expected AZ EL or none"},
      {essentials + "downlink AO-91 = 145.96\n", file + ":4: downlink AO-91: expected MHZ MODE"},
      {essentials + "downlink AO-91 = 145.96 FN\n",
       file + ":4: downlink AO-91: Hamlib knows no mode \"FN\" (FM, USB, LSB, CW, AM, ...)"},
      {essentials + "uplink AO-91 = 0 FM\n",
       file + ":4: uplink AO-91: the frequency \"0\" is not a number from 0.001 to 1e+06"},
  };
  // The call covers both parsing and the satellite lookup, so a message may come from either. It
  // is compared whole, and a change of wording must be repeated in the table; the text is printed
  // on failure because the cases have no names.
  for (const Case& c : cases)
    EXPECT_EQ(station::test::failureOf([&] { settingsOf(c.text); }), c.message) << c.text;
}

} // namespace
