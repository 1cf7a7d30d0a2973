// The tracker's cycle without its devices: propagate, look angles from the site, Doppler of both links, and
// the rotator position on the path, timed over many cycles of a pass.

#include "orbit/elements.h"
#include "orbit/sgp4.h"
#include "track/planning.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main() {
  const orbit::TwoLineResult set =
      orbit::parseTwoLine("1 25544U 98067A   26355.12500000  .00012000  00000-0  21000-3 0  9998",
                          "2 25544  51.6390 120.4000 0005200  60.0000 300.1000 15.50100000 99998");
  if (!set.ok)
    return 1;
  const orbit::Propagator propagator(set.elements);
  const orbit::Observer site(orbit::Site{50.0, 69.27, 100.0});
  const tracker::RotatorLimits limits{-180, 450, 0, 90};
  const orbit::Instant aos = orbit::instantFromCalendar(2026, 12, 21, 4, 54, 30);
  constexpr int cycles = 200'000;
  std::vector<double> best;
  // `previous` carries the unwrapped position from one cycle to the next, as a running tracker
  // would; 286 is just the start.
  double sink = 0.0, previous = 286.0;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < cycles; ++i) {
      // The offsets run from 0 to 659 and start again, so 200,000 cycles go over the path about
      // 303 times. The extra 0.001 a round keeps the rounds from repeating exactly the same
      // instants.
      const orbit::Instant t = aos + (i % 660) + round * 0.001;
      const orbit::Propagation p = propagator.at(t);
      const orbit::LookAngles look = site.lookFromTeme(p.state, t);
      const double rx = tracker::receiveFrequency(437.8e6, look.rangeRateKmS);
      const double tx = tracker::transmitFrequency(145.99e6, look.rangeRateKmS);
      const tracker::PathStep step = tracker::stepOnPath(look.azimuthDeg, look.elevationDeg, false, previous, limits);
      previous = step.unwrapped;
      // Each result goes into the printed checksum, so none of the work can be optimised away.
      sink += rx + tx + step.pointing.elevation;
    }
    best.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                   cycles);
  }
  // The comma expression sorts before `best[2]`, the middle one of five rounds, is read. The
  // minimum is the same whether it is taken before or after the sort.
  std::printf("track: one cycle (propagate, look angles, Doppler, rotator position): best %.2f us, median %.2f us"
              " (%d cycles a round, 5 rounds; checksum %.6g)\n",
              *std::min_element(best.begin(), best.end()), (std::sort(best.begin(), best.end()), best[2]), cycles,
              sink);
  return 0;
}
