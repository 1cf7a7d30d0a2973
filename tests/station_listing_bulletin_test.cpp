// The listing SCHEDULE.DMP and the bulletin: the columns sked writes, its time base, and the readers of drim,
// teb and the station's page reading back what was written, by the same columns.

#include "station/bulletin.h"
#include "station/schedule_listing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "station/pass_clock.h"

namespace {

// Runs a test in a time zone and returns to the one before.
class TimeZone {
public:
  // The old value is copied before setenv, since the pointer from getenv may no longer hold it
  // once the variable changes. tzset then makes the C library's local time follow the new zone;
  // without it the conversions could go on in the old one.
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ"))
      previous_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Runs also when an ASSERT leaves the test early, so the zone does not leak into the tests that
  // follow in the same process.
  ~TimeZone() {
    if (previous_.empty())
      ::unsetenv("TZ");
    else
      ::setenv("TZ", previous_.c_str(), 1);
    ::tzset();
  }

private:
  // Empty when TZ was not set; the destructor then removes the variable instead of restoring it.
  std::string previous_;
};

// Splits at CR LF and keeps empty lines, so an index into the result is the line number less one:
// "a\r\n\r\nb\r\n" gives "a", "" and "b". A last line without its CR LF fails the test and is not
// returned.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which does not compile in a
    // function that returns one. The break below therefore ends the loop by hand.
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

// Header facts shared by the listing tests. They are fixed texts and instants, so a test changes
// its own copy where it needs another case.
station::ListingFacts facts() {
  station::ListingFacts f;
  // South and west are negative here; the header prints them as 33.92 S and 70.5 W.
  f.site = {-33.92, -70.5, 600.0};
  f.start = utc(12, 21, 9, 0, 0.0);
  f.end = f.start + 7 * orbit::secondsPerDay;
  f.days = 7;
  // A comma and quotes in the file names on purpose: the listing must come out without a comma in
  // any line, whatever the names hold.
  f.elementFiles = {"amsat, weekly.txt", "\"quoted\".tle"};
  f.setCount = 3;
  f.satelliteCount = 2;
  // From 10 Dec 06:00 to the start on 21 Dec 09:00 are 11.125 days, which agrees with the "11.1
  // days" given in tooOld. That text is set by hand and not worked out from this epoch.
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
  // Elevations are printed as whole degrees to the nearest: 4.49 gives " 4" and 88.6 below gives
  // "89".
  passes[0].pass.maxElevationDeg = 4.49;
  // Rounds to 360, which the listing has to print as 0; the check of the azimuth columns at the
  // end of the test expects 0 and 181.
  passes[0].pass.aosAzimuthDeg = 359.7;
  passes[0].pass.losAzimuthDeg = 181.2;
  passes[1] = {"AO-91", 43017, {}};
  passes[1].pass.aos = utc(12, 31, 23, 55, 0.0);
  passes[1].pass.los = utc(12, 31, 23, 59, 59.8); // the next year
  passes[1].pass.maxElevationDeg = 88.6;
  // Nine digits where the other numbers have five: the AOS must still start at index 20.
  passes[2] = {"X", 270123456, {}};
  // Earlier than the other passes and outside the window of facts(). It is still expected as the
  // third pass line, so formatListing neither sorts nor filters what it is given.
  passes[2].pass.aos = utc(6, 1, 0, 0, 0.0);
  passes[2].pass.los = utc(6, 1, 0, 1, 0.0);
  passes[2].pass.maxElevationDeg = 10.0;
  const std::vector<std::string> lines = linesOf(station::formatListing(facts(), passes, station::TimeBase(0)));
  // Eight header lines and one line for each of the three passes; the pass lines therefore start
  // at index 8.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0].substr(0, 6), "ITPASS");
  // The site is printed back with its hemispheres, so a sign mix-up shows.
  EXPECT_NE(lines[1].find("latitude 33.92 S   longitude 70.5 W   height 600 m"), std::string::npos) << lines[1];
  // The sixth header line carries the warning, because facts() names a set in tooOld.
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
    // The offsets count from 0, so 20, 40 and 62 are columns 21, 41 and 63, where the page test
    // further down places its texts. The name is compared with its blanks, which shows that it is
    // padded.
    EXPECT_EQ(line.substr(0, 6), expected[i].name);
    EXPECT_EQ(line.substr(20, 18), expected[i].aos);
    EXPECT_EQ(line.substr(40, 18), expected[i].los);
    EXPECT_EQ(line.substr(62, 2), expected[i].elevation);
    // drim passes over a line that holds "Up", so a pass line with these letters would be lost to
    // it.
    EXPECT_EQ(line.find("Up"), std::string::npos);
  }
  EXPECT_EQ(lines[8].substr(7, 5), "90001");
  // Both azimuths stand right behind the elevation: 359.7 has become 0 and 181.2 has become 181.
  EXPECT_EQ(lines[8].substr(64), "     0 181");
}

// The closing line names the satellites that can have no pass here; it holds "Up", so drim passes it over.
TEST(Listing, WithoutPassesItEndsInALineThatIsNoPass) {
  TimeZone zone("UTC");
  // The closing line joins the texts of cannotPass with "; " and adds the advice when others is
  // set. The advice ends in "for the others" only if some satellite was named before it.
  struct Case {
    std::vector<std::string> cannotPass;
    bool others;
    std::string closing;
  };
  const Case cases[] = {
      {{}, true, "No pass in the window: Update the elements or the settings"},
      {{"QO-100 is geostationary and stays Up"}, false, "No pass in the window: QO-100 is geostationary and stays Up"},
      {{"QO-100 is geostationary and stays Up", "AO-7 never comes Up above the horizon here"},
       true,
       "No pass in the window: QO-100 is geostationary and stays Up; AO-7 never comes Up above the horizon here; "
       "Update the elements or the settings for the others"},
  };
  for (const Case& c : cases) {
    station::ListingFacts given = facts();
    given.cannotPass = c.cannotPass;
    given.othersWithoutPass = c.others;
    const std::vector<std::string> lines = linesOf(station::formatListing(given, {}, station::TimeBase(0)));
    // The eight header lines and the closing line, which stands where the first pass would.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[8], c.closing);
  }
}

TEST(TimeBase, LocalTimeLessTheHourOffset) {
  TimeZone zone("Europe/Berlin");
  // The instant is first turned into local time, then the offset is taken off in hours. For the
  // offset of -2, 23:30 UTC on 31 December is 00:30 in Berlin on 1 January, and two hours more
  // give 02:30; day, month and year all follow.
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
  // At eight decimals this is 355.00000000, and with the two-digit year in front the column reads
  // 26355.00000000. The carry must reach the day, not leave a fraction of 1.
  e.epochDay = 354.999999996; // rounds up into the next day
  e.elementSetNumber = 999;
  e.inclinationDeg = 97.4512;
  // Rounds to 360.0000 and is printed so, not turned back to 0 as the listing does with its
  // azimuths.
  e.raanDeg = 359.99996;
  e.eccentricity = 0.0012345;
  e.argumentOfPerigeeDeg = 5.0;
  e.meanAnomalyDeg = 180.0;
  e.meanMotion = 15.12345678;
  e.meanMotionDot = -0.00002182;
  // The column holds the last five digits: 123456 is written as 23456.
  e.revolutionNumber = 123456;
  const std::vector<std::string> lines =
      linesOf(station::formatBulletin({{"AO-91", e}}, "Elements of the week for teb"));
  // A heading, an empty line and 13 lines for the set: its name, the eleven values checked below
  // and one line more.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[2], "Satellite: AO-91");
  const char* values[] = {"43017",  "26355.00000000", "999",         "97.4512",    "360.0000", "0.0012345",
                          "5.0000", "180.0000",       "15.12345678", "-.00002182", "23456"};
  for (int i = 0; i < 11; ++i) {
    const std::string& line = lines[3 + i];
    SCOPED_TRACE(line);
    // An exact length rules out blanks behind the value, which a comparison of the value alone
    // would not show.
    ASSERT_EQ(line.size(), 26u);
    EXPECT_EQ(line.substr(26 - std::strlen(values[i])), values[i]);
    // The character before the value must be blank, or a longer number with the same ending would
    // pass. For "43017" the value starts at index 21 and the blank is at 20.
    EXPECT_EQ(line[25 - std::strlen(values[i])], ' ');
  }
  // A set whose values cannot keep to the columns (a seven-digit catalogue number) is left out.
  orbit::ElementSet wide = e;
  wide.catalogNumber = 1234567;
  EXPECT_FALSE(station::fitsBulletin(wide));
  const std::string both = station::formatBulletin({{"WIDE", wide}, {"AO-91", e}}, "Elements");
  EXPECT_EQ(both.find("WIDE"), std::string::npos);
  EXPECT_NE(both.find("Satellite: AO-91"), std::string::npos);

  // Values teb would take for missing: the first one named.
  EXPECT_EQ(station::bulletinZeroValue(e), "");
  orbit::ElementSet circular = e;
  // The test for zero goes by the printed digits, not by the stored value, since the printed
  // digits are what teb reads.
  circular.eccentricity = 0.00000004; // prints as 0.0000000
  EXPECT_EQ(station::bulletinZeroValue(circular), "Eccentricity");
  orbit::ElementSet rolled = e;
  // Not zero itself, but its last five digits are 00000.
  rolled.revolutionNumber = 100000;
  EXPECT_EQ(station::bulletinZeroValue(rolled), "Epoch rev");
  orbit::ElementSet equatorial = e;
  // Four decimals are printed, so this becomes 0.0000.
  equatorial.inclinationDeg = 0.00004;
  EXPECT_EQ(station::bulletinZeroValue(equatorial), "Inclination");
}

// A listing read back: drim's reading with a minimum elevation, and the page's reading of every pass with its
// times as fields.
TEST(Listing, ReadBackByTheSameColumns) {
  TimeZone zone("UTC");
  std::vector<station::ListedPass> passes(3);
  passes[0] = {"SAT1", 90001, {}};
  passes[0].pass.aos = utc(12, 21, 9, 5, 2.6);
  passes[0].pass.los = utc(12, 21, 9, 16, 59.4);
  passes[0].pass.maxElevationDeg = 4.49;
  passes[1] = {"AO-91", 43017, {}};
  passes[1].pass.aos = utc(12, 31, 23, 55, 0.0);
  passes[1].pass.los = utc(12, 31, 23, 59, 59.8);
  passes[1].pass.maxElevationDeg = 88.6;
  passes[2] = {"ISS", 25544, {}};
  passes[2].pass.aos = utc(3, 1, 1, 2, 3.0);
  passes[2].pass.los = utc(3, 1, 1, 12, 3.0);
  passes[2].pass.maxElevationDeg = 10.0;
  // An hour offset of one: the listing's clock is an hour behind, which moves two of the passes a day back.
  const std::string listing = station::formatListing(facts(), passes, station::TimeBase(1.0));
  // Builds the expected clock value with the station's own functions, from the last digit of the
  // year: 6 stands for 2026.
  const auto seconds = [](int yearDigit, int month, int day, int hour, int minute, int second) {
    return station::passClockSeconds(station::dayCount(yearDigit, month, day), hour, minute, second);
  };
  // Durations come from the printed, rounded times: SAT1 lasts 716.8 seconds as given, but
  // 08:05:03 to 08:16:59 is 716. The months are in capitals here though the listing writes "Dec".
  const std::vector<station::ListingPass> expected = {
      {"SAT1", seconds(6, 12, 21, 8, 5, 3), 716, "21 DEC 26 08:05:03   21 DEC 26 08:16:59     4"},
      {"AO-91", seconds(6, 12, 31, 22, 55, 0), 300, "31 DEC 26 22:55:00   31 DEC 26 23:00:00    89"},
      {"ISS", seconds(6, 3, 1, 0, 2, 3), 600, "01 MAR 26 00:02:03   01 MAR 26 00:12:03    10"},
  };

  // With a minimum of 10 degrees SAT1, printed as 4, drops out, while ISS at exactly 10 stays: the
  // limit itself is included.
  station::ByteItems items(listing);
  std::vector<station::ListingPass> read;
  station::readItpassItems(items, station::itpassMonthNames, 10,
                           [&](std::string_view, station::ListingPass pass) { read.push_back(pass); });
  EXPECT_EQ(read, (std::vector<station::ListingPass>{expected[1], expected[2]}));

  // The page's reading takes no minimum elevation, so SAT1 is there as well, in the order of the
  // listing.
  const station::ListingReading page = station::readListing(listing);
  EXPECT_EQ(page.form, station::ListingForm::Itpass);
  ASSERT_EQ(page.lines.size(), 3u);
  const station::DateTimeFields fields[][2] = {{{2026, 12, 21, 8, 5, 3}, {2026, 12, 21, 8, 16, 59}},
                                               {{2026, 12, 31, 22, 55, 0}, {2026, 12, 31, 23, 0, 0}},
                                               {{2026, 3, 1, 0, 2, 3}, {2026, 3, 1, 0, 12, 3}}};
  for (std::size_t i = 0; i < 3; ++i) {
    // An ASSERT, because std::get on the next line would throw if the line had been found
    // unreadable.
    ASSERT_TRUE(std::holds_alternative<station::ListingEntry>(page.lines[i])) << i;
    EXPECT_EQ(std::get<station::ListingEntry>(page.lines[i]),
              (station::ListingEntry{expected[i], fields[i][0], fields[i][1]}));
  }
  // Without a pass the closing line is no pass, and nothing is unreadable.
  EXPECT_TRUE(station::readListing(station::formatListing(facts(), {}, station::TimeBase(0))).lines.empty());
}

TEST(Listing, ThePageReportsWhatItCannotRead) {
  // Texts placed at their columns (counted from 1).
  const auto placed = [](std::initializer_list<std::pair<std::size_t, std::string_view>> fields) {
    std::string line;
    for (const auto& [column, text] : fields) {
      // The line grows with blanks and is never shortened, so the replace below stays within it
      // and gaps between fields are blank. "SAT1" at column 1 and "90001" at 8 give 12 characters,
      // with blanks in columns 5 to 7.
      line.resize(std::max(line.size(), column - 1 + text.size()), ' ');
      line.replace(column - 1, text.size(), text);
    }
    return line;
  };
  const std::string header = "ITPASS\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n";
  const std::string good =
      placed({{1, "SAT1"}, {8, "90001"}, {21, "21 Dec 26 09:05:03"}, {41, "21 Dec 26 09:16:59"}, {63, "45"}}) + "\r\n";
  // Has no CR LF of its own, because the same text is compared with the one reported, which comes
  // without its line end.
  const std::string unknownMonth =
      placed({{1, "SAT1"}, {8, "90001"}, {21, "21 Dex 26 09:05:03"}, {41, "21 Dec 26 09:16:59"}, {63, "45"}});
  const std::string schedule =
      "SCHEDULE FOR SATELLITE AO-10 FROM 20DEC26\r\n"
      " DATE   AOS     AZ  TCA   LOS    DATE    AZ  EL  ORBIT\r\n" +
      placed({{1, "20DEC26"}, {9, "235930"}, {16, "087 102200"}, {30, "001500"}, {37, "21DEC26"}, {51, "45"}}) +
      "\r\ngarbage\r\n";
  const struct {
    const char* name;
    std::string listing;
    std::size_t entries;
    station::UnreadableLine unreadable;
  } cases[] = {
      {"an unknown month",
       header + good + unknownMonth + "\r\n" + good,
       2,
       {10, unknownMonth, "no AOS and LOS in their columns"}},
      {"a header cut short", header.substr(0, 17), 0, {5, "", "the listing ends within the eight lines after ITPASS"}},
      {"an empty listing", "", 0, {1, "", "the listing is empty"}},
      {"the satellite-schedule form", schedule, 1, {4, "garbage", "no AOS and LOS in their columns"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const station::ListingReading reading = station::readListing(c.listing);
    // Each case has one damaged line besides its entries. Together with the count after the loop
    // this proves that exactly one line was reported, and that the good lines around it were read.
    ASSERT_EQ(reading.lines.size(), c.entries + 1);
    std::size_t entries = 0;
    for (const auto& line : reading.lines) {
      if (const auto* unreadable = std::get_if<station::UnreadableLine>(&line))
        EXPECT_EQ(*unreadable, c.unreadable);
      else
        ++entries;
    }
    EXPECT_EQ(entries, c.entries);
  }
  const station::ListingReading scheduled = station::readListing(schedule);
  EXPECT_EQ(scheduled.form, station::ListingForm::SatelliteSchedule);
  ASSERT_TRUE(std::holds_alternative<station::ListingEntry>(scheduled.lines[0]));
  const auto& entry = std::get<station::ListingEntry>(scheduled.lines[0]);
  EXPECT_EQ(entry.pass.satellite, "AO-10");
  EXPECT_EQ(entry.pass.timesText, "20 DEC 26 23:59:30   21 DEC 26 00:15:00    45");
  // From 23:59:30 to 00:15:00 on the next day: 30 seconds to midnight and 900 after it.
  EXPECT_EQ(entry.pass.duration, 930.0f);
  EXPECT_EQ(entry.aos, (station::DateTimeFields{2026, 12, 20, 23, 59, 30}));
  EXPECT_EQ(entry.los, (station::DateTimeFields{2026, 12, 21, 0, 15, 0}));
}

// The bulletin read back by teb's columns: every value as written, a set teb passes over named with its reason.
TEST(Bulletin, ReadBackByTheSameColumns) {
  orbit::ElementSet e;
  e.catalogNumber = 43017;
  e.epochYear = 2026;
  e.epochDay = 354.5;
  e.elementSetNumber = 999;
  e.inclinationDeg = 97.4512;
  e.raanDeg = 12.25;
  e.eccentricity = 0.0012345;
  e.argumentOfPerigeeDeg = 5.0;
  e.meanAnomalyDeg = 180.0;
  e.meanMotion = 15.12345678;
  e.meanMotionDot = -0.00002182;
  e.revolutionNumber = 123456;
  // Its zero eccentricity is still written by formatBulletin, which leaves out only what does not
  // fit the columns; it is the reader that passes the set over.
  orbit::ElementSet circular = e;
  circular.eccentricity = 0.0;
  const std::string bulletin = station::formatBulletin({{"AO-91", e}, {"ROUND", circular}}, "Elements");
  const station::FileReading<station::BulletinReadSet> reading = station::readBulletin(bulletin);
  ASSERT_EQ(reading.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<station::BulletinReadSet>(reading[0]));
  const station::BulletinReadSet& set = std::get<station::BulletinReadSet>(reading[0]);
  EXPECT_EQ(set.name, "AO-91");
  EXPECT_EQ(set.elements.catalogNumber, 43017.0f);
  // Year and day are one number in the bulletin: 26 for the year, then day 354.5.
  EXPECT_DOUBLE_EQ(set.elements.epoch, 26354.5);
  EXPECT_DOUBLE_EQ(set.elements.inclination, 97.4512);
  EXPECT_DOUBLE_EQ(set.elements.rightAscension, 12.25);
  EXPECT_DOUBLE_EQ(set.elements.eccentricity, 0.0012345);
  EXPECT_DOUBLE_EQ(set.elements.argumentOfPerigee, 5.0);
  EXPECT_DOUBLE_EQ(set.elements.meanAnomaly, 180.0);
  EXPECT_DOUBLE_EQ(set.elements.meanMotion, 15.12345678);
  EXPECT_EQ(set.elements.decayRate, -0.00002182f);
  // The first digit of 123456 was lost in writing, so the reading cannot give it back.
  EXPECT_EQ(set.elements.epochRevolution, 23456.0f);
  // Heading, empty line, then 13 lines a set: the second set's keyword is line 16.
  EXPECT_EQ(
      std::get<station::UnreadableLine>(reading[1]),
      (station::UnreadableLine{16, "Satellite: ROUND", "the Eccentricity reads as zero: the set is passed over"}));

  // A bulletin cut within its last set.
  const std::string cut = bulletin.substr(0, bulletin.find("Mean motion:", bulletin.find("ROUND")));
  // The cut set also has a zero eccentricity, yet the end of the bulletin is what must be
  // reported. The cut is searched from "ROUND" on, since the first set has a "Mean motion:" line
  // too.
  const station::FileReading<station::BulletinReadSet> cutReading = station::readBulletin(cut);
  ASSERT_EQ(cutReading.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<station::BulletinReadSet>(cutReading[0]));
  EXPECT_EQ(std::get<station::UnreadableLine>(cutReading[1]).reason, "the bulletin ends within the set");
}

} // namespace
