#include "orbit/sgp4.h"

#include <cmath>
#include <numbers>

// Placeholder until the SGP4 theory is in: an unperturbed Kepler orbit, so that the programs built on the library
// link and run. It is replaced whole by the real propagator.

namespace orbit {

Propagator::Propagator(const ElementSet& elements) : elements_(elements), epoch_(elements.epoch()) {}

Propagation Propagator::propagate(double minutesSinceEpoch) const {
  constexpr double mu = 398600.8; // km^3/s^2
  constexpr double deg = std::numbers::pi / 180.0;
  const double n = elements_.meanMotion * 2.0 * std::numbers::pi / 86400.0; // rad/s
  const double a = std::cbrt(mu / (n * n));
  const double e = elements_.eccentricity;
  const double m = elements_.meanAnomalyDeg * deg + n * minutesSinceEpoch * 60.0;
  double ea = m;
  for (int i = 0; i < 20; ++i)
    ea -= (ea - e * std::sin(ea) - m) / (1.0 - e * std::cos(ea));
  const double p = a * (1.0 - e * e);
  const double nu = 2.0 * std::atan2(std::sqrt(1.0 + e) * std::sin(ea / 2.0), std::sqrt(1.0 - e) * std::cos(ea / 2.0));
  const double r = p / (1.0 + e * std::cos(nu));
  const double u = elements_.argumentOfPerigeeDeg * deg + nu;
  const double raan = elements_.raanDeg * deg, inc = elements_.inclinationDeg * deg;
  auto toTeme = [&](double px, double py) {
    return Vector{px * (std::cos(raan)) - py * std::cos(inc) * std::sin(raan),
                  px * std::sin(raan) + py * std::cos(inc) * std::cos(raan), py * std::sin(inc)};
  };
  const double h = std::sqrt(mu * p);
  const double vr = mu / h * e * std::sin(nu), vt = h / r;
  Propagation result;
  result.state.position = toTeme(r * std::cos(u), r * std::sin(u));
  result.state.velocity = toTeme(vr * std::cos(u) - vt * std::sin(u), vr * std::sin(u) + vt * std::cos(u));
  return result;
}

} // namespace orbit
