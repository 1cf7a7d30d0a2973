// SCHEDULE.DMP in the Itpass form: the header skip, the "Up" and elevation tests, fields by position; then the
// sort of the passes read.
#include "fuzz/listing_checks.h"

using namespace station;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::runListingReader(data, size, [](Converter& converter, const ConverterConfig& config) {
    converter.readItpassListing(config);
    for (const ConverterPass& pass : converter.passTable()) {
      fuzz::require(pass.satellite.size() <= 6, "an Itpass satellite name has at most 6 characters");
      for (const char c : pass.satellite)
        fuzz::require(c < 'a' || c > 'z', "an Itpass satellite name is in capitals");
    }
  });
  return 0;
}
