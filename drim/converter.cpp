#include "drim/converter.h"

#include "station/pass_clock.h"

namespace station {

Converter::Converter(Clock& clock, Console& console, Channels& channels)
    : clock_(clock), console_(console), channels_(channels) {}

void Converter::run() {
  printBanner();
  const ConverterConfig config = readConverterConfig();
  if (detectListingForm() == ListingForm::SatelliteSchedule) {
    readSatelliteScheduleListing(config);
  } else {
    readItpassListing(config);
  }
  sortPassTable();
  // The converter runs on the system clock as it stands: no hour offset.
  const float now = static_cast<float>(currentPassClock(clock_, 0));
  if (isScheduleStale(now)) {
    showStaleScheduleScreen();
  } else {
    writePassFile(config);
  }
}

} // namespace station
