/*
 * Feeds short settings texts to the parser and checks the key, value and line number of each
 * setting it returns, or the number of the line it rejects. A second check asks which keys are
 * known, where the downlink and uplink keys need a name after them.
 */
#include "common/station_settings.h"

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
  ASSERT_EQ(t.badLine, 0);
  ASSERT_EQ(t.settings.size(), 5u);
  EXPECT_EQ(t.settings[0].key, "site");
  EXPECT_EQ(t.settings[0].value, "52.1  -0.5 80");
  EXPECT_EQ(t.settings[0].line, 2);
  EXPECT_EQ(t.settings[1].key, "minimum elevation");
  EXPECT_EQ(t.settings[1].value, "10");
  EXPECT_EQ(t.settings[2].value, "http://host/a#b");
  EXPECT_EQ(t.settings[3].value, "");
  EXPECT_EQ(t.settings[4].value, "25544 ISS");
  EXPECT_EQ(t.settings[4].line, 7);
}

TEST(StationSettings, BadLinesAndKeys) {
  EXPECT_EQ(station::parseSettingsText("site = 1 2 3\njust words\n").badLine, 2);
  EXPECT_EQ(station::parseSettingsText(" = 5\n").badLine, 1);
  for (const char* key : {"site", "minimum elevation", "downlink AO-91", "uplink ISS", "vfo", "elements url"})
    EXPECT_TRUE(station::isKnownStationKey(key)) << key;
  for (const char* key : {"sites", "downlink", "downlink ", "Minimum elevation", "uplinks X"})
    EXPECT_FALSE(station::isKnownStationKey(key)) << key;
}

} // namespace
