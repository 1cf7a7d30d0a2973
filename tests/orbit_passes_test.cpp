// The pass search against a dense scan of the same propagator: one elevation a second, crossings interpolated,
// the top found by a finer scan. Whatever the orbit theory, the search must find the very passes the scan sees.

#include "orbit/passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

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
const orbit::ElementSet molniya = orbitOf(63.4, 0.72, 270.0, 2.006);
const orbit::ElementSet geostationary = orbitOf(0.03, 0.0002, 0.0, 1.00273);

const orbit::Instant windowStart = orbit::instantFromCalendar(2026, 12, 21, 0, 0, 0.0);

struct ScanPass {
  double aos = 0.0, los = 0.0, top = -90.0;
};

double height(const orbit::Propagator& p, const orbit::Observer& o, double t, double horizon) {
  const orbit::Instant at{t};
  return o.lookFromTeme(p.at(at).state, at).elevationDeg - horizon;
}

// Every span above the horizon met in [from, to), scanned second by second.
std::vector<ScanPass> scan(const orbit::Propagator& p, const orbit::Observer& o, double from, double to,
                           double horizon) {
  std::vector<ScanPass> passes;
  std::optional<ScanPass> current;
  double previous = height(p, o, from, horizon);
  for (double t = from + 1.0; t < to; t += 1.0) {
    const double h = height(p, o, t, horizon);
    const double crossing = t - 1.0 + previous / (previous - h);
    if (previous <= 0.0 && h > 0.0)
      current = ScanPass{crossing, 0.0, -90.0};
    if (current && h > current->top) {
      current->top = h;
      current->los = t; // the best second so far, refined below
    }
    if (current && previous > 0.0 && h <= 0.0) {
      double best = current->top;
      for (double u = current->los - 1.0; u <= current->los + 1.0; u += 0.01)
        best = std::max(best, height(p, o, u, horizon));
      current->top = best + horizon;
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
    std::vector<ScanPass> expected = scan(p, o, windowStart.unixSeconds, end.unixSeconds, 0.0);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(found.passes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(found.passes[i].aos.unixSeconds, expected[i].aos, 0.5) << "pass " << i;
      EXPECT_NEAR(found.passes[i].los.unixSeconds, expected[i].los, 0.5) << "pass " << i;
      EXPECT_NEAR(found.passes[i].maxElevationDeg, expected[i].top, 0.1) << "pass " << i;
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
  const orbit::Pass* low = nullptr;
  for (const orbit::Pass& pass : all.passes)
    if (!low || pass.maxElevationDeg < low->maxElevationDeg)
      low = &pass;
  ASSERT_NE(low, nullptr);
  const double horizon = low->maxElevationDeg - 0.01;
  const orbit::PassSearchResult found = orbit::findPasses(p, o, windowStart, end, {horizon, 0.0});
  const std::vector<ScanPass> expected = scan(p, o, windowStart.unixSeconds, end.unixSeconds, horizon);
  ASSERT_EQ(found.passes.size(), expected.size());
  bool shortOne = false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    shortOne = shortOne || expected[i].los - expected[i].aos < 30.0;
    EXPECT_NEAR(found.passes[i].aos.unixSeconds, expected[i].aos, 0.5);
    EXPECT_NEAR(found.passes[i].los.unixSeconds, expected[i].los, 0.5);
  }
  EXPECT_TRUE(shortOne);
}

TEST(PassSearch, MinimumElevationLeavesLowPassesOut) {
  const orbit::Propagator p(issLike);
  const orbit::Observer o({52.1, 4.4, 0.0});
  const orbit::Instant end = windowStart + 2.0 * orbit::secondsPerDay;
  const orbit::PassSearchResult all = orbit::findPasses(p, o, windowStart, end, {});
  const orbit::PassSearchResult high = orbit::findPasses(p, o, windowStart, end, {0.0, 20.0});
  std::size_t expected = 0;
  for (const orbit::Pass& pass : all.passes)
    expected += pass.maxElevationDeg >= 20.0;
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
  const orbit::Instant middle = first.aos + (first.los - first.aos) / 2.0;
  const orbit::PassSearchResult late = orbit::findPasses(p, o, middle, end, {});
  ASSERT_EQ(late.passes.size(), all.passes.size());
  EXPECT_NEAR(late.passes[0].aos.unixSeconds, first.aos.unixSeconds, 0.5);
  EXPECT_NEAR(late.passes[0].los.unixSeconds, first.los.unixSeconds, 0.5);
  // A pass that set just before the window is not listed.
  const orbit::PassSearchResult after = orbit::findPasses(p, o, first.los + 1.0, end, {});
  ASSERT_EQ(after.passes.size(), all.passes.size() - 1);
}

TEST(PassSearch, GeostationarySatellitesAreAlwaysOrNeverUp) {
  const orbit::Propagator p(geostationary);
  const orbit::Instant end = windowStart + 7.0 * orbit::secondsPerDay;
  // Where it stands over the equator, as seen from the equator below it and from the far side of the Earth.
  const orbit::StateVector fixed = orbit::temeToEarthFixed(p.at(windowStart).state, windowStart);
  const double longitude = std::atan2(fixed.position.y, fixed.position.x) * 180.0 / M_PI;
  const orbit::PassSearchResult below =
      orbit::findPasses(p, orbit::Observer({0.0, longitude, 0.0}), windowStart, end, {});
  EXPECT_TRUE(below.alwaysUp);
  EXPECT_FALSE(below.neverUp);
  EXPECT_TRUE(below.passes.empty());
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
  ASSERT_TRUE(anywhere.decayed);
  const orbit::Instant stop = anywhere.stoppedAt;
  EXPECT_NE(p.at(stop).status, orbit::PropagationStatus::ok);
  EXPECT_EQ(p.at(stop - 0.5).status, orbit::PropagationStatus::ok);
  EXPECT_EQ(anywhere.stopStatus, p.at(stop).status);
  for (const orbit::Pass& pass : anywhere.passes)
    EXPECT_LE(pass.los, stop);

  // A site right below the satellite half a minute before the stop: its last pass ends there.
  const orbit::StateVector fixed = orbit::temeToEarthFixed(p.at(stop - 30.0).state, stop - 30.0);
  const double longitude = std::atan2(fixed.position.y, fixed.position.x) * 180.0 / M_PI;
  const double latitude = std::atan2(fixed.position.z, std::hypot(fixed.position.x, fixed.position.y)) * 180.0 / M_PI;
  const orbit::PassSearchResult below =
      orbit::findPasses(p, orbit::Observer({latitude, longitude, 0.0}), epoch, epoch + orbit::secondsPerDay, {});
  ASSERT_FALSE(below.passes.empty());
  EXPECT_TRUE(below.passes.back().losIsDecay);
  EXPECT_NEAR(below.passes.back().los.unixSeconds, stop.unixSeconds, 1.0);
  EXPECT_GT(below.passes.back().maxElevationDeg, 60.0);

  // A window that begins after the stop holds nothing.
  const orbit::PassSearchResult after =
      orbit::findPasses(p, orbit::Observer({latitude, longitude, 0.0}), stop + 60.0, stop + 3600.0, {});
  EXPECT_TRUE(after.decayed);
  EXPECT_TRUE(after.passes.empty());
  EXPECT_FALSE(after.neverUp || after.alwaysUp);
}
