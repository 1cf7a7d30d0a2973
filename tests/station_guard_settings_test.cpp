// NUX.CFG read by the station library, as the pass guard and the station's pages read it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/nux_settings.h"
#include "support/station_directory.h"

namespace station {
namespace {

TEST(GuardSettings, TheCallsAreEveryLineAfterTheNumbers) {
  test::StationDirectory station;
  test::CurrentDirectory here{station.path()};
  // Comments after the numbers, a blank call line, blanks around a call and a last line without its end.
  station.write("NUX.CFG", "COM1:1200,N,8,1 ; port\r\nI ; init\r\nMH ; heard\r\n40 polls\r\n5 s\r\n"
                           "W1AW ; the satellite's call\r\n; nothing\r\n  AO16  ; digipeater\r\nDL0XX ;");
  Channels channels;
  const GuardConfig config = readGuardConfig(channels);
  EXPECT_EQ(config.heardCommand, "MH");
  EXPECT_EQ(config.retryCount, 40.0f);
  EXPECT_EQ(config.expectedCalls, (std::vector<std::string>{"W1AW", "", "  AO16", "DL0XX"}));
  // The file is closed once read: a second reading opens it afresh.
  EXPECT_EQ(readGuardConfig(channels), config);
}

} // namespace
} // namespace station
