// The horizon setting on arbitrary text: a value it takes is a skyline whose every elevation lies between its
// lowest and highest points, and whose lowest and highest within an arc bound the skyline there.
#include <cmath>

#include "fuzz/fuzz_check.h"
#include "orbit/horizon_mask.h"

using namespace station;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::bytesOf(data, size);
  const orbit::HorizonReading read = orbit::readHorizonMask(text);
  if (!read.error.empty())
    return 0;
  const orbit::HorizonMask& mask = read.mask;
  fuzz::require(mask.lowest() >= -9.0 && mask.highest() <= 89.0, "the skyline within -9..89 degrees");
  for (double azimuth = -30.0; azimuth <= 400.0; azimuth += 7.3) {
    const double e = mask.elevationAt(azimuth);
    fuzz::require(std::isfinite(e), "a finite elevation at every azimuth");
    fuzz::require(e >= mask.lowest() - 1e-9 && e <= mask.highest() + 1e-9, "between the lowest and highest point");
    for (double half : {0.0, 3.0, 45.0, 179.0, 180.0}) {
      fuzz::require(mask.lowestWithin(azimuth, half) <= e + 1e-9, "the lowest of an arc at most its middle");
      fuzz::require(mask.highestWithin(azimuth, half) >= e - 1e-9, "the highest of an arc at least its middle");
    }
  }
  orbit::horizonText(mask);
  return 0;
}
