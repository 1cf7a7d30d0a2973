/*
 * Reads a site's horizon, either one elevation or a list of AZ:EL points, and answers how high it
 * stands in a direction or over an arc. Between points the elevation is linear in azimuth, and the
 * last point joins the first across north. The queries rely on what readHorizonMask enforces: at
 * least one point, and strictly ascending azimuths from 0 up to but not including 360. horizonText
 * writes a mask back in the form that the reader takes.
 */
#include "orbit/horizon_mask.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace orbit {

namespace {

// fmod keeps the sign of its argument, so -10 stays -10 and needs the added turn to become 350.
double wrap360(double a) {
  a = std::fmod(a, 360.0);
  return a < 0.0 ? a + 360.0 : a;
}

std::optional<double> decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
      ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t')
      ++i;
    if (i > start)
      out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::string shortNumber(double value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.4f", value);
  std::string text = buffer;
  // The zeros stop at the decimal point, which goes last: "12.5000" becomes "12.5" and "10.0000"
  // becomes "10". A tiny negative value prints as "-0.0000" and ends as "0".
  while (text.back() == '0')
    text.pop_back();
  if (text.back() == '.')
    text.pop_back();
  return text == "-0" ? "0" : text;
}

} // namespace

double HorizonMask::elevationAt(double azimuthDeg) const {
  if (points_.size() == 1)
    return points_[0].elevationDeg;
  // With the points 10:20 and 350:10, azimuth 0 lies before the first point, so left is 350 and
  // right is 10. The width wraps to 20 and the way into it to 10, giving 10 + 10 * 0.5 = 15.
  const double a = wrap360(azimuthDeg);
  // The first point beyond the azimuth; before the first point or after the last, the wrapping segment.
  const auto next = std::upper_bound(points_.begin(), points_.end(), a,
                                     [](double az, const HorizonPoint& p) { return az < p.azimuthDeg; });
  const HorizonPoint& right = next == points_.end() ? points_.front() : *next;
  const HorizonPoint& left = next == points_.begin() ? points_.back() : *(next - 1);
  // Two different azimuths below 360 keep the width above zero; equal ones would divide by zero.
  const double width = wrap360(right.azimuthDeg - left.azimuthDeg);
  const double into = wrap360(a - left.azimuthDeg);
  return left.elevationDeg + (right.elevationDeg - left.elevationDeg) * (into / width);
}

double HorizonMask::lowestWithin(double azimuthDeg, double halfWidthDeg) const {
  return within(azimuthDeg, halfWidthDeg, [](double a, double b) { return std::min(a, b); });
}

double HorizonMask::highestWithin(double azimuthDeg, double halfWidthDeg) const {
  return within(azimuthDeg, halfWidthDeg, [](double a, double b) { return std::max(a, b); });
}

// pick is min or max. The same walk serves both queries, combining the candidates one at a time.
template <typename Pick> double HorizonMask::within(double azimuthDeg, double halfWidthDeg, Pick pick) const {
  if (points_.size() == 1)
    return points_[0].elevationDeg;
  // A linear piece has its extremes at its ends: the ends of the arc and every point within it.
  const bool allRound = !(halfWidthDeg < 180.0);
  // Points are measured clockwise from the start of the arc, which handles arcs across north: for
  // 5 with a half width of 10 the start is 355, so a point at 2 is 7 along and counts, while one
  // at 20 is 25 along and does not.
  const double from = wrap360(azimuthDeg - halfWidthDeg);
  double value = allRound ? points_[0].elevationDeg : pick(elevationAt(from), elevationAt(azimuthDeg + halfWidthDeg));
  for (const HorizonPoint& p : points_)
    if (allRound || wrap360(p.azimuthDeg - from) <= 2.0 * halfWidthDeg)
      value = pick(value, p.elevationDeg);
  return value;
}

double HorizonMask::lowest() const {
  // The iterator is dereferenced without a test, so the mask must hold at least one point.
  return std::min_element(points_.begin(), points_.end(),
                          [](const HorizonPoint& a, const HorizonPoint& b) { return a.elevationDeg < b.elevationDeg; })
      ->elevationDeg;
}

double HorizonMask::highest() const {
  return std::max_element(points_.begin(), points_.end(),
                          [](const HorizonPoint& a, const HorizonPoint& b) { return a.elevationDeg < b.elevationDeg; })
      ->elevationDeg;
}

HorizonReading readHorizonMask(std::string_view text) {
  HorizonReading reading;
  auto wrong = [&](std::string why, std::string_view part) {
    reading.error = std::move(why);
    reading.wrongPart = std::string(part);
    return reading;
  };
  const std::vector<std::string_view> parts = words(text);
  // A single word with a colon is not a flat horizon; it falls through to the message asking for
  // at least two points.
  if (parts.size() == 1 && parts[0].find(':') == std::string_view::npos) {
    const std::optional<double> e = decimal(parts[0]);
    if (!e || *e < -9.0 || *e > 89.0)
      return wrong("horizon must lie between -9 and 89 degrees", text);
    reading.mask = HorizonMask(*e);
    return reading;
  }
  if (parts.size() < 2)
    return wrong("horizon is one elevation or a mask of at least two points AZ:EL", text);
  std::vector<HorizonPoint> points;
  for (const std::string_view part : parts) {
    const std::size_t colon = part.find(':');
    if (colon == std::string_view::npos)
      return wrong("a point of the horizon mask is AZ:EL", part);
    const std::optional<double> az = decimal(part.substr(0, colon));
    const std::optional<double> el = decimal(part.substr(colon + 1));
    if (!az || !el)
      return wrong("a point of the horizon mask is AZ:EL, two numbers", part);
    // 360 is refused because it is the same direction as 0 and would allow two points there.
    if (*az < 0.0 || *az >= 360.0)
      return wrong("a horizon mask azimuth must lie from 0 up to 360 degrees", part);
    if (*el < -9.0 || *el > 89.0)
      return wrong("a horizon mask elevation must lie between -9 and 89 degrees", part);
    // elevationAt searches by bisection and divides by the gap between neighbours, so the azimuths
    // must be sorted and distinct.
    if (!points.empty() && *az <= points.back().azimuthDeg)
      return wrong("the azimuths of the horizon mask must ascend", part);
    points.push_back(HorizonPoint{*az, *el});
  }
  reading.mask = HorizonMask(std::move(points));
  return reading;
}

// The text has at most four decimals, for example "0:5 90:12.5", so finer values come back rounded
// when it is read again.
std::string horizonText(const HorizonMask& mask) {
  if (mask.isFlat())
    return shortNumber(mask.points()[0].elevationDeg);
  std::string text;
  for (const HorizonPoint& p : mask.points())
    text += (text.empty() ? "" : " ") + shortNumber(p.azimuthDeg) + ":" + shortNumber(p.elevationDeg);
  return text;
}

} // namespace orbit
