// SCHEDULE.DMP in the satellite-schedule form: the form found from its first line, header lines naming the
// satellite, fields by position; then the sort of the passes read.
#include "fuzz/listing_checks.h"

using namespace station;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::runListingReader(data, size, [](Converter& converter, const ConverterConfig& config) {
    // The form is found as the program finds it, and the month names with it; either way this reader runs.
    converter.detectListingForm();
    converter.readSatelliteScheduleListing(config);
    for (const ConverterPass& pass : converter.passTable())
      fuzz::require(pass.satellite.size() <= 5, "a satellite-schedule name has at most 5 characters");
  });
  return 0;
}
