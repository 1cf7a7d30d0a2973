#pragma once
// What an update of IT.ORB may change: the element fields of the records whose catalogue number a usable set
// carries, among the first 189, and nothing else. A last record held only in part may grow the file to the end
// of its written fields.

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz/fuzz_station.h"
#include "teb/updater.h"

namespace station::fuzz {

// TEB.CFG naming the fuzz station as the orbit directory and KEPS.TXT there as the bulletin.
inline void writeUpdaterConfig(const FuzzStation& station) {
  station.write("TEB.CFG", station.path().string() + " ; orbit directory\r\nKEPS.TXT ; bulletin\r\n");
}

// The records whose catalogue number a set of the table carries and whose epoch names a year.
inline std::set<int> matchingRecords(const Updater& updater) {
  std::set<int> records;
  for (const BulletinElements& set : updater.elementSets())
    for (int record = 1; record <= orbit_file::recordLimit; ++record)
      if (epochYear(set.epoch) != 0 && updater.orbitCatalog(record) == set.catalogNumber)
        records.insert(record);
  return records;
}

inline bool isElementByte(int64_t offset) {
  using namespace orbit_file;
  return (offset >= elementsOffset && offset < elementsOffset + 7 * 8) ||
         (offset >= decayRateOffset && offset < decayRateOffset + 4) ||
         (offset >= epochRevolutionOffset && offset < epochRevolutionOffset + 4);
}

inline void requireOnlyElementsChanged(const std::string& before, const std::string& after,
                                       const std::set<int>& written) {
  using namespace orbit_file;
  int64_t expectedSize = static_cast<int64_t>(before.size());
  for (const int record : written)
    expectedSize = std::max(expectedSize, recordStart(record) + epochRevolutionOffset + 4);
  require(static_cast<int64_t>(after.size()) == expectedSize, "IT.ORB keeps its length or grows to a written field");
  const std::size_t common = std::min(before.size(), after.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (before[i] == after[i])
      continue;
    const auto position = static_cast<int64_t>(i);
    require(position >= headerLength, "the header of IT.ORB is never written");
    const int record = static_cast<int>((position - headerLength) / recordLength) + 1;
    require(written.count(record) == 1, "only matching records are written");
    require(isElementByte((position - headerLength) % recordLength), "only the element fields are written");
  }
}

// One run of the updater on the station's TEB.CFG, KEPS.TXT and IT.ORB (`before`): the bulletin, `checkSets`
// on the table read, the catalogue, `checkCatalog`, the update; then only element fields may have changed.
template <typename CheckSets, typename CheckCatalog>
void runUpdater(const std::string& before, CheckSets&& checkSets, CheckCatalog&& checkCatalog) {
  FuzzStation& station = FuzzStation::instance();
  writeUpdaterConfig(station);
  station.write("IT.ORB", before);
  test::FakeConsole console;
  Channels channels;
  Updater updater(console.console, channels);
  runGuarded([&] {
    updater.scanBulletin(updater.readUpdaterConfig().bulletinFile);
    checkSets(updater);
    updater.readOrbitCatalog();
    checkCatalog(updater);
    updater.updateOrbitFile();
    requireOnlyElementsChanged(before, station.read("IT.ORB"), matchingRecords(updater));
  });
}

} // namespace station::fuzz
