/*
 * Turns a satellite's inertial state into what a ground site sees. temeToEarthFixed rotates
 * position and velocity into the Earth-fixed frame, and an Observer, which works out its position
 * and local axes once, projects the result onto east, north and up. Distances are in km and speeds
 * in km/s; a site's angles are in degrees and its height in metres.
 */
#include "orbit/frames.h"

#include <numbers>

namespace orbit {

namespace {

constexpr double degrees = std::numbers::pi / 180.0;
// WGS-84 ellipsoid.
constexpr double equatorialRadiusKm = 6378.137;
constexpr double flattening = 1.0 / 298.257223563;

} // namespace

StateVector temeToEarthFixed(const StateVector& teme, Instant t) {
  // The frame turns by theta about the z axis, so z is unchanged and x and y mix through its sine
  // and cosine.
  const double theta = greenwichSiderealAngle(t);
  const double c = std::cos(theta), s = std::sin(theta);
  const Vector r{c * teme.position.x + s * teme.position.y, -s * teme.position.x + c * teme.position.y,
                 teme.position.z};
  const Vector v{c * teme.velocity.x + s * teme.velocity.y, -s * teme.velocity.x + c * teme.velocity.y,
                 teme.velocity.z};
  // Less the frame's own rotation (omega x r, omega along z).
  return StateVector{r, Vector{v.x + earthRotationRate * r.y, v.y - earthRotationRate * r.x, v.z}};
}

Vector siteEarthFixed(const Site& site) {
  const double lat = site.latitudeDeg * degrees, lon = site.longitudeDeg * degrees;
  // This is the squared eccentricity of the ellipsoid. n below is the distance from the surface to
  // the polar axis along the local vertical, and (1 - e2) shortens it for the z coordinate.
  const double e2 = flattening * (2.0 - flattening);
  const double sinLat = std::sin(lat);
  const double n = equatorialRadiusKm / std::sqrt(1.0 - e2 * sinLat * sinLat);
  const double h = site.heightM / 1000.0;
  return Vector{(n + h) * std::cos(lat) * std::cos(lon), (n + h) * std::cos(lat) * std::sin(lon),
                (n * (1.0 - e2) + h) * sinLat};
}

Observer::Observer(const Site& site) : site_(site), position_(siteEarthFixed(site)) {
  const double lat = site.latitudeDeg * degrees, lon = site.longitudeDeg * degrees;
  east_ = Vector{-std::sin(lon), std::cos(lon), 0.0};
  north_ = Vector{-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
  up_ = Vector{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

LookAngles Observer::look(const StateVector& earthFixed) const {
  const Vector rho = earthFixed.position - position_;
  // The range is a divisor below, so the satellite must not coincide with the site.
  const double range = norm(rho);
  const double e = dot(rho, east_), n = dot(rho, north_), u = dot(rho, up_);
  double azimuth = std::atan2(e, n) / degrees;
  if (azimuth < 0.0)
    azimuth += 360.0;
  // A tiny negative azimuth plus 360 can round to exactly 360; this brings it back to 0 and keeps
  // the range half open.
  if (azimuth >= 360.0)
    azimuth -= 360.0;
  // The site stands still in the Earth-fixed frame, so the satellite's velocity there is the relative one.
  return LookAngles{azimuth, std::asin(u / range) / degrees, range, dot(rho, earthFixed.velocity) / range};
}

} // namespace orbit
