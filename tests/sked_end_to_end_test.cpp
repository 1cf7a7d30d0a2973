// sked end to end: the real program in temporary station directories, its clock set by libfaketime, and its
// files read by the real drim and teb.

#include "orbit/element_file.h"
#include "orbit/passes.h"
#include "station/pass_clock.h"
#include "station/pass_file.h"
#include "station/schedule_listing.h"

#include "support/process.h"
#include "support/pty_tnc.h"
#include "support/station_directory.h"
#include "teb_bulletin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <numbers>
#include <optional>
#include <sstream>

namespace station {
namespace {

using test::linesOf;
using test::ProcessOptions;
using test::ProcessResult;
using test::StationDirectory;

// Three-line sets of two satellites with their epochs a day before the window, and a geostationary one.
const std::string lowPolar = "SAT ONE\r\n"
                             "1 90011U 26001A   26354.50000000  .00000500  00000-0  30000-3 0  9996\r\n"
                             "2 90011  98.7000 120.0000 0012000  90.0000 270.0000 14.20000000100009\r\n";
// The second satellite of the table in most tests. Its 15.5 turns a day make one turn last about
// 93 minutes, so its passes are never only a few minutes apart unless a mask cuts one.
const std::string issLike = "ISS (LIKE)\r\n"
                            "1 90012U 26001B   26354.50000000  .00010000  00000-0  25000-3 0  9997\r\n"
                            "2 90012  51.6400 200.0000 0005000  60.0000 300.0000 15.50000000200009\r\n";
// At 1.00273 turns a day it keeps pace with the Earth's rotation and stays over nearly the same
// longitude, so it neither rises nor sets for the sites used here.
const std::string geostationary = "GEO\n"
                                  "1 90014U 26001D   26354.50000000  .00000000  00000-0  00000-0 0  9998\n"
                                  "2 90014   0.0500  90.0000 0002000   0.0000 150.0000  1.00273000 10002";

// So low and with so much drag that its elements stop giving an orbit at 14:29 UTC, in the window.
const std::string decaying = "DOWN\r\n"
                             "1 90015U 26001E   26355.33333333  .01000000  00000-0  50000-1 0  9996\r\n"
                             "2 90015  51.6000 100.0000 0005000  60.0000 300.0000 16.20000000  1004\r\n";

// The window's start: 10:00 in Berlin (09:00 UTC), the clock standing still.
constexpr const char* localStart = "2026-12-21 10:00:00";
// The same moment as localStart, in UTC. Change the two together, or the library's passes and
// those of sked will come from different windows.
const orbit::Instant windowStart = orbit::instantFromCalendar(2026, 12, 21, 9, 0, 0.0);

// Runs one of the programs in the station under the clock of the window's start (or the real one when
// `fakeClock` is false: for runs that never look at it).
ProcessResult run(const StationDirectory& station, const std::string& program, std::vector<std::string> arguments = {},
                  bool fakeClock = true) {
  // The station is the working directory, so the programs find their files under bare names such
  // as STATION.CFG.
  ProcessOptions options;
  options.directory = station.path();
  options.arguments = std::move(arguments);
  options.environment = {{"TZ", "Europe/Berlin"}};
  if (fakeClock) {
    options.fakeStart = localStart;
    // With the clock standing still the window starts at windowStart itself, however long the
    // program takes to get going; a running clock would shift it.
    options.freezeClock = true;
  }
  options.deadline = std::chrono::seconds(60);
  ProcessResult result = test::runProcess(test::programPath(program), options);
  // EXPECT and not ASSERT: gtest's fatal assertions leave with a plain return, which does not
  // compile in a function that returns a value.
  EXPECT_FALSE(result.timedOut);
  return result;
}

std::string upper(std::string text) {
  // The lambda takes an unsigned char because std::toupper is undefined for negative values, and a
  // plain char can hold them.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// The longitude the geostationary satellite stands over at the window's start, degrees east.
double geostationaryLongitude() {
  // The propagator gives the position in a frame that does not turn with the Earth. Only after the
  // change to the Earth-fixed frame does the angle of x and y give a geographic longitude, between
  // -180 and 180.
  const orbit::ElementFile file = orbit::parseElementFile(geostationary, "");
  const orbit::Propagator p(file.sets.at(0));
  const orbit::StateVector fixed = orbit::temeToEarthFixed(p.at(windowStart).state, windowStart);
  return std::atan2(fixed.position.y, fixed.position.x) * 180.0 / std::numbers::pi;
}

std::string number(double value) {
  // A longitude takes at most seven characters, as in -179.99, so the buffer has ample room. Two
  // decimals keep the value within 0.005 degrees of the one asked for.
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

int32_t passClockOf(const orbit::CalendarTime& c) {
  // Only the last digit of the year goes into the day count, so 2026 counts as 6. The cast cuts a
  // fraction of a second off and does not round it.
  return passClockSeconds(dayCount(c.year % 10, c.month, c.day), c.hour, c.minute, static_cast<int32_t>(c.second));
}

// sked writes SCHEDULE.DMP and drim makes AOS.DMP from it. The test then builds the pass file a
// second time from the orbit library and compares the two as whole texts.
TEST(PredictorSked, EveryPassReachesTheRealDrim) {
  StationDirectory station;
  station.write("STATION.CFG", "# a station in the south of the Netherlands\r\n"
                               "site = 51.45 5.48 20\r\n"
                               "elements = ELEMENTS.TXT\r\n"
                               "days = 2\r\n"
                               "hour offset = 1          # zav counts in UTC\r\n"
                               "time zone = Europe/Berlin\r\n"
                               "satellite = 90011 SAT1\r\n"
                               "satellite = 90012 ISS 10 # only passes reaching 10 degrees\r\n"
                               "rotator = dummy          # a key of the tracker: passed over\r\n");
  // The geostationary set is in the element file but not in the satellite table, so it must not
  // turn up: the summary checked at the end speaks of 2 satellites.
  station.write("ELEMENTS.TXT", "# this week's elements\r\n" + lowPolar + issLike + geostationary);
  // The name before the semicolon is the satellite that drim marks, which is why the expected line
  // ends in 1 for ISS and in 0 for SAT1.
  station.write("DRIM.CFG", "ISS ; priority satellite\r\n0 ; minimum elevation\r\n");
  const ProcessResult sked = run(station, "sked");
  // A fatal check, because without a listing drim and all comparisons below would only repeat the
  // same failure.
  ASSERT_EQ(sked.exitStatus, 0) << sked.errorOutput;
  EXPECT_EQ(sked.errorOutput, "");
  const ProcessResult drim = run(station, "drim");
  ASSERT_EQ(drim.exitStatus, 0) << drim.output;

  // The passes as the orbit library finds them, in the listing's time base: the local time less an hour.
  struct Expected {
    std::string name;
    orbit::Pass pass;
  };
  std::vector<Expected> expected;
  const orbit::ElementFile elements = orbit::parseElementFile(lowPolar + issLike, "");
  ASSERT_EQ(elements.sets.size(), 2u);
  const orbit::Observer site({51.45, 5.48, 20.0});
  for (const orbit::ElementSet& set : elements.sets) {
    const bool iss = set.catalogNumber == 90012;
    // The braces hold the horizon, 0 degrees, and the least top a pass must reach: 10 for ISS, as
    // its table line asks, and 0 for SAT1. The times are thus taken at the horizon even where a
    // minimum is set. The two days match the days setting.
    const orbit::PassSearchResult found = orbit::findPasses(
        orbit::Propagator(set), site, windowStart, windowStart + 2 * orbit::secondsPerDay, {0.0, iss ? 10.0 : 0.0});
    for (const orbit::Pass& p : found.passes)
      expected.push_back({iss ? "ISS" : "SAT1", p});
  }
  // The passes were gathered satellite by satellite, while the file runs in order of AOS.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Expected& a, const Expected& b) { return a.pass.aos < b.pass.aos; });
  // Guards the comparison below, which would prove little if the search found next to nothing.
  ASSERT_GT(expected.size(), 8u);

  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  // The 1.0 is the hour offset. No zone is passed, so it has to come from this process's TZ, which
  // is set just above; sked and drim got theirs through the options of run.
  const TimeBase base(1.0);
  std::string passFile;
  for (const Expected& e : expected) {
    const orbit::CalendarTime aos = base.calendar(e.pass.aos);
    const orbit::CalendarTime los = base.calendar(e.pass.los);
    // The time base is UTC here: an hour less than Berlin's winter time.
    EXPECT_EQ(aos.hour, orbit::calendarTime(orbit::Instant{std::round(e.pass.aos.unixSeconds)}).hour);
    char elevation[8];
    // Rounded to whole degrees and padded to two places, so 7 becomes " 7". The blank matters
    // because the files are compared character by character.
    std::snprintf(elevation, sizeof elevation, "%2ld", std::lround(e.pass.maxElevationDeg));
    // The times text against the C library's own formatting of the same UTC instants.
    for (const orbit::Instant t : {e.pass.aos, e.pass.los}) {
      // llround goes to the nearest second, where a plain cast would cut: 59.7 seconds must become
      // 00 of the next minute.
      const std::time_t whole = static_cast<std::time_t>(std::llround(t.unixSeconds));
      std::tm utc{};
      ::gmtime_r(&whole, &utc);
      char text[32];
      std::strftime(text, sizeof text, "%d %b %y %H:%M:%S", &utc);
      // Both sides go through upper, so a difference in the case of the month's letters does not
      // count.
      EXPECT_EQ(upper(listingTimeText(base.calendar(t))), upper(text));
    }
    const std::string times = upper(listingTimeText(aos)) + "   " + upper(listingTimeText(los)) + "    " + elevation;
    // The length is the difference of the two pass-clock values, not the rounded length of the
    // exact pass. With ends at 10.4 s and 20.6 s the clock values 10 and 21 give 11, while the
    // exact 10.2 would round to 10; start plus length therefore meets the listed end.
    passFile +=
        formatPassLine(e.name, passClockOf(aos), passClockOf(los) - passClockOf(aos), times, e.name == "ISS" ? 1 : 0) +
        "\r\n";
  }
  ::unsetenv("TZ");
  ::tzset();
  // A missing, extra or misplaced pass fails here just as a wrong field does.
  EXPECT_EQ(station.read("AOS.DMP"), passFile);

  const std::vector<std::string> listing = linesOf(station.read("SCHEDULE.DMP"));
  // Eight heading lines come before the first pass, so index 8 is the first pass in all listings
  // of these tests.
  ASSERT_EQ(listing.size(), 8 + expected.size());
  EXPECT_TRUE(listing[0].starts_with("ITPASS"));
  EXPECT_NE(listing[1].find("latitude 51.45 N   longitude 5.48 E   height 20 m"), std::string::npos);
  EXPECT_NE(listing[6].find("TZ Europe/Berlin"), std::string::npos);
  EXPECT_NE(sked.output.find(std::to_string(expected.size()) + " passes of 2 satellites"), std::string::npos);
}

// A stretch above the mask as skyfield sees it, found by the suite's own oracle script.
struct ReferenceStretch {
  std::string name;
  // aos and los are Unix seconds and top is in degrees, to match unixSeconds and maxElevationDeg
  // of the library's passes.
  double aos = 0.0, los = 0.0, top = 0.0;
};

std::vector<ReferenceStretch> skyfieldStretches(const std::vector<std::pair<std::string, std::string>>& sets,
                                                const orbit::Site& site, orbit::Instant start, orbit::Instant end,
                                                const std::string& mask) {
  // One line per satellite goes to a single run of the script. The index i leads the line and
  // comes back in the answer, so the name need not be sent.
  std::string requests;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const std::vector<std::string> lines = linesOf(sets[i].second);
    char text[600];
    // snprintf cuts a longer text off, and with it the line end that separates this request from
    // the next. The mask is the part that can grow, so a much longer one needs a larger buffer.
    std::snprintf(text, sizeof text, "%zu|%s|%s|%.6f|%.6f|%.1f|%.3f|%.3f|%s\n", i, lines.at(1).c_str(),
                  lines.at(2).c_str(), site.latitudeDeg, site.longitudeDeg, site.heightM, start.unixSeconds,
                  end.unixSeconds, mask.c_str());
    requests += text;
  }
  ProcessOptions options;
  // The path is built from this source file's own, so the script is looked for in the folder
  // beside it and not in the station's directory.
  options.arguments = {(std::filesystem::path(__FILE__).parent_path() / "oracle" / "skyfield_mask_passes.py").string()};
  options.input = requests;
  options.deadline = std::chrono::seconds(120);
  const ProcessResult oracle = test::runProcess("/usr/bin/python3", options);
  EXPECT_EQ(oracle.exitStatus, 0) << oracle.errorOutput;
  std::vector<ReferenceStretch> stretches;
  std::istringstream lines(oracle.output);
  for (std::string line; std::getline(lines, line);) {
    std::size_t id = 0;
    ReferenceStretch r;
    // A line counts only if it gives the index and all three numbers; other output of the script
    // is passed over.
    if (std::sscanf(line.c_str(), "stretch %zu %lf %lf %lf", &id, &r.aos, &r.los, &r.top) == 4) {
      r.name = sets.at(id).first;
      stretches.push_back(r);
    }
  }
  // Put in order of AOS, as the listing is, so that both can be walked with one index.
  std::stable_sort(stretches.begin(), stretches.end(), [](const auto& a, const auto& b) { return a.aos < b.aos; });
  return stretches;
}

// The listing's text of a UTC instant.
std::string utcListingText(double seconds) {
  // The whole instant is rounded before it is split into fields. Rounding only the seconds of
  // 12:34:59.7 would give 60 and leave the minute at 34.
  orbit::CalendarTime c = orbit::calendarTime(orbit::Instant{std::round(seconds)});
  // The seconds are a double, so this removes any small error the split may leave.
  c.second = std::round(c.second);
  return listingTimeText(c);
}

// Three sources are compared: the orbit library, sked's listing and skyfield. The first two are
// both held against skyfield, so an error they share would still show.
TEST(PredictorSked, AHorizonMaskAgreesWithSkyfield) {
  // A skyline with a block of flats to the south, 50 degrees high: passes across it are cut in two.
  const std::string mask = "0:2 150:0 160:50 200:50 210:0 300:6";
  // The same site as in STATION.CFG below; change them together.
  const orbit::Site place{51.45, 5.48, 20.0};
  StationDirectory station;
  station.write("STATION.CFG", "site = 51.45 5.48 20\r\nelements = ELEMENTS.TXT\r\ndays = 2\r\n"
                               "horizon = " +
                                   mask + "\r\nsatellite = 90011 SAT1\r\nsatellite = 90012 ISS\r\n");
  station.write("ELEMENTS.TXT", lowPolar + issLike);
  ProcessOptions options;
  options.directory = station.path();
  options.fakeStart = "2026-12-21 09:00:00"; // UTC: the listing's times are UTC
  options.freezeClock = true;
  options.deadline = std::chrono::seconds(60);
  const ProcessResult sked = test::runProcess(test::programPath("sked"), options);
  ASSERT_EQ(sked.exitStatus, 0) << sked.errorOutput;
  const std::vector<std::string> listing = linesOf(station.read("SCHEDULE.DMP"));
  ASSERT_GT(listing.size(), 8u);
  // The heading repeats the mask as it was given, so a reader of the listing can see which horizon
  // the times belong to.
  EXPECT_NE(listing[2].find("   horizon mask " + mask + " (azimuth:elevation deg)"), std::string::npos) << listing[2];

  const orbit::Instant end = windowStart + 2.0 * orbit::secondsPerDay;
  const std::vector<ReferenceStretch> reference =
      skyfieldStretches({{"SAT1", lowPolar}, {"ISS", issLike}}, place, windowStart, end, mask);
  // The library to the guarantees: every stretch, AOS and LOS within half a second, the top within 0.1 degree.
  const orbit::ElementFile sets = orbit::parseElementFile(lowPolar + issLike, "");
  // The name is stored with each pass, because the sort by AOS mixes the satellites.
  std::vector<std::pair<std::string, orbit::Pass>> found;
  for (const orbit::ElementSet& set : sets.sets)
    for (const orbit::Pass& p : orbit::findPasses(orbit::Propagator(set), orbit::Observer(place), windowStart, end,
                                                  {orbit::readHorizonMask(mask).mask, 0.0})
                                    .passes)
      found.emplace_back(set.catalogNumber == 90012 ? "ISS" : "SAT1", p);
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.second.aos < b.second.aos; });
  // Both counts are checked with a fatal assertion before the loop, which uses one index for all
  // three lists.
  ASSERT_EQ(found.size(), reference.size());
  ASSERT_EQ(listing.size(), 8 + reference.size());
  int split = 0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const ReferenceStretch& r = reference[i];
    SCOPED_TRACE(r.name + " from " + utcListingText(r.aos));
    EXPECT_EQ(found[i].first, r.name);
    EXPECT_NEAR(found[i].second.aos.unixSeconds, r.aos, 0.5);
    EXPECT_NEAR(found[i].second.los.unixSeconds, r.los, 0.5);
    EXPECT_NEAR(found[i].second.maxElevationDeg, r.top, 0.1);
    // The listing: whole seconds and whole degrees of those.
    const std::string& line = listing[8 + i];
    // The name field is seven characters wide, so short names are compared with blanks behind
    // them.
    EXPECT_EQ(line.substr(0, 7), (r.name + "       ").substr(0, 7));
    // A time such as "21 Dec 26 10:00:00" takes 18 characters; AOS starts at column 20 and LOS at
    // column 40, counted from 0.
    const std::string aos = line.substr(20, 18), los = line.substr(40, 18);
    // An error within half a second can tip the rounding to the neighbouring second, so both are
    // accepted: a reference of 10.3 s allows 10, from 9.8, and 11, from 10.8.
    EXPECT_TRUE(aos == utcListingText(r.aos - 0.5) || aos == utcListingText(r.aos + 0.5)) << aos;
    EXPECT_TRUE(los == utcListingText(r.los - 0.5) || los == utcListingText(r.los + 0.5)) << los;
    const long top = std::stol(line.substr(61, 4));
    // The same for the top with 0.1 degrees: 10.45 allows 10, from 10.35, and 11, from 10.55.
    EXPECT_TRUE(top == std::lround(r.top - 0.1) || top == std::lround(r.top + 0.1)) << line;
    // Looks back over all earlier stretches, since one of the other satellite may lie between two
    // halves. A gap under five minutes means a cut pass, as the next turn comes more than an hour
    // later.
    for (std::size_t j = 0; j < i; ++j)
      split += reference[j].name == r.name && r.aos - reference[j].los < 300.0;
  }
  EXPECT_GT(split, 0); // the block cut some pass in two
}

// Follows the elements through two programs: sked writes them to the bulletin, teb reads that and
// updates IT.ORB, and the test reads the numbers back from the bytes.
TEST(PredictorSked, TheBulletinGivesTebTheSameElements) {
  StationDirectory station;
  station.write("STATION.CFG", "site = 51.45 5.48 20\r\nelements = A.TLE\r\nelements = B.TLE\r\n");
  station.write("A.TLE", lowPolar);
  station.write("B.TLE", issLike);
  station.write("TEB.CFG", station.path().string() + " ; IT.ORB is here\r\nBULLETIN.TXT ; from sked\r\n");
  // Record 2 belongs to 12345, which is in neither element file, so only records 1 and 3 may
  // change. The order differs from that of the element files, so teb has to match by number and
  // not by place.
  const std::string before = test::orbitFileBytes({"90012", "12345", "90011"});
  station.write("IT.ORB", before);
  // sked must run before teb, which takes the bulletin under the name given in TEB.CFG.
  const ProcessResult sked = run(station, "sked", {"--bulletin", "BULLETIN.TXT"});
  ASSERT_EQ(sked.exitStatus, 0) << sked.errorOutput;
  ASSERT_EQ(run(station, "teb").exitStatus, 0);
  const std::string after = station.read("IT.ORB");
  test::expectOnlyElementFieldsChanged(before, after, {1, 3});
  // teb converts with its own value of pi, good to about 1e-12.
  constexpr double radians = std::numbers::pi / 180.0;
  // 40587 is the Modified Julian Date of 1 January 1970. One day is taken off because element sets
  // count 1 January as day 1: 1 January 2026 is 61041, so day 354.5 becomes 61040 + 354.5 =
  // 61394.5, noon on 20 December.
  const double mjd2026 = 40587.0 + orbit::instantFromCalendar(2026, 1, 1, 0, 0, 0.0).unixSeconds / 86400.0 - 1.0;
  // Angles are in degrees, as in the element lines, and are turned into radians for the
  // comparison. decay is a float because the record stores it in single precision.
  struct Record {
    int number;
    double inclination, raan, eccentricity, perigee, anomaly, motion;
    float decay;
    int32_t revolution;
  };
  // The values are read off the two sets above. The eccentricity has no point there, so 0012000
  // means 0.0012, and the revolution number stands just before the final checksum digit: 100009
  // gives 10000.
  for (const Record& r : {Record{3, 98.7, 120.0, 0.0012, 90.0, 270.0, 14.2, 0.000005f, 10000},
                          Record{1, 51.64, 200.0, 0.0005, 60.0, 300.0, 15.5, 0.0001f, 20000}}) {
    SCOPED_TRACE(r.number);
    const std::size_t at = test::recordStartAt(r.number);
    // The seven doubles lie side by side, eight bytes each, from offset 61 to 109. Angles get a
    // wider tolerance than motion and eccentricity, because they are multiplied by teb's own pi.
    EXPECT_NEAR(test::doubleAt(after, at + 61), mjd2026 + 354.5, 1e-9);
    EXPECT_NEAR(test::doubleAt(after, at + 69), r.anomaly * radians, 1e-10);
    EXPECT_NEAR(test::doubleAt(after, at + 77), r.motion, 1e-12);
    EXPECT_NEAR(test::doubleAt(after, at + 85), r.inclination * radians, 1e-10);
    EXPECT_NEAR(test::doubleAt(after, at + 93), r.eccentricity, 1e-15);
    EXPECT_NEAR(test::doubleAt(after, at + 101), r.perigee * radians, 1e-10);
    EXPECT_NEAR(test::doubleAt(after, at + 109), r.raan * radians, 1e-10);
    EXPECT_FLOAT_EQ(test::singleAt(after, at + 121), r.decay);
    EXPECT_EQ(test::int32At(after, at + 129), r.revolution);
  }
}

// Puts one kind of trouble on each satellite in a single run. The run must still end with status
// 0, name each trouble and list the passes of the satellites that have any.
TEST(PredictorSked, WarningsLeaveTheOtherSatellitesPredicted) {
  StationDirectory station;
  std::string badSum = lowPolar;
  // Turns 9996 into 8996, so the digits of the line add up to one less than before and no longer
  // agree with the 6 at the end.
  badSum[badSum.find("9996")] = '8'; // line 1's checksum
  // A southern site on the far side of the Earth from the geostationary satellite.
  const double longitude = std::remainder(geostationaryLongitude() + 180.0, 360.0);
  station.write("STATION.CFG", "site = -33.92 " + number(longitude) +
                                   " 10\r\n"
                                   "elements = K.TXT\r\n"
                                   "age limit = 0.5\r\n"
                                   "satellite = 90011 SAT1\r\n"
                                   "satellite = 90012 ISS\r\n"
                                   "satellite = 90014 GEO\r\n"
                                   "satellite = 12345 GONE\r\n"
                                   "satellite = 90015 DOWN\r\n"
                                   "time zone = Europe/Berlin\r\n");
  // A file of 25 sets that cannot be read: 20 are named, the rest counted.
  std::string unreadable;
  // The numbers run from 91000 to 91024, none of which the satellite table asks for, so these sets
  // add warnings but take no satellite away.
  for (int i = 0; i < 25; ++i)
    unreadable += "1 9" + std::to_string(1000 + i) + "U bad\n2 9" + std::to_string(1000 + i) + " bad\n";
  // Added at the end, so that the line numbers quoted in the warnings do not move.
  station.write("STATION.CFG", station.read("STATION.CFG") + "elements = BAD.TXT\r\n");
  station.write("BAD.TXT", unreadable);
  // The geostationary text has no line end of its own; without the one added here the next
  // satellite's name would run into its last line.
  station.write("K.TXT", badSum + issLike + geostationary + "\r\n" + decaying);
  const ProcessResult sked = run(station, "sked");
  ASSERT_EQ(sked.exitStatus, 0) << sked.errorOutput;
  const std::string& e = sked.errorOutput;
  EXPECT_NE(e.find("sked: warning: K.TXT:2: bad checksum: set skipped\n"), std::string::npos) << e;
  // One for the bad checksum in K.TXT and 20 for BAD.TXT; the other 5 appear only as a number in
  // the next message.
  EXPECT_EQ(test::countOf(e, ": set skipped\n"), 1 + 20) << e;
  EXPECT_NE(e.find("sked: warning: BAD.TXT: 5 more skipped, not named one by one\n"), std::string::npos) << e;
  // Only ISS and DOWN have passes.
  EXPECT_NE(sked.output.find(" passes of 2 satellites from "), std::string::npos) << sked.output;
  EXPECT_NE(e.find("sked: warning: STATION.CFG:4: satellite SAT1 (90011) is in no element file: not predicted\n"),
            std::string::npos)
      << e;
  EXPECT_NE(e.find("STATION.CFG:7: satellite GONE (12345)"), std::string::npos) << e;
  // From noon on 20 December to 09:00 UTC on the 21st is 21 hours, or 0.875 days, printed as 0.9
  // and above the limit of 0.5.
  EXPECT_NE(e.find("sked: warning: the elements of ISS (90012) are 0.9 days old at the start of the window "
                   "(age limit 0.5 days)\n"),
            std::string::npos)
      << e;
  EXPECT_NE(e.find("sked: GEO (90014) never rises above the horizon in the window: no pass listed\n"),
            std::string::npos)
      << e;
  // The listing is in Berlin time, so 14:29 UTC reads 15:29. The text looked for stops after the
  // tens of minutes, which leaves some room for the exact moment.
  EXPECT_NE(e.find("sked: warning: DOWN (90015): its elements give no orbit from 21 Dec 26 15:2"), std::string::npos)
      << e;
  EXPECT_NE(e.find(" on (mean eccentricity out of range): passes listed up to then\n"), std::string::npos) << e;
  const std::vector<std::string> listing = linesOf(station.read("SCHEDULE.DMP"));
  ASSERT_GT(listing.size(), 9u);
  // DOWN is not named as old: its epoch, day 355.33333333, is 08:00 UTC on 21 December, only an
  // hour before the window.
  EXPECT_NE(listing[5].find("WARNING:    elements older than 0.5 days: ISS 0.9 days; GEO 0.9 days"), std::string::npos)
      << listing[5];
  for (std::size_t i = 8; i < listing.size(); ++i)
    EXPECT_TRUE(listing[i].starts_with("ISS    90012") || listing[i].starts_with("DOWN   90015")) << listing[i];
}

// A listing without passes names a satellite that can have none here as what it is, not as old elements: the
// geostationary satellite over the site stays up, and the count has no satellite to give.
TEST(PredictorSked, AGeostationarySatelliteIsNamedInTheEmptyListing) {
  StationDirectory station;
  // On the equator at the satellite's own longitude it stands almost overhead, so it can neither
  // rise nor set in the window.
  station.write("STATION.CFG", "site = 0 " + number(geostationaryLongitude()) +
                                   " 10\r\nelements = G.TXT\r\nsatellite = 90014 GEO\r\ntime zone = Europe/Berlin\r\n");
  station.write("G.TXT", geostationary + "\r\n");
  const ProcessResult sked = run(station, "sked");
  const std::vector<std::string> listing = linesOf(station.read("SCHEDULE.DMP"));
  // The heading and the single line that takes the place of the passes.
  ASSERT_EQ(listing.size(), 9u) << sked.errorOutput;
  EXPECT_EQ(listing[8], "No pass in the window: GEO is geostationary and stays Up");
  EXPECT_NE(sked.output.find("sked: 0 passes from 21 Dec 26 10:00:00 to "), std::string::npos) << sked.output;
}

// Each wrong value and option has its case in the settings' own tests; here the exit statuses of the program: 2
// for wrong settings or options, 1 for a listing it cannot make.
TEST(PredictorSked, WrongInputStopsWithItsPlaceAndWritesNothing) {
  struct Case {
    const char* what;
    // No value means that STATION.CFG is not written at all, which is a different case from an
    // empty file.
    std::optional<std::string> settings;
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  const std::string good = "site = 51.45 5.48 20\r\nelements = E.TXT\r\n";
  const std::vector<Case> cases = {
      {"latitude beyond 90",
       "elements = E.TXT\r\nsite = 95 5 0\r\n",
       {},
       2,
       "sked: STATION.CFG:2: latitude must lie between -90 and 90 degrees (\"95\")\n"},
      {"unknown key", good + "colour = blue\r\n", {}, 2, "sked: STATION.CFG:3: unknown key \"colour\"\n"},
      {"no settings file", std::nullopt, {}, 2, "sked: STATION.CFG: cannot read: No such file or directory\n"},
      {"bad option value",
       good,
       {"--days", "many"},
       2,
       "sked: --days: days must lie above 0 and at most 366 (\"many\")\n"},
      {"unknown option", good, {"--colour"}, 2, "sked: --colour: unknown option (sked --help lists them)\n"},
      {"missing element file",
       good + "elements = NONE.TXT\r\n",
       {},
       1,
       "sked: STATION.CFG:3: element file NONE.TXT: cannot read: No such file or directory\n"},
      {"an element file without a set",
       "site = 51.45 5.48 20\r\nelements = STATION.CFG\r\n",
       {},
       1,
       "sked: no element set in any element file\n"},
      {"no satellite of the table",
       good + "satellite = 12345 GONE\r\n",
       {},
       1,
       "sked: none of the satellites of STATION.CFG is in the element files\n"},
      {"a bulletin that cannot be written",
       good,
       {"--bulletin", "NO/B.TXT"},
       1,
       "sked: NO/B.TXT: cannot write: Path not found\n"},
      {"a listing that cannot be written, with a bulletin that could",
       good,
       {"--bulletin", "B.TXT", "--output", "NO/S.DMP"},
       1,
       "sked: NO/S.DMP: cannot write: Path not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, so that no file of an earlier run can be taken for a result
    // of this one.
    StationDirectory station;
    if (c.settings)
      station.write("STATION.CFG", *c.settings);
    station.write("E.TXT", issLike);
    // An old listing is put in place to catch a run that empties or replaces it before it finds
    // the error.
    station.write("SCHEDULE.DMP", "the old listing\r\n");
    const ProcessResult sked = run(station, "sked", c.arguments, false);
    EXPECT_EQ(sked.exitStatus, c.status);
    EXPECT_NE(sked.errorOutput.find(c.message), std::string::npos) << sked.errorOutput;
    EXPECT_EQ(station.read("SCHEDULE.DMP"), "the old listing\r\n");
    // Counts the files: E.TXT, SCHEDULE.DMP and, where the case has one, STATION.CFG. Anything
    // left behind fails here, such as the bulletin B.TXT of the last case, which could be written
    // although the listing could not.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(station.path()), {}), c.settings ? 3 : 2);
  }
}

// One time base for the station: the listing is made in STATION.CFG's time zone (without one, the machine's)
// whatever TZ sked is started with, and its hour offset is ZAV.CFG's, which zav counts with.
TEST(PredictorSked, TheListingsTimeBaseIsTheStationsWhateverTheEnvironment) {
  struct Case {
    const char* what;
    std::string settings;  // after the site and the element file
    std::string zavOffset; // ZAV.CFG's fourth line; empty: no ZAV.CFG
    const char* header;    // in the listing's time line
  };
  const std::vector<Case> cases = {
      {"the station's zone", "time zone = Europe/Berlin\r\n", "", "(TZ Europe/Berlin) less 0 h"},
      {"the machine's zone", "", "", "local time less 0 h"},
      {"ZAV.CFG's hour offset", "time zone = Europe/Berlin\r\n", "1", "(TZ Europe/Berlin) less 1 h"},
      {"the same hour offset in both files", "hour offset = -2\r\n", "-2", " less -2 h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StationDirectory station;
    station.write("STATION.CFG", "site = 51.45 5.48 20\r\nelements = E.TXT\r\ndays = 1\r\n" + c.settings);
    station.write("E.TXT", issLike);
    // The offset is read from the fourth line of ZAV.CFG, so the three lines before it have to
    // stay even though this test does not look at them.
    if (!c.zavOffset.empty())
      station.write("ZAV.CFG", ". ; directory\r\n60\r\n300\r\n" + c.zavOffset + " ; hour offset\r\n2\r\n");
    std::vector<std::string> listings;
    // Two zones far apart on either side of Berlin, then no value, for a run without a TZ of its
    // own.
    for (const std::optional<std::string>& zone :
         {std::optional<std::string>("America/Denver"), std::optional<std::string>("Asia/Tokyo"),
          std::optional<std::string>()}) {
      ProcessOptions options;
      options.directory = station.path();
      // These runs use the real clock, so the start is given as an option; otherwise each listing
      // would begin at a different moment and the three could not be compared.
      options.arguments = {"--start", localStart};
      options.environment = {{"TZ", zone}};
      const ProcessResult sked = test::runProcess(test::programPath("sked"), options);
      ASSERT_EQ(sked.exitStatus, 0) << sked.errorOutput;
      // Without a TZ in the environment there is nothing that could differ from the station's
      // zone, so the note is expected only with one.
      if (zone) {
        EXPECT_NE(sked.errorOutput.find("sked: note: TZ=" + *zone + " of the environment is not the station's"),
                  std::string::npos)
            << sked.errorOutput;
      }
      listings.push_back(station.read("SCHEDULE.DMP"));
    }
    // Equal texts show that TZ had no say in the times or in the heading.
    EXPECT_EQ(listings[0], listings[1]);
    EXPECT_EQ(listings[0], listings[2]);
    EXPECT_NE(listings[0].find(c.header), std::string::npos) << listings[0];
    EXPECT_EQ(listings[0].find("Denver"), std::string::npos);
  }
}

// A time base the station cannot count in is refused before anything is written, naming the files.
TEST(PredictorSked, AConflictingTimeBaseIsRefused) {
  struct Case {
    const char* what;
    std::string settings;
    std::vector<std::string> arguments;
    const char* message;
  };
  // ZAV.CFG gives 0 in each case. The first two rows differ from it, once in the settings and once
  // on the command line; the last two name a zone that must be refused. A path would lead out of
  // the zone database, so it has to be refused as a name.
  const std::vector<Case> cases = {
      {"another hour offset than ZAV.CFG's",
       "hour offset = 2\r\n",
       {},
       "sked: STATION.CFG: hour offset 2 differs from ZAV.CFG's 0 (its line 4), which zav counts with"},
      {"another hour offset on the command line", "", {"--hour-offset", "3"}, "hour offset 3 differs from ZAV.CFG's 0"},
      {"a zone the database does not hold",
       "time zone = Mars/Olympus\r\n",
       {},
       "sked: STATION.CFG:3: time zone must name a zone of the time zone database, such as Europe/Berlin or UTC "
       "(\"Mars/Olympus\")"},
      {"a path for a zone", "time zone = ../../etc/passwd\r\n", {}, "time zone must name a zone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StationDirectory station;
    station.write("STATION.CFG", "site = 51.45 5.48 20\r\nelements = E.TXT\r\n" + c.settings);
    station.write("E.TXT", issLike);
    station.write("ZAV.CFG", ". ; directory\r\n60\r\n300\r\n0 ; hour offset\r\n2\r\n");
    const ProcessResult sked = run(station, "sked", c.arguments, false);
    // The status for wrong settings. No listing was put there beforehand, so its absence shows
    // that none was begun.
    EXPECT_EQ(sked.exitStatus, 2);
    EXPECT_NE(sked.errorOutput.find(c.message), std::string::npos) << sked.errorOutput;
    EXPECT_FALSE(station.exists("SCHEDULE.DMP"));
  }
}

// The batch files read a setting through sked: its value as given, nothing when the file gives none, and a
// wrong file or key refused as every run refuses it.
TEST(PredictorSked, PrintSettingTellsTheBatchFilesAValue) {
  StationDirectory station;
  const auto print = [&](const std::string& key) { return run(station, "sked", {"--print-setting", key}, false); };
  EXPECT_EQ(print("time zone").output, ""); // no STATION.CFG: the default
  // The key is written with two blanks and a comment follows the value: the key must still be
  // recognised and only the value printed.
  station.write("STATION.CFG", "site = 51.45 5.48 20\r\ntime  zone = America/Denver # the shack's\r\n");
  EXPECT_EQ(print("time zone").output, "America/Denver\n");
  // days is a known key that the file leaves out, so nothing is printed, not even the default.
  EXPECT_EQ(print("days").output, "");
  const ProcessResult unknown = print("colour");
  EXPECT_EQ(unknown.exitStatus, 2);
  EXPECT_NE(unknown.errorOutput.find("unknown key \"colour\""), std::string::npos) << unknown.errorOutput;
  // The zone is right but the latitude above it is not. The whole file must be checked before a
  // value is printed, so the output stays empty.
  station.write("STATION.CFG", "site = 95 5 0\r\ntime zone = UTC\r\n");
  const ProcessResult wrong = print("time zone");
  EXPECT_EQ(wrong.exitStatus, 2);
  EXPECT_EQ(wrong.output, "");
}

TEST(PredictorSked, OptionsOverrideTheSettingsFile) {
  StationDirectory station;
  // NONE.TXT does not exist, so a run that still used the file's own elements line would stop with
  // status 1.
  station.write("STATION.CFG", "site = 10 10 0\r\nelements = NONE.TXT\r\n"); // both overridden below
  station.write("E.TXT", geostationary);
  const std::string below = number(geostationaryLongitude());
  // Options are given in both forms, with the value as the next argument and, for --days, behind
  // an equals sign.
  const ProcessResult sked = run(station, "sked",
                                 {"--site", "0 " + below + " 0", "--elements", "E.TXT", "--days=1", "--start",
                                  "2026-12-22 00:00:00", "--output", "OUT.DMP"});
  ASSERT_EQ(sked.exitStatus, 0) << sked.errorOutput;
  EXPECT_NE(sked.errorOutput.find("sked: GEO (90014) stays above the horizon for the whole window"), std::string::npos)
      << sked.errorOutput;
  const std::vector<std::string> listing = linesOf(station.read("OUT.DMP"));
  ASSERT_EQ(listing.size(), 9u);
  EXPECT_NE(listing[1].find("latitude 0 N   longitude "), std::string::npos) << listing[1];
  EXPECT_NE(listing[2].find("22 Dec 26 00:00:00 to 23 Dec 26 00:00:00   1 days"), std::string::npos) << listing[2];
  EXPECT_NE(listing[8].find("Up"), std::string::npos);
  // --output replaces the usual name, so the listing must not be written under both.
  EXPECT_FALSE(station.exists("SCHEDULE.DMP"));

  // Without passes drim reads the listing to its end and finds it stale, leaving AOS.DMP alone.
  station.write("SCHEDULE.DMP", station.read("OUT.DMP"));
  station.write("DRIM.CFG", ";\r\n0\r\n");
  const ProcessResult drim = run(station, "drim");
  EXPECT_NE(drim.output.find("older than system time"), std::string::npos) << drim.output;
  EXPECT_FALSE(station.exists("AOS.DMP"));
}

// The kit's UPDATE.BAT with the programs on PATH: sked makes the listing and the bulletin from the kit's element
// file, drim the pass file, teb updates the orbit file; run again, it predicts only after the elements change.
TEST(PredictorSked, TheKitsUpdateGoesFromElementsToThePassFile) {
  StationDirectory station;
  // This file lies in the tests folder, so two steps up lead to the root, where examples is.
  const std::filesystem::path kit =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "examples" / "station";
  // A listing of the kit must not come along: the update skips the prediction while the listing is
  // newer than the elements, and the first run has to make its own.
  for (const auto& entry : std::filesystem::directory_iterator(kit))
    if (entry.path().filename().string().front() != '.' && entry.path().filename() != "SCHEDULE.DMP")
      std::filesystem::copy(entry.path(), station.path() / entry.path().filename());
  const std::string orbitBefore = station.read("IT.ORB");
  // getenv returns a null pointer when PATH is not set, and a std::string must not be built from
  // that, hence the fallback further down.
  const char* path = std::getenv("PATH");
  // Each call starts the batch file under the same frozen clock, so the runs differ only in the
  // files changed between them.
  auto update = [&]() {
    ProcessOptions options;
    options.directory = station.path();
    options.arguments = {"START"};
    // libfaketime would show the files' times as the fake clock's (NO_FAKE_STAT keeps them real).
    options.environment = {{"TZ", "UTC"},
                           {"NO_FAKE_STAT", "1"},
                           {"PATH", std::string(STATION_BIN_DIR) + ":" + (path ? path : "/usr/bin:/bin")}};
    options.fakeStart = "2026-12-18 10:00:00";
    options.freezeClock = true;
    options.deadline = std::chrono::seconds(60);
    ProcessResult result = test::runProcess(station.file("UPDATE.BAT"), options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
    return result;
  };

  const ProcessResult first = update();
  EXPECT_NE(first.output.find("passes of 2 satellites from 18 Dec 26 10:00:00 to 25 Dec 26 10:00:00"),
            std::string::npos)
      << first.output << first.errorOutput;
  const std::string listing = station.read("SCHEDULE.DMP");
  EXPECT_TRUE(listing.starts_with("ITPASS"));
  const std::vector<std::string> passFile = linesOf(station.read("AOS.DMP"));
  ASSERT_GT(passFile.size(), 20u);
  // Only the two satellites of the table reach the pass file, while the bulletin checked next
  // carries the others too.
  for (const std::string& line : passFile)
    EXPECT_TRUE(line.starts_with("SAT1,") || line.starts_with("SAT2,")) << line;
  const std::string bulletin = station.read("KEPS.TXT");
  EXPECT_TRUE(bulletin.starts_with("Keplerian elements written by sked")) << bulletin;
  EXPECT_NE(bulletin.find("Satellite: SAT4\r\n"), std::string::npos); // every satellite of the element file
  const std::string orbit = station.read("IT.ORB");
  const double mjd2026 = 40587.0 + orbit::instantFromCalendar(2026, 1, 1, 0, 0, 0.0).unixSeconds / 86400.0 - 1.0;
  // Day 350.51234567 is 16 December, shortly after 12:17 UTC; the second record's 351.25 is 17
  // December 06:00. Different epochs show that each record got its own satellite's elements.
  EXPECT_NEAR(test::doubleAt(orbit, test::recordStartAt(1) + 61), mjd2026 + 350.51234567, 1e-9);
  EXPECT_NEAR(test::doubleAt(orbit, test::recordStartAt(2) + 61), mjd2026 + 351.25, 1e-9);
  test::expectOnlyElementFieldsChanged(orbitBefore, orbit, {1, 2});

  // Nothing has changed since the first run, so the listing must be kept and not predicted again.
  const ProcessResult again = update();
  EXPECT_NE(again.output.find("not predicted again"), std::string::npos) << again.output;
  EXPECT_EQ(station.read("SCHEDULE.DMP"), listing);

  // The update goes by file times. Setting the element file one second later than the listing
  // avoids a wait, and does not depend on how finely the file system keeps times.
  const auto listed = std::filesystem::last_write_time(station.file("SCHEDULE.DMP"));
  std::filesystem::last_write_time(station.file("ELEMENTS.TXT"), listed + std::chrono::seconds(1));
  const ProcessResult fresh = update();
  EXPECT_NE(fresh.output.find("passes of 2 satellites"), std::string::npos) << fresh.output;

  // drim's settings changed: the pass file is made again from the same listing, with the new minimum.
  const std::string passes = station.read("AOS.DMP");
  // The minimum rises to 60 degrees, which can only drop passes, so a shorter pass file shows that
  // drim ran again.
  station.write("DRIM.CFG", "SAT1 ;\r\n60 ; minimum elevation\r\n");
  std::filesystem::last_write_time(station.file("DRIM.CFG"),
                                   std::filesystem::last_write_time(station.file("AOS.DMP")) + std::chrono::seconds(1));
  update();
  EXPECT_LT(linesOf(station.read("AOS.DMP")).size(), linesOf(passes).size());

  // Fetched elements (a local file through curl): a file with sets of other satellites only, an empty one and
  // a missing one leave the station's element file as it was; one with the station's satellites replaces it.
  const std::string elements = station.read("ELEMENTS.TXT");
  // A file address lets curl fetch from the station's own directory, so the test needs no network.
  station.write("STATION.CFG",
                station.read("STATION.CFG") + "elements url = file://" + station.file("FETCHED.TXT").string() + "\n");
  struct Fetch {
    const char* what;
    // No value leaves FETCHED.TXT missing, and curl then ends with 37, its status for a file it
    // cannot read.
    std::optional<std::string> fetched;
    const char* warning;
  };
  const std::vector<Fetch> kept = {
      {"other satellites only", lowPolar + issLike, "holds 2 element sets but none of the satellites of STATION.CFG"},
      {"no set", "nothing here\r\n", "holds no element set"},
      {"a failed download", std::nullopt, "failed (curl exit status 37)"},
  };
  for (const Fetch& f : kept) {
    SCOPED_TRACE(f.what);
    // Takes away the file of the case before; without this the failed download would find it and
    // succeed. Removing a file that is not there is no error.
    std::filesystem::remove(station.file("FETCHED.TXT"));
    if (f.fetched)
      station.write("FETCHED.TXT", *f.fetched);
    const ProcessResult fetch = update();
    EXPECT_NE(fetch.errorOutput.find(f.warning), std::string::npos) << fetch.errorOutput;
    EXPECT_NE(fetch.errorOutput.find("ELEMENTS.TXT stays as it was"), std::string::npos) << fetch.errorOutput;
    // The whole text is compared, so a file replaced first and only then judged would show.
    EXPECT_EQ(station.read("ELEMENTS.TXT"), elements);
  }
  // The kit's sets and one more make the 4 in the message. The station's own satellites are among
  // them, which is what lets this file replace the old one.
  station.write("FETCHED.TXT", elements + lowPolar);
  const ProcessResult fetched = update();
  EXPECT_NE(fetched.output.find("sked: fetched 4 element sets into ELEMENTS.TXT"), std::string::npos)
      << fetched.output << fetched.errorOutput;
  EXPECT_EQ(station.read("ELEMENTS.TXT"), elements + lowPolar);
}

TEST(PredictorSked, HelpAndVersion) {
  StationDirectory station;
  // The directory is empty: neither option may depend on a settings file.
  const ProcessResult help = run(station, "sked", {"--help"}, false);
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: sked [OPTION]...")) << help.output;
  const ProcessResult version = run(station, "sked", {"--version"}, false);
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output, "sked 1.16\n");
}

} // namespace
} // namespace station
