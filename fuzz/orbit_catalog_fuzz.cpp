// IT.ORB of any content and length: the catalogue numbers of its records, then an update from a fixed bulletin
// that may change the element fields of matching records and nothing else.
#include "fuzz/fuzz_station.h"
#include "fuzz/orbit_checks.h"
#include "teb/updater.h"

using namespace station;

namespace {

// Feeds the input to the updater as the old IT.ORB, while KEPS.TXT holds the same two sets on each
// run. runUpdater scans the bulletin, reads the catalogue and updates the file, calling the two
// lambdas below between those steps, then compares the file with the bytes kept in `before`. Since
// the bulletin is fixed, only a record numbered 90001 or 1 can match.
constexpr std::string_view bulletin = "Satellite: SAT1\r\n"
                                      "Catalog number: 90001\r\n"
                                      "Epoch time:      26350.51234567\r\n"
                                      "Element set:     101\r\n"
                                      "Inclination:       97.4512 deg\r\n"
                                      "RA of node:       212.0431 deg\r\n"
                                      "Eccentricity:    0.0012345\r\n"
                                      "Arg of perigee:   123.4567 deg\r\n"
                                      "Mean anomaly:     236.6789 deg\r\n"
                                      "Mean motion:   15.12345678 rev/day\r\n"
                                      "Decay rate:       1.23e-05 rev/day^2\r\n"
                                      "Epoch rev:      12345\r\n"
                                      "Satellite: OSCAR\r\n"
                                      "Catalog number:      1\r\n"
                                      "Epoch time:      93135.50000000\r\n"
                                      "Element set:     7\r\n"
                                      "Inclination:       26.8126 deg\r\n"
                                      "RA of node:       220.4387 deg\r\n"
                                      "Eccentricity:    0.6019800\r\n"
                                      "Arg of perigee:   212.5340 deg\r\n"
                                      "Mean anomaly:      82.5190 deg\r\n"
                                      "Mean motion:    2.05873432 rev/day\r\n"
                                      "Decay rate:      -6.3e-07 rev/day^2\r\n"
                                      "Epoch rev:      2\r\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string before = fuzz::bytesOf(data, size);
  // Must come before runUpdater, which writes TEB.CFG and IT.ORB itself but expects the bulletin
  // to be there.
  fuzz::FuzzStation::instance().write("KEPS.TXT", bulletin);
  fuzz::runUpdater(
      before,
      [](const Updater& updater) {
        // Runs before the catalogue is read, so the count cannot depend on the input.
        fuzz::require(updater.setCount() == 2, "both sets of the fixed bulletin are kept");
      },
      [&](const Updater& updater) {
        // A record starting exactly at the end of the file counts as absent; one that starts
        // inside but is cut short is not checked here. Reading 0 keeps an absent record from
        // matching 90001 or 1, so the update does not write it.
        for (int record = 1; record <= orbit_file::recordLimit; ++record)
          if (orbit_file::recordStart(record) >= static_cast<int64_t>(before.size()))
            fuzz::require(updater.orbitCatalog(record) == 0, "a record the file does not hold counts as 0");
      });
  return 0;
}
