#pragma once
// Frames and look angles: the propagator's true-equator, mean-equinox (TEME) frame turned Earth-fixed through the
// sidereal angle, a WGS-84 site, and the satellite as the site sees it.

#include "orbit/time.h"

#include <cmath>

namespace orbit {

struct Vector {
  double x = 0.0, y = 0.0, z = 0.0;
};
constexpr Vector operator+(Vector a, Vector b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Vector operator-(Vector a, Vector b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vector operator*(double s, Vector a) {
  return {s * a.x, s * a.y, s * a.z};
}
constexpr double dot(Vector a, Vector b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double norm(Vector a) {
  return std::sqrt(dot(a, a));
}

// Position (km) and velocity (km/s) in one frame.
struct StateVector {
  Vector position;
  Vector velocity;
};

// The Earth's rotation rate, rad/s.
inline constexpr double earthRotationRate = 7.292115146706979e-5;

// TEME to the Earth-fixed frame of date (polar motion neglected); the velocity is the one seen on the turning Earth.
StateVector temeToEarthFixed(const StateVector& teme, Instant t);

// A station on the WGS-84 ellipsoid: geodetic latitude (north positive), longitude (EAST positive), height (m).
struct Site {
  double latitudeDeg = 0.0;
  double longitudeDeg = 0.0;
  double heightM = 0.0;
};

// The site's Earth-fixed position, km.
Vector siteEarthFixed(const Site& site);

struct LookAngles {
  double azimuthDeg = 0.0;   // from north through east, [0, 360)
  double elevationDeg = 0.0; // above the site's horizon plane (geodetic), no refraction
  double rangeKm = 0.0;
  double rangeRateKmS = 0.0; // positive while the satellite moves away
};

// A site prepared once for many look-angle computations.
class Observer {
public:
  explicit Observer(const Site& site);
  const Site& site() const { return site_; }
  // The satellite as the site sees it, from its Earth-fixed state.
  LookAngles look(const StateVector& earthFixed) const;
  // The same from the propagator's TEME state at instant t.
  LookAngles lookFromTeme(const StateVector& teme, Instant t) const { return look(temeToEarthFixed(teme, t)); }

private:
  Site site_;
  Vector position_;
  // Rows of the rotation from Earth-fixed to east, north, up at the site.
  Vector east_, north_, up_;
};

} // namespace orbit
