// The pass search.
//
// The satellite's elevation is sampled on a coarse grid whose step comes from the orbit (a twentieth of the
// shortest time it takes to swing round the turning Earth, at its perigee speed). No pass can hide between two
// samples unnoticed: in the time t after (or before) a sample the satellite moves at most d = v t + a t^2 / 2,
// v being its speed over the Earth then and a the greatest acceleration it can have there (gravity at perigee and
// the turning frame's own), so from a sample at range r it can climb at most asin(d / r) in elevation. An interval
// where that bound keeps the satellite below the horizon from both ends is clear; any other interval is halved until it
// is clear or a sample lies above the horizon. Every horizon crossing is then found by root finding between the two
// samples around it, and the highest elevation of each pass by a golden-section search around its best sample.
//
// Over a horizon mask the height is the elevation less the skyline at the satellite's azimuth of that instant.
// The satellite's direction moves at most asin(d / r) on the sky, so it stays within a cap of that radius; an
// interval is clear when the cap lies wholly below (or above) the skyline within the cap's width in azimuth, and
// intervals are halved until they are clear or half a second wide. Each stretch above the mask is a pass.

#include "orbit/passes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace orbit {

namespace {

constexpr double degrees = std::numbers::pi / 180.0;
constexpr double mu = 398600.8;              // km^3/s^2, the propagator's WGS-72 value
constexpr double lookAround = secondsPerDay; // how far beyond the window a pass in progress is followed
constexpr double crossingTolerance = 0.05;   // s, bracket width of a horizon crossing
constexpr double peakTolerance = 0.05;       // s, bracket width of the highest elevation
constexpr double shortestGap = 0.5;          // s, intervals are not halved below this

// One sample of the satellite as the site sees it.
struct Sample {
  Instant t;
  double height = 0.0; // elevation less the horizon at its azimuth, degrees
  double rangeKm = 0.0;
  double azimuthDeg = 0.0;
  double speedKmS = 0.0; // over the turning Earth
  double elevationDeg = 0.0;
};

class Search {
public:
  Search(const Propagator& satellite, const Observer& site, const PassSearch& search)
      : satellite_(satellite), site_(site), horizon_(search.horizon) {
    const ElementSet& e = satellite.elements();
    const double n = std::max(e.meanMotion, 0.05) * 2.0 * std::numbers::pi / secondsPerDay; // rad/s
    const double a = std::cbrt(mu / (n * n));
    const double ecc = std::clamp(e.eccentricity, 0.0, 0.99);
    // The greatest acceleration over the turning Earth: gravity at perigee, the Coriolis term at the perigee
    // speed and the centrifugal one at apogee, with a margin for what the mean elements leave out.
    const double perigee = a * (1.0 - ecc), apogee = a * (1.0 + ecc);
    const double perigeeSpeed = std::sqrt(mu * (1.0 + ecc) / perigee);
    const double fastest = perigeeSpeed + earthRotationRate * apogee;
    maxAcceleration_ = 1.25 * (mu / (perigee * perigee) + 2.0 * earthRotationRate * fastest +
                               earthRotationRate * earthRotationRate * apogee);
    const double perigeeRate = n * std::sqrt(1.0 + ecc) / std::pow(1.0 - ecc, 1.5);
    step_ = std::clamp(2.0 * std::numbers::pi / (perigeeRate + earthRotationRate) / 20.0, 10.0, 600.0);
  }

  double step() const { return step_; }

  std::optional<Sample> sample(Instant t) const {
    const Propagation p = satellite_.at(t);
    if (p.status != PropagationStatus::ok)
      return std::nullopt;
    const StateVector fixed = temeToEarthFixed(p.state, t);
    const LookAngles look = site_.look(fixed);
    if (!std::isfinite(look.elevationDeg))
      return std::nullopt;
    return Sample{t,
                  look.elevationDeg - horizon_.elevationAt(look.azimuthDeg),
                  look.rangeKm,
                  look.azimuthDeg,
                  norm(fixed.velocity),
                  look.elevationDeg};
  }

  // One elevation all round: heights and elevations differ by a constant.
  bool flat() const { return horizon_.isFlat(); }
  // What the highest point of a pass maximises: the elevation (the height above a flat horizon, the same).
  double rank(const Sample& s) const { return flat() ? s.height : s.elevationDeg; }

  // How far the satellite's direction can move on the sky within `seconds` of the sample, degrees.
  double climb(const Sample& s, double seconds) const {
    const double ratio = (s.speedKmS * seconds + 0.5 * maxAcceleration_ * seconds * seconds) / s.rangeKm;
    return ratio >= 1.0 ? 180.0 : std::asin(ratio) / degrees;
  }

  // The highest the satellite can stand within `seconds` of the sample, degrees above a flat horizon.
  double reach(const Sample& s, double seconds) const { return s.height + climb(s, seconds); }

  // Over a flat horizon: between two samples below it, whether the satellite may have been up unseen.
  bool mayHide(const Sample& a, const Sample& b) const {
    const double half = (b.t - a.t) / 2.0;
    return reach(a, half) >= 0.0 || reach(b, half) >= 0.0;
  }

  // Over a mask: whether the satellite may have crossed it between two samples (whatever side each is on). Each
  // half of the interval is clear when the cap around its sample lies wholly above or wholly below the skyline
  // within the cap's width in azimuth.
  bool mayCross(const Sample& a, const Sample& b) const {
    const double half = (b.t - a.t) / 2.0;
    auto clear = [&](const Sample& s) {
      const double radius = climb(s, half);
      const double top = s.elevationDeg + radius, bottom = s.elevationDeg - radius;
      double width = 180.0; // the cap holds the zenith or the nadir: every azimuth
      if (top < 90.0 && bottom > -90.0) {
        const double sine = std::sin(radius * degrees) / std::cos(s.elevationDeg * degrees);
        width = sine >= 1.0 ? 180.0 : std::asin(sine) / degrees;
      }
      return top <= horizon_.lowestWithin(s.azimuthDeg, width) || bottom > horizon_.highestWithin(s.azimuthDeg, width);
    };
    return !clear(a) || !clear(b);
  }

  // The crossing of the horizon between a (below or on one side) and b (the other side).
  Sample crossing(Sample a, Sample b) const {
    // Regula falsi with the Illinois change: the end that stays has its value halved, so the bracket shrinks
    // from both sides.
    double fa = a.height, fb = b.height;
    for (int i = 0; i < 100 && b.t - a.t > crossingTolerance; ++i) {
      double fraction = fa / (fa - fb);
      if (!std::isfinite(fraction) || fraction <= 0.0 || fraction >= 1.0)
        fraction = 0.5;
      // Never a step too close to an end, so the bracket shrinks even when one end barely moves.
      const double width = b.t - a.t;
      const double dt = std::clamp(fraction * width, 0.25 * crossingTolerance, width - 0.25 * crossingTolerance);
      const std::optional<Sample> c = sample(a.t + dt);
      if (!c)
        break;
      if ((c->height > 0.0) == (a.height > 0.0)) {
        a = *c;
        fa = c->height;
        fb /= 2.0;
      } else {
        b = *c;
        fb = c->height;
        fa /= 2.0;
      }
    }
    // The instant halfway between the last bracket, with the look of the nearer sample.
    Sample result = std::abs(a.height) < std::abs(b.height) ? a : b;
    result.t = a.t + (b.t - a.t) / 2.0;
    return result;
  }

  // The highest sample in [a, b] around `best`, by golden-section search.
  Sample peak(Instant a, Instant b, Sample best) const {
    constexpr double ratio = 0.6180339887498949;
    auto height = [this](Instant t) {
      const std::optional<Sample> s = sample(t);
      return s ? *s : Sample{t, -1000.0, 1.0, 0.0, 0.0, -1000.0};
    };
    Sample c = height(b - ratio * (b - a));
    Sample d = height(a + ratio * (b - a));
    while (b - a > peakTolerance) {
      if (rank(c) > rank(d)) {
        b = d.t;
        d = c;
        c = height(b - ratio * (b - a));
      } else {
        a = c.t;
        c = d;
        d = height(a + ratio * (b - a));
      }
    }
    for (const Sample& s : {c, d})
      if (rank(s) > rank(best))
        best = s;
    return best;
  }

  // The last instant the propagator answers in (good, bad), to within half a second.
  Instant lastGood(Instant good, Instant bad, Instant& firstBad) const {
    while (bad - good > shortestGap) {
      const Instant middle = good + (bad - good) / 2.0;
      if (sample(middle))
        good = middle;
      else
        bad = middle;
    }
    firstBad = bad;
    return good;
  }

private:
  const Propagator& satellite_;
  const Observer& site_;
  HorizonMask horizon_;
  double maxAcceleration_ = 0.0; // km/s^2
  double step_ = 60.0;
};

// The coarse grid over the window and one step either side, stopping where the propagator stops.
struct Grid {
  std::vector<Sample> samples;
  std::optional<Instant> stop; // the first instant without an answer
  bool setByStop = false;      // the last sample is up because the propagator stopped there
};

Grid sampleWindow(const Search& search, Instant start, Instant end) {
  Grid grid;
  const double step = search.step();
  const double span = end - start + 2.0 * step;
  const auto count = static_cast<long>(std::ceil(span / step));
  for (long i = 0; i <= count; ++i) {
    const Instant t = start - step + std::min(span, static_cast<double>(i) * step);
    if (const std::optional<Sample> s = search.sample(t)) {
      grid.samples.push_back(*s);
      continue;
    }
    if (!grid.samples.empty()) {
      Instant firstBad;
      const Instant good = search.lastGood(grid.samples.back().t, t, firstBad);
      if (good > grid.samples.back().t)
        grid.samples.push_back(*search.sample(good));
      grid.stop = firstBad;
    } else if (t >= start) {
      grid.stop = t; // no answer from the window's start on
    } else {
      continue; // only the margin before the window is out of reach
    }
    break;
  }
  return grid;
}

// A pass in progress at either end of the grid is followed until it sets (at most a day on).
void followPassesInProgress(const Search& search, Instant start, Instant end, Grid& grid) {
  const double step = search.step();
  std::vector<Sample>& samples = grid.samples;
  std::vector<Sample> before;
  Sample first = samples.front();
  while (first.height > 0.0) {
    const std::optional<Sample> s = search.sample(first.t - step);
    if (!s || start - s->t > lookAround)
      break;
    before.push_back(*s);
    first = *s;
  }
  samples.insert(samples.begin(), before.rbegin(), before.rend());
  if (grid.stop) {
    grid.setByStop = samples.back().height > 0.0;
    return;
  }
  while (samples.back().height > 0.0) {
    const Instant t = samples.back().t + step;
    const std::optional<Sample> s = search.sample(t);
    if (!s) {
      Instant firstBad;
      const Instant good = search.lastGood(samples.back().t, t, firstBad);
      if (good > samples.back().t)
        samples.push_back(*search.sample(good));
      grid.setByStop = true;
      break;
    }
    if (s->t - end > lookAround)
      break;
    samples.push_back(*s);
  }
}

// Intervals where a pass may hide are halved until it shows or cannot be there; over a mask, also those where the
// satellite may dip behind it between two samples above it, and those around a crossing, so that each crossing
// found is the only one in its interval.
std::vector<Sample> uncoverHiddenPasses(const Search& search, const std::vector<Sample>& samples) {
  std::vector<Sample> fine;
  fine.reserve(samples.size() * 2);
  std::vector<Sample> pending;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (i == 0) {
      fine.push_back(samples[0]);
      continue;
    }
    pending.push_back(samples[i]);
    while (!pending.empty()) {
      const Sample& a = fine.back();
      const Sample b = pending.back();
      const bool bothDown = a.height <= 0.0 && b.height <= 0.0;
      const bool mayHide = search.flat() ? bothDown && search.mayHide(a, b) : search.mayCross(a, b);
      if (b.t - a.t > shortestGap && mayHide) {
        if (const std::optional<Sample> m = search.sample(a.t + (b.t - a.t) / 2.0)) {
          pending.push_back(*m);
          continue;
        }
      }
      fine.push_back(b);
      pending.pop_back();
    }
  }
  return fine;
}

// One run of samples above the horizon, fine[firstUp..lastUp], made a pass: its crossings and its highest
// elevation. A run at the start of the samples rises before them, one at their end sets after them.
struct Run {
  std::size_t firstUp = 0, lastUp = 0;
  bool risesAtStart = false, setsAtEnd = false;
};

Pass measurePass(const Search& search, const std::vector<Sample>& fine, const Run& run, bool setByStop,
                 const HorizonMask& horizon) {
  Pass pass;
  const Sample aos = run.risesAtStart ? fine[run.firstUp] : search.crossing(fine[run.firstUp - 1], fine[run.firstUp]);
  const Sample los = run.setsAtEnd ? fine[run.lastUp] : search.crossing(fine[run.lastUp], fine[run.lastUp + 1]);
  pass.aos = aos.t;
  pass.los = los.t;
  pass.aosAzimuthDeg = aos.azimuthDeg;
  pass.losAzimuthDeg = los.azimuthDeg;
  pass.losIsDecay = run.setsAtEnd && setByStop;
  // The highest elevation: every local top of the samples is searched around, the best one kept. Over a flat
  // horizon the run's ends stand at height 0; over a mask at their own elevation, which may be the highest (a
  // satellite that climbs while the skyline climbs faster).
  const bool flat = search.flat();
  const double aosRank = flat ? 0.0 : aos.elevationDeg;
  const double losRank = flat ? 0.0 : los.elevationDeg;
  Sample best = flat ? Sample{pass.aos, 0.0, 1.0, 0.0, 0.0, 0.0} : aos.elevationDeg >= los.elevationDeg ? aos : los;
  for (std::size_t i = run.firstUp; i <= run.lastUp; ++i) {
    const double left = i > run.firstUp ? search.rank(fine[i - 1]) : aosRank;
    const double right = i < run.lastUp ? search.rank(fine[i + 1]) : losRank;
    if (search.rank(fine[i]) < left || search.rank(fine[i]) <= right)
      continue;
    const Instant a = i > run.firstUp ? fine[i - 1].t : aos.t;
    const Instant b = i < run.lastUp ? fine[i + 1].t : los.t;
    const Sample top = search.peak(a, b, fine[i]);
    if (search.rank(top) > search.rank(best))
      best = top;
  }
  if (flat && best.height <= 0.0) {
    for (std::size_t i = run.firstUp; i <= run.lastUp; ++i)
      if (fine[i].height > best.height)
        best = fine[i];
  }
  pass.culmination = best.t;
  pass.maxElevationDeg = flat ? best.height + horizon.points().front().elevationDeg : best.elevationDeg;
  return pass;
}

// The runs of samples above the horizon, in order.
std::vector<Run> runsAbove(const std::vector<Sample>& fine) {
  std::vector<Run> runs;
  std::optional<std::size_t> rise; // index in `fine` of the first sample above the horizon
  for (std::size_t i = 0; i < fine.size(); ++i) {
    const bool up = fine[i].height > 0.0;
    if (up && !rise)
      rise = i;
    if (!up && rise) {
      runs.push_back(Run{*rise, i - 1, *rise == 0, false});
      rise.reset();
    }
  }
  if (rise)
    runs.push_back(Run{*rise, fine.size() - 1, *rise == 0, true});
  return runs;
}

} // namespace

PassSearchResult findPasses(const Propagator& satellite, const Observer& site, Instant start, Instant end,
                            const PassSearch& searchSettings) {
  PassSearchResult result;
  const Search search(satellite, site, searchSettings);

  Grid grid = sampleWindow(search, start, end);
  if (grid.stop && *grid.stop < end) {
    result.decayed = true;
    result.stoppedAt = *grid.stop;
    result.stopStatus = satellite.at(*grid.stop).status;
  }
  if (grid.samples.empty()) {
    result.neverUp = false; // samples are missing only where the propagator stopped
    return result;
  }
  followPassesInProgress(search, start, end, grid);
  const std::vector<Sample> fine = uncoverHiddenPasses(search, grid.samples);

  // Passes: from each rising crossing to the following setting one, those reaching into the window.
  bool seenUp = false; // some pass reaches into the window
  for (const Run& run : runsAbove(fine)) {
    const Pass pass = measurePass(search, fine, run, grid.setByStop, searchSettings.horizon);
    if (pass.los <= start || pass.aos >= end)
      continue;
    seenUp = true;
    const bool wholeWindow = pass.aos <= start && pass.los >= end;
    if (wholeWindow && (run.risesAtStart || (run.setsAtEnd && !pass.losIsDecay))) {
      result.alwaysUp = true;
      continue;
    }
    if (pass.maxElevationDeg >= searchSettings.minimumElevationDeg)
      result.passes.push_back(pass);
  }
  result.neverUp = !seenUp && !result.alwaysUp && result.passes.empty() && !result.decayed;
  return result;
}

} // namespace orbit
