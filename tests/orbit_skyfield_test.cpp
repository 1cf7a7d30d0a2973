// Passes and look angles against skyfield (Debian's python3-skyfield, run by the Debian /usr/bin/python3): its
// find_events from the same element sets, for sites all over the Earth and orbits low, high and eccentric.

#include "orbit/passes.h"

#include "support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <numbers>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test turns its cases into request lines, sends them in one batch to a single Python process
// and compares the answers with what orbit::Propagator, orbit::Observer and orbit::findPasses give
// for the same element lines. A request's id is its case's index in the test's vector, and
// askSkyfield keys the answers by that id, so the building loop and the comparing loop must walk
// the same vector. request() writes the fields common to both kinds of question; the test appends
// the times and the newline. The satellites, places and window start are constants shared by the
// tests.
const fs::path oracle = fs::path(__FILE__).parent_path() / "oracle" / "skyfield_passes.py";

struct Satellite {
  const char* what;
  const char* line1;
  const char* line2;
  // Must be long enough for at least one whole pass over every site paired with the satellite, as
  // passes cut by the window's edge are dropped: 1.5 days at 14.2 turns a day is about 21 turns, 4
  // days at 2.006 about 8.
  double days; // the window
};

const Satellite lowPolar{"low polar orbit", "1 90011U 26001A   26354.50000000  .00000500  00000-0  30000-3 0  9996",
                         "2 90011  98.7000 120.0000 0012000  90.0000 270.0000 14.20000000100009", 1.5};
const Satellite issLike{"ISS-like orbit", "1 90012U 26001B   26354.50000000  .00010000  00000-0  25000-3 0  9997",
                        "2 90012  51.6400 200.0000 0005000  60.0000 300.0000 15.50000000200009", 1.5};
const Satellite molniya{"Molniya orbit", "1 90013U 26001C   26354.50000000  .00000000  00000-0  00000-0 0  9997",
                        "2 90013  63.4000  80.0000 7200000 270.0000  10.0000  2.00613000 30000", 4.0};
const Satellite geostationary{"geostationary orbit",
                              "1 90014U 26001D   26354.50000000  .00000000  00000-0  00000-0 0  9998",
                              "2 90014   0.0500  90.0000 0002000   0.0000 150.0000  1.00273000 10002", 3.0};

struct Place {
  const char* what;
  // Latitude and longitude in degrees, north and east positive, then height in metres.
  orbit::Site site;
};
const Place north{"north (Helsinki)", {60.17, 24.94, 20.0}};
const Place south{"south (Cape Town)", {-33.92, 18.42, 10.0}};
const Place equator{"on the equator", {0.0, 32.58, 1150.0}};
const Place nearPole{"near the pole (Svalbard)", {78.23, 15.39, 450.0}};
const Place west{"west of Greenwich (Boulder)", {40.01, -105.27, 1650.0}};
const Place mountain{"on a mountain (Jungfraujoch)", {46.548, 7.985, 3571.0}};

// Twelve hours after the epoch of the element sets: day 354.5 of 2026 is noon on 20 December.
const orbit::Instant windowStart = orbit::instantFromCalendar(2026, 12, 21, 0, 0, 0.0);

// Holds references, so it may only be built from objects that outlive it, such as the constants
// above.
struct Case {
  const Satellite& satellite;
  const Place& place;
};

struct ReferencePass {
  // Times are Unix seconds. The top starts at the lowest possible elevation, so the first
  // culmination always replaces it.
  double aos = 0.0, los = 0.0, top = -90.0;
};

orbit::ElementSet elementsOf(const Satellite& s) {
  const orbit::TwoLineResult r = orbit::parseTwoLine(s.line1, s.line2);
  // EXPECT, because an ASSERT returns without a value and would not compile in a function that
  // returns one.
  EXPECT_TRUE(r.ok) << r.problem;
  return r.elements;
}

std::string request(const char* kind, std::size_t id, const Satellite& s, const orbit::Site& site) {
  std::ostringstream out;
  // The default six digits would round the longitudes that the geostationary test computes.
  out.precision(12);
  out << kind << ' ' << id << '|' << s.line1 << '|' << s.line2 << '|' << site.latitudeDeg << '|' << site.longitudeDeg
      << '|' << site.heightM;
  return out.str();
}

// Runs the oracle on the requests; its answer lines by their id.
std::multimap<std::size_t, std::vector<double>> askSkyfield(const std::string& requests) {
  station::test::ProcessOptions options;
  options.arguments = {oracle.string()};
  options.input = requests;
  options.deadline = 120s;
  const station::test::ProcessResult run = station::test::runProcess("/usr/bin/python3", options);
  EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
  // One pass request brings many event lines. A multimap keeps entries of equal key in the order
  // of insertion, so a site's events stay in the order the oracle printed them.
  std::multimap<std::size_t, std::vector<double>> answers;
  std::istringstream lines(run.output);
  std::string word;
  std::size_t id = 0;
  while (lines >> word >> id) {
    // An event carries time, kind and elevation; a look carries azimuth, elevation, range and
    // range rate.
    std::vector<double> values(word == "event" ? 3 : 4);
    for (double& v : values)
      lines >> v;
    answers.emplace(id, values);
  }
  return answers;
}

TEST(SkyfieldOracle, TheSamePassesAtTheSameTimes) {
  const std::vector<Case> cases = {
      {lowPolar, north},   {lowPolar, south},   {lowPolar, equator}, {lowPolar, nearPole}, {issLike, north},
      {issLike, west},     {issLike, mountain}, {issLike, south},    {issLike, equator},   {molniya, north},
      {molniya, nearPole}, {molniya, west},     {molniya, south},    {lowPolar, mountain},
  };
  std::string requests;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::ostringstream window;
    // Unix seconds need ten digits before the point: with the default six, 1797811200 would go out
    // as 1.79781e+09, which is 20 minutes early.
    window.precision(15);
    window << '|' << windowStart.unixSeconds << '|'
           << (windowStart + cases[i].satellite.days * orbit::secondsPerDay).unixSeconds << "|0\n";
    requests += request("pass", i, cases[i].satellite, cases[i].place.site) + window.str();
  }
  const auto answers = askSkyfield(requests);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.satellite.what) + ", " + c.place.what);
    const orbit::Instant end = windowStart + c.satellite.days * orbit::secondsPerDay;
    // Skyfield's passes that rise and set within the window (it looks half a day beyond either end).
    std::vector<ReferencePass> expected;
    // The pass under way: a rise opens it, a culmination can only raise its top, a set closes it.
    // A culmination or set with no rise before it is ignored.
    std::optional<ReferencePass> open;
    const auto [from, to] = answers.equal_range(i);
    for (auto it = from; it != to; ++it) {
      const double t = it->second[0], elevation = it->second[2];
      const int kind = static_cast<int>(it->second[1]);
      if (kind == 0)
        open = ReferencePass{t, 0.0, -90.0};
      else if (kind == 1 && open)
        open->top = std::max(open->top, elevation);
      else if (kind == 2 && open) {
        open->los = t;
        // The same test is applied to the passes of findPasses below, so the two lists can be
        // compared index by index.
        if (open->aos >= windowStart.unixSeconds && t <= end.unixSeconds)
          expected.push_back(*open);
        open.reset();
      }
    }
    const orbit::Propagator propagator(elementsOf(c.satellite));
    const orbit::PassSearchResult found =
        orbit::findPasses(propagator, orbit::Observer(c.place.site), windowStart, end, {});
    std::vector<orbit::Pass> passes;
    for (const orbit::Pass& p : found.passes)
      if (p.aos >= windowStart && p.los <= end)
        passes.push_back(p);
    // Two empty lists would agree without proving anything.
    ASSERT_FALSE(expected.empty());
    // Must stop here on a mismatch, since the loop below indexes both lists by the same k.
    ASSERT_EQ(passes.size(), expected.size());
    for (std::size_t k = 0; k < passes.size(); ++k) {
      EXPECT_NEAR(passes[k].aos.unixSeconds, expected[k].aos, 1.0) << "pass " << k;
      EXPECT_NEAR(passes[k].los.unixSeconds, expected[k].los, 1.0) << "pass " << k;
      EXPECT_NEAR(passes[k].maxElevationDeg, expected[k].top, 0.1) << "pass " << k;
    }
  }
}

TEST(SkyfieldOracle, GeostationaryAlwaysOrNeverUp) {
  // Where the satellite stands: the sites below it and on the far side of the Earth, and two in between.
  const orbit::Propagator propagator(elementsOf(geostationary));
  // In the Earth-fixed frame the longitude of the point below the satellite is simply the angle of
  // x and y.
  const orbit::StateVector fixed = orbit::temeToEarthFixed(propagator.at(windowStart).state, windowStart);
  const double below = std::atan2(fixed.position.y, fixed.position.x) * 180.0 / std::numbers::pi;
  // The third site is about 57 degrees of arc from the point below the satellite (cos 45 x cos 40
  // = 0.54), within the roughly 81 degrees from which a geostationary satellite is visible; the
  // fourth is about 95 degrees away, beyond them. The sums may leave the range -180 to 180, and
  // both sides get them unwrapped.
  const std::vector<orbit::Site> sites = {
      {0.0, below, 0.0}, {0.0, below + 180.0, 0.0}, {45.0, below + 40.0, 300.0}, {-60.0, below - 100.0, 0.0}};
  std::string requests;
  for (std::size_t i = 0; i < sites.size(); ++i) {
    std::ostringstream window;
    window.precision(15);
    window << '|' << windowStart.unixSeconds << '|'
           << (windowStart + geostationary.days * orbit::secondsPerDay).unixSeconds << "|0\n";
    requests += request("pass", i, geostationary, sites[i]) + window.str();
    std::ostringstream at;
    at.precision(15);
    at << '|' << windowStart.unixSeconds << '\n';
    // Carries the same id as the pass request, so one equal_range finds both answers for the site.
    requests += request("look", i, geostationary, sites[i]) + at.str();
  }
  const auto answers = askSkyfield(requests);
  for (std::size_t i = 0; i < sites.size(); ++i) {
    SCOPED_TRACE("site " + std::to_string(i));
    bool events = false;
    double elevation = 0.0;
    const auto [from, to] = answers.equal_range(i);
    for (auto it = from; it != to; ++it) {
      if (it->second.size() == 3 && it->second[1] != 1.0)
        events = true; // a rise or a set (an always-up satellite still culminates)
      else
        elevation = it->second[1];
    }
    ASSERT_FALSE(events); // skyfield sees it neither rise nor set
    const orbit::PassSearchResult found =
        orbit::findPasses(propagator, orbit::Observer(sites[i]), windowStart,
                          windowStart + geostationary.days * orbit::secondsPerDay, {});
    EXPECT_TRUE(found.passes.empty());
    // With no rise or set in the window, the sign of the elevation at its start holds for all of
    // it.
    EXPECT_EQ(found.alwaysUp, elevation > 0.0);
    EXPECT_EQ(found.neverUp, elevation < 0.0);
  }
}

TEST(SkyfieldOracle, LookAnglesAtSomeInstants) {
  struct Look {
    const Satellite& satellite;
    const Place& place;
    double hours; // after the window's start
  };
  const std::vector<Look> looks = {
      {issLike, north, 0.5},    {issLike, west, 7.25},    {lowPolar, nearPole, 3.0},     {lowPolar, south, 11.0},
      {molniya, mountain, 5.0}, {molniya, equator, 20.0}, {geostationary, equator, 1.0}, {issLike, mountain, 30.0},
  };
  std::string requests;
  for (std::size_t i = 0; i < looks.size(); ++i) {
    std::ostringstream at;
    at.precision(15);
    at << '|' << (windowStart + looks[i].hours * 3600.0).unixSeconds << '\n';
    requests += request("look", i, looks[i].satellite, looks[i].place.site) + at.str();
  }
  const auto answers = askSkyfield(requests);
  for (std::size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE(std::string(looks[i].satellite.what) + ", " + looks[i].place.what);
    const auto answer = answers.find(i);
    // Guards the dereference below when the oracle gave no answer for this id.
    ASSERT_NE(answer, answers.end());
    const std::vector<double>& sky = answer->second;
    const orbit::Propagator propagator(elementsOf(looks[i].satellite));
    // The same sum as in the request, so both sides work at the same instant.
    const orbit::Instant t = windowStart + looks[i].hours * 3600.0;
    const orbit::LookAngles look = orbit::Observer(looks[i].place.site).lookFromTeme(propagator.at(t).state, t);
    // Takes the shorter way round the circle: 359.998 against 0.003 differs by 359.995, which
    // becomes -0.005 and passes.
    const double azimuthDifference = std::remainder(look.azimuthDeg - sky[0], 360.0);
    EXPECT_NEAR(azimuthDifference, 0.0, 0.01);
    EXPECT_NEAR(look.elevationDeg, sky[1], 0.01);
    EXPECT_NEAR(look.rangeKm, sky[2], 0.05);
    // In km/s, so the tolerance is 0.1 m/s; that of the range above is 50 m.
    EXPECT_NEAR(look.rangeRateKmS, sky[3], 1e-4);
  }
}

} // namespace
