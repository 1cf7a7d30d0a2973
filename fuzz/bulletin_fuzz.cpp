// An element bulletin as the updater scans it (keyword items, eleven items a set, the keep test), then written
// into a fixed orbit file: only the element fields of matching records may change.
#include "fuzz/fuzz_station.h"
#include "fuzz/orbit_checks.h"
#include "teb/updater.h"

using namespace station;

namespace {

// A header and five records: catalogue numbers of the seed bulletins, a blank and a text one; the last record
// is held only in part, up to its catalogue field.
std::string orbitFile() {
  std::string bytes(orbit_file::headerLength, 'H');
  for (const char* catalogue : {" 90001", " 90002", " 14129", "      ", "  abc "}) {
    std::string record(orbit_file::recordLength, 'r');
    record.replace(orbit_file::catalogOffset, orbit_file::catalogLength, catalogue);
    bytes += record;
  }
  bytes.resize(bytes.size() - orbit_file::recordLength + orbit_file::catalogOffset + orbit_file::catalogLength);
  return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string before = orbitFile();
  fuzz::FuzzStation::instance().write("KEPS.TXT", fuzz::bytesOf(data, size));
  fuzz::runUpdater(
      before,
      [](const Updater& updater) {
        for (const BulletinElements& set : updater.elementSets()) {
          fuzz::require(set.catalogNumber != 0 && set.epochRevolution != 0, "a kept set has a number and a revolution");
          fuzz::require(set.epoch != 0 && set.inclination != 0 && set.rightAscension != 0 && set.eccentricity != 0 &&
                            set.argumentOfPerigee != 0 && set.meanAnomaly != 0 && set.meanMotion != 0,
                        "a kept set has every element");
        }
      },
      [](const Updater&) {});
  return 0;
}
