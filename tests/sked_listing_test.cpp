// The predictor's texts: the listing's columns, its time base, short names and the bulletin's columns.

#include "sked/listing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Runs a test in a time zone and returns to the one before.
class TimeZone {
public:
  // The old value is copied into a string before setenv runs, because that call may invalidate the
  // pointer getenv returned. tzset then makes the C library's local time functions take up the new
  // zone.
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ"))
      previous_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Runs also when a failed ASSERT leaves the test early, so the zone does not carry over into the
  // next test.
  ~TimeZone() {
    if (previous_.empty())
      ::unsetenv("TZ");
    else
      ::setenv("TZ", previous_.c_str(), 1);
    ::tzset();
  }

private:
  std::string previous_;
};

// Splits at CR LF and drops the endings: a blank line comes back as an empty string, an empty text
// as no lines. A tail without CR LF fails the running test and is left out of the result.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF";
    if (end == std::string::npos)
      break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

orbit::Instant utc(int month, int day, int hour, int minute, double second) {
  return orbit::instantFromCalendar(2026, month, day, hour, minute, second);
}

station::ListingFacts facts() {
  station::ListingFacts f;
  f.site = {-33.92, -70.5, 600.0};
  f.start = utc(12, 21, 9, 0, 0.0);
  f.end = f.start + 7 * orbit::secondsPerDay;
  f.days = 7;
  // The comma and the quotes give the check for commas below something to catch in the header.
  f.elementFiles = {"amsat, weekly.txt", "\"quoted\".tle"};
  f.setCount = 3;
  f.satelliteCount = 2;
  // From here to the start on 21 December 09:00 are 11 days and 3 hours, 11.125 days, which agrees
  // with the 11.1 days written out in tooOld.
  f.oldestEpoch = utc(12, 10, 6, 0, 0.0);
  f.oldestName = "SAT2 (90002)";
  f.tooOld = {"SAT2 11.1 days"};
  f.timeZone = "UTC";
  return f;
}

TEST(Listing, HeaderAndPassLinesByColumn) {
  TimeZone zone("UTC");
  std::vector<station::ListedPass> passes(3);
  passes[0] = {"SAT1", 90001, {}};
  passes[0].pass.aos = utc(12, 21, 9, 5, 2.6); // rounds to 09:05:03
  passes[0].pass.los = utc(12, 21, 9, 16, 59.4);
  passes[0].pass.maxElevationDeg = 4.49;
  // Rounds to 360, which must be printed as 0.
  passes[0].pass.aosAzimuthDeg = 359.7;
  passes[0].pass.losAzimuthDeg = 181.2;
  passes[1] = {"AO-91", 43017, {}};
  passes[1].pass.aos = utc(12, 31, 23, 55, 0.0);
  passes[1].pass.los = utc(12, 31, 23, 59, 59.8); // the next year
  passes[1].pass.maxElevationDeg = 88.6;
  // Nine digits beside a one-letter name: the times must still begin in their fixed columns.
  passes[2] = {"X", 270123456, {}};
  // Earlier than the other passes and than the window's start. Its line is still expected last, so
  // the listing keeps the order it is given and neither sorts nor drops passes.
  passes[2].pass.aos = utc(6, 1, 0, 0, 0.0);
  passes[2].pass.los = utc(6, 1, 0, 1, 0.0);
  passes[2].pass.maxElevationDeg = 10.0;
  const std::vector<std::string> lines = linesOf(station::formatListing(facts(), passes, station::TimeBase(0)));
  // Eight lines of header and three passes. This is an ASSERT because the lines are indexed below.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0].substr(0, 6), "ITPASS");
  // The site is printed back with its hemispheres, so a sign mix-up shows.
  EXPECT_NE(lines[1].find("latitude 33.92 S   longitude 70.5 W   height 600 m"), std::string::npos) << lines[1];
  EXPECT_NE(lines[5].find("WARNING"), std::string::npos);
  EXPECT_NE(lines[5].find("SAT2 11.1 days"), std::string::npos);
  for (const std::string& line : lines)
    EXPECT_EQ(line.find(','), std::string::npos) << line;
  struct Expected {
    const char* name;
    const char* aos;
    const char* los;
    const char* elevation;
  };
  const Expected expected[] = {{"SAT1  ", "21 Dec 26 09:05:03", "21 Dec 26 09:16:59", " 4"},
                               {"AO-91 ", "31 Dec 26 23:55:00", "01 Jan 27 00:00:00", "89"},
                               {"X     ", "01 Jun 26 00:00:00", "01 Jun 26 00:01:00", "10"}};
  for (int i = 0; i < 3; ++i) {
    const std::string& line = lines[8 + i];
    SCOPED_TRACE(line);
    EXPECT_EQ(line.substr(0, 6), expected[i].name);
    // Columns count from 0: the name fills 0 to 5, the first time 20 to 37, the second 40 to 57
    // and the elevation 62 to 63, aligned right.
    EXPECT_EQ(line.substr(20, 18), expected[i].aos);
    EXPECT_EQ(line.substr(40, 18), expected[i].los);
    EXPECT_EQ(line.substr(62, 2), expected[i].elevation);
    // This word tells the closing line of an empty listing from a pass, so no pass line may hold
    // it.
    EXPECT_EQ(line.find("Up"), std::string::npos);
  }
  EXPECT_EQ(lines[8].substr(7, 5), "90001");
  EXPECT_EQ(lines[8].substr(64), "     0 181");
}

TEST(Listing, WithoutPassesItEndsInALineThatIsNoPass) {
  TimeZone zone("UTC");
  const std::vector<std::string> lines = linesOf(station::formatListing(facts(), {}, station::TimeBase(0)));
  // The eight header lines stay and one line takes the place of the passes.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_NE(lines[8].find("Up"), std::string::npos);
}

// The expected text is local time minus the offset: 23:30 UTC on 31 December is 00:30 in Berlin,
// and taking away -2 hours gives 02:30 on 1 January.
TEST(TimeBase, LocalTimeLessTheHourOffset) {
  TimeZone zone("Europe/Berlin");
  struct Case {
    orbit::Instant t;
    double offset;
    const char* text;
  };
  const Case cases[] = {
      {utc(12, 21, 9, 0, 0.0), 0.0, "21 Dec 26 10:00:00"},    // winter: UTC + 1
      {utc(12, 21, 9, 0, 0.0), 1.0, "21 Dec 26 09:00:00"},    // an hour offset of 1 gives UTC back
      {utc(7, 1, 12, 0, 0.0), 0.0, "01 Jul 26 14:00:00"},     // summer: UTC + 2
      {utc(12, 31, 23, 30, 0.0), -2.0, "01 Jan 27 02:30:00"}, // a negative offset adds hours
      {utc(3, 1, 0, 0, 59.5), 0.0, "01 Mar 26 01:01:00"},     // rounded to the nearest second
  };
  for (const Case& c : cases)
    EXPECT_EQ(station::TimeBase(c.offset).text(c.t), c.text);
}

TEST(Bulletin, EveryValueEndsInColumn26) {
  orbit::ElementSet e;
  e.catalogNumber = 43017;
  e.epochYear = 2026;
  e.epochDay = 354.999999996; // rounds up into the next day
  e.elementSetNumber = 999;
  e.inclinationDeg = 97.4512;
  // Rounds up to 360.0000 at four decimals and is expected so, not wrapped to 0 as the listing's
  // azimuths are.
  e.raanDeg = 359.99996;
  e.eccentricity = 0.0012345;
  e.argumentOfPerigeeDeg = 5.0;
  e.meanAnomalyDeg = 180.0;
  e.meanMotion = 15.12345678;
  e.meanMotionDot = -0.00002182;
  // Only the last five digits are printed, 23456.
  e.revolutionNumber = 123456;
  const std::vector<std::string> lines =
      linesOf(station::formatBulletin({{"AO-91", e}}, "Elements of the week for teb"));
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[2], "Satellite: AO-91");
  const char* values[] = {"43017",  "26355.00000000", "999",         "97.4512",    "360.0000", "0.0012345",
                          "5.0000", "180.0000",       "15.12345678", "-.00002182", "23456"};
  for (int i = 0; i < 11; ++i) {
    const std::string& line = lines[3 + i];
    SCOPED_TRACE(line);
    ASSERT_EQ(line.size(), 26u);
    EXPECT_EQ(line.substr(26 - std::strlen(values[i])), values[i]);
    // At least one space must part the value from its label.
    EXPECT_EQ(line[25 - std::strlen(values[i])], ' ');
  }
  // A set whose values cannot keep to the columns (a seven-digit catalogue number) is left out.
  orbit::ElementSet wide = e;
  wide.catalogNumber = 1234567;
  EXPECT_FALSE(station::fitsBulletin(wide));
  // The wide set comes first, to show that leaving it out does not stop the sets after it.
  const std::string both = station::formatBulletin({{"WIDE", wide}, {"AO-91", e}}, "Elements");
  EXPECT_EQ(both.find("WIDE"), std::string::npos);
  EXPECT_NE(both.find("Satellite: AO-91"), std::string::npos);

  // Values teb would take for missing: the first one named.
  EXPECT_EQ(station::bulletinZeroValue(e), "");
  orbit::ElementSet circular = e;
  circular.eccentricity = 0.00000004; // prints as 0.0000000
  EXPECT_EQ(station::bulletinZeroValue(circular), "Eccentricity");
  orbit::ElementSet rolled = e;
  // The last five digits are all zero, so a revolution number that is not zero itself still counts
  // as a zero value.
  rolled.revolutionNumber = 100000;
  EXPECT_EQ(station::bulletinZeroValue(rolled), "Epoch rev");
  orbit::ElementSet equatorial = e;
  // Just below half of the last printed decimal, so it prints as 0.0000.
  equatorial.inclinationDeg = 0.00004;
  EXPECT_EQ(station::bulletinZeroValue(equatorial), "Inclination");
}

} // namespace
