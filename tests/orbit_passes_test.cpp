// The pass search against a dense scan of the same propagator: one elevation a second, crossings interpolated,
// the top found by a finer scan. Whatever the orbit theory, the search must find the very passes the scan sees.

#include "orbit/passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>

namespace {

// Fields not set here, the drag terms among them, keep the defaults of ElementSet. The epoch is
// noon on 20 December 2026, twelve hours before windowStart.
orbit::ElementSet orbitOf(double inclination, double eccentricity, double perigee, double meanMotion,
                          double raan = 40.0) {
  orbit::ElementSet e;
  e.name = "TEST";
  e.catalogNumber = 99999;
  e.epochYear = 2026;
  e.epochDay = 354.5;
  e.inclinationDeg = inclination;
  e.eccentricity = eccentricity;
  e.argumentOfPerigeeDeg = perigee;
  e.raanDeg = raan;
  e.meanAnomalyDeg = 10.0;
  e.meanMotion = meanMotion;
  return e;
}

const orbit::ElementSet issLike = orbitOf(51.64, 0.0005, 90.0, 15.50);
const orbit::ElementSet polarLow = orbitOf(97.6, 0.0012, 120.0, 14.90);
// About two revolutions a day on a long ellipse. With the perigee at 270 degrees the apogee lies
// far north, so passes there last for hours, unlike the minutes of the low orbits.
const orbit::ElementSet molniya = orbitOf(63.4, 0.72, 270.0, 2.006);
const orbit::ElementSet geostationary = orbitOf(0.03, 0.0002, 0.0, 1.00273);

const orbit::Instant windowStart = orbit::instantFromCalendar(2026, 12, 21, 0, 0, 0.0);

// Times are Unix seconds. The top starts at -90 so that the first elevation met replaces it.
struct ScanPass {
  double aos = 0.0, los = 0.0, top = -90.0;
};

// Two measures are kept because a mask separates them: the height decides when a span begins and
// ends, the elevation decides its top.
struct Look {
  double height = 0.0;    // above the horizon at the satellite's azimuth
  double elevation = 0.0; // above the horizon plane
};

// The propagation status is not looked at, so callers must keep to times for which the propagator
// gives an orbit.
Look lookAt(const orbit::Propagator& p, const orbit::Observer& o, double t, const orbit::HorizonMask& horizon) {
  const orbit::Instant at{t};
  const orbit::LookAngles look = o.lookFromTeme(p.at(at).state, at);
  return {look.elevationDeg - horizon.elevationAt(look.azimuthDeg), look.elevationDeg};
}

// Every span above the horizon met in [from, to), scanned second by second; the top is the highest elevation.
std::vector<ScanPass> scan(const orbit::Propagator& p, const orbit::Observer& o, double from, double to,
                           const orbit::HorizonMask& horizon) {
  std::vector<ScanPass> passes;
  // Holds a span from its rise to its set. A satellite already up at the start opens no span, and
  // one still up at the end is never added. The search does list a pass in progress at the start,
  // so equal counts need a window that begins with the satellite down.
  std::optional<ScanPass> current;
  double best = 0.0; // the second of the highest elevation so far
  double previous = lookAt(p, o, from, horizon).height;
  for (double t = from + 1.0; t < to; t += 1.0) {
    const Look look = lookAt(p, o, t, horizon);
    const double h = look.height;
    // A straight line between the two samples: from -0.2 to 0.3 the crossing lies 0.4 s after the
    // earlier one. The value has a meaning just where the sign changes, and it is used nowhere
    // else.
    const double crossing = t - 1.0 + previous / (previous - h);
    // Zero counts as below, here and at the set, so a sample of exactly zero cannot open or close
    // a span twice.
    if (previous <= 0.0 && h > 0.0) {
      current = ScanPass{crossing, 0.0, -90.0};
      best = crossing;
    }
    // Comes after the opening above, so the first second above the horizon already counts towards
    // the top.
    if (current && h > 0.0 && look.elevation > current->top) {
      current->top = look.elevation;
      best = t;
    }
    // The fine scan is held between rise and set because a mask can cut a span while the satellite
    // still climbs. The highest point is then at an end, and looking past it would give an
    // elevation from behind the mask.
    if (current && previous > 0.0 && h <= 0.0) {
      // The top refined around its best second, within the span.
      for (double u = std::max(current->aos, best - 1.0); u <= std::min(crossing, best + 1.0); u += 0.01)
        current->top = std::max(current->top, lookAt(p, o, u, horizon).elevation);
      current->los = crossing;
      passes.push_back(*current);
      current.reset();
    }
    previous = h;
  }
  return passes;
}

struct Case {
  const char* what;
  orbit::ElementSet elements;
  orbit::Site site;
  double days;
};

TEST(PassSearch, FindsEveryPassTheDenseScanSees) {
  const Case cases[] = {
      {"ISS-like over a northern site", issLike, {52.1, 4.4, 0.0}, 2.0},
      {"low polar orbit near the pole", polarLow, {78.2, 15.6, 10.0}, 1.5},
      {"low polar orbit, southern site west of Greenwich", polarLow, {-34.6, -58.4, 25.0}, 2.0},
      {"Molniya over a northern site", molniya, {55.7, 37.6, 150.0}, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const orbit::Propagator p(c.elements);
    const orbit::Observer o(c.site);
    const orbit::Instant end = windowStart + c.days * orbit::secondsPerDay;
    const orbit::PassSearchResult found = orbit::findPasses(p, o, windowStart, end, {});
    std::vector<ScanPass> expected = scan(p, o, windowStart.unixSeconds, end.unixSeconds, {});
    // Without a pass in the scan, the comparisons below would hold for a search that finds
    // nothing.
    ASSERT_FALSE(expected.empty());
    // Stops the test on a different count, since the loop indexes both lists by the same number.
    ASSERT_EQ(found.passes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(found.passes[i].aos.unixSeconds, expected[i].aos, 0.5) << "pass " << i;
      EXPECT_NEAR(found.passes[i].los.unixSeconds, expected[i].los, 0.5) << "pass " << i;
      EXPECT_NEAR(found.passes[i].maxElevationDeg, expected[i].top, 0.1) << "pass " << i;
      // With a flat horizon the top lies strictly inside the pass. The mask test below has to be
      // looser.
      EXPECT_GT(found.passes[i].culmination, found.passes[i].aos);
      EXPECT_LT(found.passes[i].culmination, found.passes[i].los);
    }
    EXPECT_FALSE(found.alwaysUp || found.neverUp || found.decayed);
  }
}

TEST(PassSearch, ShortGrazingPassesAreFound) {
  // The horizon raised to just under the top of a low pass leaves a pass of a few seconds.
  const orbit::Propagator p(issLike);
  const orbit::Observer o({52.1, 4.4, 0.0});
  const orbit::Instant end = windowStart + orbit::secondsPerDay;
  const orbit::PassSearchResult all = orbit::findPasses(p, o, windowStart, end, {});
  // Points into all.passes, so that result must stay alive and unchanged while low is in use.
  const orbit::Pass* low = nullptr;
  for (const orbit::Pass& pass : all.passes)
    if (!low || pass.maxElevationDeg < low->maxElevationDeg)
      low = &pass;
  ASSERT_NE(low, nullptr);
  // Only the last hundredth of a degree of the lowest pass stays above this horizon, while the
  // higher passes are merely shortened.
  const double horizon = low->maxElevationDeg - 0.01;
  const orbit::PassSearchResult found = orbit::findPasses(p, o, windowStart, end, {horizon, 0.0});
  const std::vector<ScanPass> expected = scan(p, o, windowStart.unixSeconds, end.unixSeconds, horizon);
  ASSERT_EQ(found.passes.size(), expected.size());
  bool shortOne = false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Shows that the raised horizon really left a pass under 30 s. Otherwise the test could
    // succeed without its subject.
    shortOne = shortOne || expected[i].los - expected[i].aos < 30.0;
    EXPECT_NEAR(found.passes[i].aos.unixSeconds, expected[i].aos, 0.5);
    EXPECT_NEAR(found.passes[i].los.unixSeconds, expected[i].los, 0.5);
  }
  EXPECT_TRUE(shortOne);
}

// Uses EXPECT because googletest's ASSERT macros return without a value and so cannot stand in a
// function that returns a mask.
orbit::HorizonMask maskOf(std::string_view text) {
  const orbit::HorizonReading read = orbit::readHorizonMask(text);
  EXPECT_EQ(read.error, "") << text;
  return read.mask;
}

TEST(PassSearch, EachStretchAboveAMaskIsAPass) {
  struct MaskCase {
    const char* what;
    orbit::ElementSet elements;
    orbit::Site site;
    const char* mask;
    double minimumElevation;
  };
  const MaskCase cases[] = {
      {"a skyline of roofs and trees", issLike, {52.1, 4.4, 0.0}, "0:5 60:25 120:3 200:15 300:8 350:-2", 0.0},
      // A block of flats to the south, 50 degrees high: passes across it are cut in two.
      {"a block that splits passes", issLike, {52.1, 4.4, 0.0}, "150:0 160:50 200:50 210:0", 0.0},
      {"the same, each stretch held to the minimum", issLike, {52.1, 4.4, 0.0}, "150:0 160:50 200:50 210:0", 15.0},
      {"a mask across north near the pole", polarLow, {78.2, 15.6, 10.0}, "10:20 30:2 330:2 350:20", 0.0},
      // A mast due north, two degrees wide, standing across the mask's wrap from 359 to 0.
      {"a steep wall across the wrap", polarLow, {78.2, 15.6, 10.0}, "0:40 1:0 359:0", 0.0},
      {"a mask high all round: short passes", issLike, {52.1, 4.4, 0.0}, "0:30 90:25 180:35 270:25", 0.0},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.what);
    const orbit::Propagator p(c.elements);
    const orbit::Observer o(c.site);
    const orbit::HorizonMask mask = maskOf(c.mask);
    const orbit::Instant end = windowStart + 2.0 * orbit::secondsPerDay;
    const orbit::PassSearchResult found = orbit::findPasses(p, o, windowStart, end, {mask, c.minimumElevation});
    std::vector<ScanPass> expected;
    // The minimum is held against the elevation above the horizon plane, not the height above the
    // mask, and against each stretch by itself. Of a pass cut in two, one half can stay and the
    // other go.
    for (const ScanPass& s : scan(p, o, windowStart.unixSeconds, end.unixSeconds, mask))
      if (s.top >= c.minimumElevation)
        expected.push_back(s);
    ASSERT_GT(expected.size(), 4u);
    ASSERT_EQ(found.passes.size(), expected.size());
    int split = 0; // stretches that follow one another within five minutes: one pass cut by the mask
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(found.passes[i].aos.unixSeconds, expected[i].aos, 0.5) << "pass " << i;
      EXPECT_NEAR(found.passes[i].los.unixSeconds, expected[i].los, 0.5) << "pass " << i;
      EXPECT_NEAR(found.passes[i].maxElevationDeg, expected[i].top, 0.1) << "pass " << i;
      // A mask may cut a stretch before or after the real top, which puts the highest point at its
      // rise or set. Half a second of slack allows for that.
      EXPECT_GE(found.passes[i].culmination, found.passes[i].aos - 0.5);
      EXPECT_LE(found.passes[i].culmination, found.passes[i].los + 0.5);
      // Adds 1 for a gap under 300 s. The test of i comes first, so the first stretch never looks
      // for one before it.
      split += i > 0 && expected[i].aos - expected[i - 1].los < 300.0;
    }
    // The case is picked by the word "splits" in its description, so rewording that text would
    // silently drop this check.
    if (std::string_view(c.what).find("splits") != std::string_view::npos) {
      EXPECT_GT(split, 0);
    }
  }
}

TEST(HorizonMask, LinearBetweenPointsAndRoundThroughNorth) {
  // Three points leave two plain stretches and one that runs through north, from 350 round to 10.
  // Halfway from 10 to 90 the mask is midway between 20 and 4, so 12 at azimuth 50. Azimuths
  // outside 0 to 360 wrap: -5 is 355, a quarter of the way from 0 to 20, so 5.
  const orbit::HorizonMask mask = maskOf("10:20 90:4 350:0");
  const struct {
    double azimuth, elevation;
  } cases[] = {{10.0, 20.0},
               {50.0, 12.0},
               {90.0, 4.0},
               {220.0, 2.0},
               {350.0, 0.0},
               // From the last point round to the first: 20 degrees of azimuth from 0 to 20.
               {0.0, 10.0},
               {355.0, 5.0},
               {-5.0, 5.0},
               {370.0, 20.0}};
  for (const auto& c : cases)
    EXPECT_NEAR(mask.elevationAt(c.azimuth), c.elevation, 1e-9) << c.azimuth;
  // The second number is a half-width. The range is 40 to 60, and the mask falls to 20 - 16 * 50 /
  // 80 = 10 at its far end, so the ends must be looked at as well as the points.
  EXPECT_EQ(mask.lowestWithin(50.0, 10.0), 10.0);
  // The range -5 to 35 begins at azimuth 355, where the mask is at 5. At the other end it is at
  // 15.
  EXPECT_EQ(mask.lowestWithin(15.0, 20.0), 5.0);   // round north
  EXPECT_EQ(mask.lowestWithin(200.0, 150.0), 0.0); // holds the point at 350
  EXPECT_EQ(orbit::HorizonMask(7.5).elevationAt(123.0), 7.5);
  EXPECT_EQ(orbit::horizonText(mask), "10:20 90:4 350:0");
  EXPECT_EQ(orbit::horizonText(maskOf("5")), "5");
  // The text written back is in normal form: the plus sign goes, the fraction stays.
  EXPECT_EQ(orbit::horizonText(maskOf("0:-2.5 180:+12.25")), "0:-2.5 180:12.25");
}

TEST(HorizonMask, AValueItCannotUseNamesThePointAtFault) {
  // The part is the single point at fault, not the whole value. For azimuths out of order it is
  // the later point, and an equal azimuth is refused like a smaller one.
  const struct {
    const char* value;
    const char* error;
    const char* part;
  } cases[] = {
      {"95", "horizon must lie between -9 and 89 degrees", "95"},
      {"0:5", "horizon is one elevation or a mask of at least two points AZ:EL", "0:5"},
      {"0:5 90", "a point of the horizon mask is AZ:EL", "90"},
      {"0:5 90:x", "a point of the horizon mask is AZ:EL, two numbers", "90:x"},
      {"0:5 360:3", "a horizon mask azimuth must lie from 0 up to 360 degrees", "360:3"},
      {"-1:5 90:3", "a horizon mask azimuth must lie from 0 up to 360 degrees", "-1:5"},
      {"0:5 90:90", "a horizon mask elevation must lie between -9 and 89 degrees", "90:90"},
      {"0:5 90:-10", "a horizon mask elevation must lie between -9 and 89 degrees", "90:-10"},
      {"0:5 90:3 90:4", "the azimuths of the horizon mask must ascend", "90:4"},
      {"0:5 90:3 45:4", "the azimuths of the horizon mask must ascend", "45:4"},
  };
  for (const auto& c : cases) {
    const orbit::HorizonReading read = orbit::readHorizonMask(c.value);
    EXPECT_EQ(read.error, c.error) << c.value;
    EXPECT_EQ(read.wrongPart, c.part) << c.value;
  }
}

TEST(PassSearch, MinimumElevationLeavesLowPassesOut) {
  const orbit::Propagator p(issLike);
  const orbit::Observer o({52.1, 4.4, 0.0});
  const orbit::Instant end = windowStart + 2.0 * orbit::secondsPerDay;
  const orbit::PassSearchResult all = orbit::findPasses(p, o, windowStart, end, {});
  const orbit::PassSearchResult high = orbit::findPasses(p, o, windowStart, end, {0.0, 20.0});
  // The expected count comes from the unrestricted search, so this test checks the filter against
  // the search itself and needs no scan.
  std::size_t expected = 0;
  for (const orbit::Pass& pass : all.passes)
    expected += pass.maxElevationDeg >= 20.0;
  // Together with the next line this makes sure the limit keeps some passes and drops others, so
  // that ignoring it or dropping everything would fail.
  ASSERT_GT(expected, 0u);
  ASSERT_LT(expected, all.passes.size());
  ASSERT_EQ(high.passes.size(), expected);
  for (const orbit::Pass& pass : high.passes)
    EXPECT_GE(pass.maxElevationDeg, 20.0);
}

TEST(PassSearch, APassInProgressKeepsItsRealRise) {
  const orbit::Propagator p(issLike);
  const orbit::Observer o({52.1, 4.4, 0.0});
  const orbit::Instant end = windowStart + orbit::secondsPerDay;
  const orbit::PassSearchResult all = orbit::findPasses(p, o, windowStart, end, {});
  ASSERT_FALSE(all.passes.empty());
  const orbit::Pass& first = all.passes.front();
  // Halfway between rise and set, so the window opens with the satellite up. The rise expected
  // below then lies before the window's start.
  const orbit::Instant middle = first.aos + (first.los - first.aos) / 2.0;
  const orbit::PassSearchResult late = orbit::findPasses(p, o, middle, end, {});
  ASSERT_EQ(late.passes.size(), all.passes.size());
  EXPECT_NEAR(late.passes[0].aos.unixSeconds, first.aos.unixSeconds, 0.5);
  EXPECT_NEAR(late.passes[0].los.unixSeconds, first.los.unixSeconds, 0.5);
  // A pass that set just before the window is not listed.
  const orbit::PassSearchResult after = orbit::findPasses(p, o, first.los + 1.0, end, {});
  // Starting one second after the set loses exactly that one pass, and the later ones stay.
  ASSERT_EQ(after.passes.size(), all.passes.size() - 1);
}

TEST(PassSearch, GeostationarySatellitesAreAlwaysOrNeverUp) {
  const orbit::Propagator p(geostationary);
  const orbit::Instant end = windowStart + 7.0 * orbit::secondsPerDay;
  // Where it stands over the equator, as seen from the equator below it and from the far side of the Earth.
  const orbit::StateVector fixed = orbit::temeToEarthFixed(p.at(windowStart).state, windowStart);
  // In Earth-fixed axes the direction of x and y gives the longitude of the point below the
  // satellite, from -180 to 180 degrees.
  const double longitude = std::atan2(fixed.position.y, fixed.position.x) * 180.0 / M_PI;
  const orbit::PassSearchResult below =
      orbit::findPasses(p, orbit::Observer({0.0, longitude, 0.0}), windowStart, end, {});
  EXPECT_TRUE(below.alwaysUp);
  EXPECT_FALSE(below.neverUp);
  // A satellite that neither rises nor sets in the window gives no pass, so an empty list alone
  // does not tell up from down. The flags do.
  EXPECT_TRUE(below.passes.empty());
  // Adds or takes half a turn, whichever stays within 180 degrees: 30 becomes -150 and -100
  // becomes 80.
  const double farSide = longitude > 0.0 ? longitude - 180.0 : longitude + 180.0;
  const orbit::PassSearchResult beyond =
      orbit::findPasses(p, orbit::Observer({0.0, farSide, 0.0}), windowStart, end, {});
  EXPECT_TRUE(beyond.neverUp);
  EXPECT_FALSE(beyond.alwaysUp);
  EXPECT_TRUE(beyond.passes.empty());
}

} // namespace

// A satellite so low and with so much drag that its elements stop giving an orbit a few hours after epoch.
const char* decayingLine1 = "1 90015U 26001E   26354.50000000  .01000000  00000-0  50000-1 0  9996";
const char* decayingLine2 = "2 90015  51.6000 100.0000 0005000  60.0000 300.0000 16.20000000  1004";

TEST(PassSearch, TheSearchEndsWhereThePropagatorStops) {
  const orbit::TwoLineResult set = orbit::parseTwoLine(decayingLine1, decayingLine2);
  ASSERT_TRUE(set.ok);
  const orbit::Propagator p(set.elements);
  const orbit::Instant epoch = p.epoch();
  const orbit::PassSearchResult anywhere =
      orbit::findPasses(p, orbit::Observer({40.0, 10.0, 0.0}), epoch, epoch + orbit::secondsPerDay, {});
  // The stop time is used all through the rest of the test, so nothing after this makes sense
  // unless the search reports a stop.
  ASSERT_TRUE(anywhere.decayed);
  const orbit::Instant stop = anywhere.stoppedAt;
  EXPECT_NE(p.at(stop).status, orbit::PropagationStatus::ok);
  // With the line above this places the stop within half a second: the orbit still exists just
  // before it and not at it.
  EXPECT_EQ(p.at(stop - 0.5).status, orbit::PropagationStatus::ok);
  EXPECT_EQ(anywhere.stopStatus, p.at(stop).status);
  for (const orbit::Pass& pass : anywhere.passes)
    EXPECT_LE(pass.los, stop);

  // A site right below the satellite half a minute before the stop: its last pass ends there.
  const orbit::StateVector fixed = orbit::temeToEarthFixed(p.at(stop - 30.0).state, stop - 30.0);
  const double longitude = std::atan2(fixed.position.y, fixed.position.x) * 180.0 / M_PI;
  // Latitude as an angle at the Earth's centre, which is near enough for a site that must merely
  // see the satellite high up.
  const double latitude = std::atan2(fixed.position.z, std::hypot(fixed.position.x, fixed.position.y)) * 180.0 / M_PI;
  const orbit::PassSearchResult below =
      orbit::findPasses(p, orbit::Observer({latitude, longitude, 0.0}), epoch, epoch + orbit::secondsPerDay, {});
  ASSERT_FALSE(below.passes.empty());
  // The satellite is still above the horizon when the orbit ends, so the end of the pass is the
  // stop and not a set, and the flag tells the two apart.
  EXPECT_TRUE(below.passes.back().losIsDecay);
  EXPECT_NEAR(below.passes.back().los.unixSeconds, stop.unixSeconds, 1.0);
  EXPECT_GT(below.passes.back().maxElevationDeg, 60.0);

  // A window that begins after the stop holds nothing.
  const orbit::PassSearchResult after =
      orbit::findPasses(p, orbit::Observer({latitude, longitude, 0.0}), stop + 60.0, stop + 3600.0, {});
  EXPECT_TRUE(after.decayed);
  EXPECT_TRUE(after.passes.empty());
  // No position was available anywhere in this window, so neither "always" nor "never" may be
  // claimed. An empty list here means unknown, unlike in the geostationary test.
  EXPECT_FALSE(after.neverUp || after.alwaysUp);
}
