// Times one call of the SGP4 propagator: near-Earth, deep-space without resonance, and resonant orbits a day and
// a week after epoch (where the resonance is integrated), and counts the heap allocations of propagation. Built
// and run by bench/propagator.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "orbit/sgp4.h"

#include "bench/heap_count.h"

namespace {

struct Orbit {
  const char* what;
  const char* line1;
  const char* line2;
  double daysFromEpoch; // the calls spread over the day that starts this long after epoch
};

// Nanoseconds of one call, the best of several runs of calls spread over one day.
double nanosecondsPerCall(const orbit::Propagator& propagator, double daysFromEpoch) {
  constexpr int calls = 100000;
  double best = 1e30;
  volatile double sink = 0.0;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    double sum = 0.0;
    for (int i = 0; i < calls; ++i) {
      const double minutes = daysFromEpoch * 1440.0 + i * (1440.0 / calls);
      sum += propagator.propagate(minutes).state.position.x;
    }
    const auto end = std::chrono::steady_clock::now();
    sink = sink + sum;
    best = std::min(best, std::chrono::duration<double, std::nano>(end - start).count() / calls);
  }
  return best;
}

} // namespace

int main() {
  const Orbit orbits[] = {
      {"near-Earth (low orbit, full drag terms)",
       "1 28057U 03049A   06177.78615833  .00000060  00000-0  35940-4 0  1836",
       "2 28057  98.4283 247.6961 0000884  88.1964 271.9322 14.35478080140550", 1.0},
      {"deep-space, no resonance (12-hour, GPS)",
       "1 28129U 03058A   06175.57071136 -.00000104  00000-0  10000-3 0   459",
       "2 28129  54.7298 324.8098 0048506 266.2640  93.1663  2.00562768 18443", 1.0},
      {"deep-space, 12-hour resonance (Molniya), day 1",
       "1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
       "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656", 1.0},
      {"deep-space, 12-hour resonance (Molniya), day 7",
       "1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
       "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656", 7.0},
      {"deep-space, 24-hour resonance (geosynchronous), day 7",
       "1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
       "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119", 7.0},
  };
  std::size_t propagationAllocations = 0;
  for (const Orbit& o : orbits) {
    const orbit::TwoLineResult parsed = orbit::parseTwoLine(o.line1, o.line2);
    if (!parsed.ok) {
      std::fprintf(stderr, "%s: %s\n", o.what, parsed.problem.c_str());
      return 1;
    }
    const orbit::Propagator propagator(parsed.elements);
    const std::size_t before = allocations;
    const double ns = nanosecondsPerCall(propagator, o.daysFromEpoch);
    propagationAllocations += allocations - before;
    std::printf("propagate, %s: %.0f ns per call\n", o.what, ns);
  }
  std::printf("propagate: %zu heap allocations\n", propagationAllocations);
  return 0;
}
