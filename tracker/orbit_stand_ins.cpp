// TEMPORARY: minimal stand-ins for the element-file reader and the pass search of the orbit library, which are
// being written beside the tracker. This file is deleted when they arrive; nothing else depends on its insides.

#include "common/failure.h"
#include "orbit/passes.h"
#include "tracker/element_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace tracker {

// A set is a line starting "1 " with one starting "2 " directly below it. Other lines are passed
// over, and so is a pair the parser refuses, so a file without a good pair gives an empty result.
std::vector<orbit::ElementSet> readElementFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    station::fail(file.string() + ": cannot read: " + std::strerror(errno));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  std::vector<orbit::ElementSet> sets;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("1 ", 0) != 0 || lines[i + 1].rfind("2 ", 0) != 0)
      continue;
    orbit::TwoLineResult r = orbit::parseTwoLine(lines[i], lines[i + 1]);
    if (!r.ok)
      continue;
    // The line above a pair is its name, unless it is the second line of another set, as in files
    // without names.
    if (i > 0 && lines[i - 1].rfind("2 ", 0) != 0)
      r.elements.name = lines[i - 1];
    sets.push_back(r.elements);
    ++i;
  }
  return sets;
}

} // namespace tracker

namespace orbit {

PassSearchResult findPasses(const Propagator& satellite, const Observer& site, Instant start, Instant end,
                            const PassSearch& search) {
  auto elevation = [&](Instant t) {
    const Propagation p = satellite.at(t);
    return site.lookFromTeme(p.state, t).elevationDeg - search.horizonDeg;
  };
  // The arguments go by elevation, not by time: a rise passes the earlier instant first, a set the
  // later one. Forty halvings take a 10 s step down to the rounding of the instant.
  auto crossing = [&](Instant below, Instant above) {
    for (int i = 0; i < 40; ++i) {
      const Instant mid{(below.unixSeconds + above.unixSeconds) / 2};
      (elevation(mid) < 0 ? below : above) = mid;
    }
    return Instant{(below.unixSeconds + above.unixSeconds) / 2};
  };
  PassSearchResult result;
  constexpr double step = 10.0;
  // Half an hour early, so that a pass in progress at `start` is met at its rise. A satellite
  // already up here gives no pass until it has set and risen again.
  Instant t = start - 1800.0;
  bool up = elevation(t) >= 0;
  Pass pass;
  for (; t < end + 1800.0; t = t + step) {
    const bool nowUp = elevation(t + step) >= 0;
    if (!up && nowUp)
      pass.aos = crossing(t, t + step);
    if (up && !nowUp && pass.aos.unixSeconds != 0.0) {
      pass.los = crossing(t + step, t);
      Instant a = pass.aos, b = pass.los;
      // Of two inner points the lower becomes the new bound, leaving two thirds of the interval
      // each time; this relies on a single peak between rise and set.
      for (int i = 0; i < 60; ++i) {
        const Instant m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
        (elevation(m1) < elevation(m2) ? a : b) = (elevation(m1) < elevation(m2) ? m1 : m2);
      }
      pass.culmination = a;
      pass.maxElevationDeg = elevation(a) + search.horizonDeg;
      pass.aosAzimuthDeg = site.lookFromTeme(satellite.at(pass.aos).state, pass.aos).azimuthDeg;
      pass.losAzimuthDeg = site.lookFromTeme(satellite.at(pass.los).state, pass.los).azimuthDeg;
      // A pass that only overlaps the window counts, with its full times.
      if (pass.los > start && pass.aos < end && pass.maxElevationDeg >= search.minimumElevationDeg)
        result.passes.push_back(pass);
      pass = Pass{};
    }
    up = nowUp;
  }
  result.neverUp = result.passes.empty();
  return result;
}

} // namespace orbit
