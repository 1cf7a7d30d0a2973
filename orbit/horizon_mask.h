#pragma once
// The station's skyline: the elevation above which it sees the sky, in each direction. Either one elevation all
// round, or a mask of points (azimuth, elevation), linear in azimuth between neighbours and wrapping from the
// last point to the first.

#include <string>
#include <string_view>
#include <vector>

namespace orbit {

struct HorizonPoint {
  double azimuthDeg = 0.0; // [0, 360)
  double elevationDeg = 0.0;
  friend bool operator==(const HorizonPoint&, const HorizonPoint&) = default;
};

class HorizonMask {
public:
  // One elevation all round (0 when not given): a plain number is a horizon.
  HorizonMask(double elevationDeg = 0.0) : points_{HorizonPoint{0.0, elevationDeg}} {} // NOLINT: implicit
  // A mask of two or more points, azimuths ascending within [0, 360); readHorizonMask checks them.
  explicit HorizonMask(std::vector<HorizonPoint> points) : points_(std::move(points)) {}

  // One elevation all round (a single point).
  bool isFlat() const { return points_.size() == 1; }
  // The points as given; a single point at azimuth 0 for one elevation all round.
  const std::vector<HorizonPoint>& points() const { return points_; }
  // The skyline's elevation at an azimuth (any number of degrees, taken modulo 360).
  double elevationAt(double azimuthDeg) const;
  // The lowest elevation of the skyline within halfWidthDeg either side of an azimuth (all round from 180 on).
  double lowestWithin(double azimuthDeg, double halfWidthDeg) const;
  double highestWithin(double azimuthDeg, double halfWidthDeg) const;
  double lowest() const;
  double highest() const;

  friend bool operator==(const HorizonMask&, const HorizonMask&) = default;

private:
  template <typename Pick> double within(double azimuthDeg, double halfWidthDeg, Pick pick) const;
  std::vector<HorizonPoint> points_;
};

// What a `horizon` value reads as: one elevation, or points "AZ:EL AZ:EL ..." (at least two, azimuths in [0, 360)
// ascending, elevations -9..89). On a value it cannot use, `error` says why and `wrongPart` is the word at fault
// (the whole value when no one word is).
struct HorizonReading {
  HorizonMask mask;
  std::string error; // empty when the value is good
  std::string wrongPart;
};
HorizonReading readHorizonMask(std::string_view text);

// The value as the settings file writes it: "5" or "0:5 90:12 180:20". Numbers as short as they can be written.
std::string horizonText(const HorizonMask& mask);

} // namespace orbit
