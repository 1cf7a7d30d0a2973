#pragma once
// The station's satellites: the element files of STATION.CFG read, the newest set of each satellite, its
// station name and minimum elevation, the age of its elements, and what had to be passed over, as one value
// that every program takes. It says what it found; each program words its own warnings.

#include "orbit/elements.h"
#include "station/settings.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace station {

// One satellite of the element files.
struct StationSatellite {
  std::string name;              // the station's short name: its satellite line's, else one made from its set
  orbit::ElementSet elements;    // its newest set (the first of equal epochs)
  double minimumElevation = 0.0; // its satellite line's own, else the station's
  double ageDays = 0.0;          // of its elements at the instant asked
  bool tooOld = false;           // older than the age limit
  std::string where;             // its satellite line ("STATION.CFG:12"); empty when it has none
};

// What reading the element files had to pass over, in file order.
struct ElementFileNote {
  enum class Kind {
    setSkipped,      // a set that could not be read: the element file's own warning ("E.TXT:3: bad checksum")
    moreSetsSkipped, // after the first setsSkippedNamed of a file: its path, and how many more in `count`
    noSet,           // a file without any set: its path
  };
  Kind kind;
  std::string text;
  int count = 0;
};
// How many sets that could not be read are named one by one for each file (a file of binary garbage would give
// a warning for every line); the rest are counted.
inline constexpr int setsSkippedNamed = 20;

struct StationSatellites {
  int setCount = 0; // every set of every element file
  // Every satellite of the element files, in order of its first set, named.
  std::vector<StationSatellite> every;
  // Those the station works: its satellite lines in their order, or every one when there is no satellite line.
  std::vector<StationSatellite> worked;
  // Satellite lines whose catalogue number no element file holds.
  std::vector<SatelliteEntry> missing;
  std::vector<ElementFileNote> notes;

  // The worked satellite of that catalogue number; null when it has none.
  const StationSatellite* find(int32_t catalogNumber) const;
};

// How the element files are found and named.
struct ElementFileReading {
  // Relative paths are taken from here (empty: the working directory); the files are then named with it.
  std::filesystem::path directory;
  // A file that cannot be read fails with "<where>: element file <path>: cannot read: ..." (true) or
  // "<path>: cannot read: ..." (false).
  bool namesItsSetting = true;
};

// Reads the element files of the settings; ages are those at instant `at`.
StationSatellites readStationSatellites(const StationSettings& settings, orbit::Instant at,
                                        const ElementFileReading& reading = {});

// The short names the station may give a satellite without one in the settings, made from its element set's
// name, best first; each is a short name (isShortName) that neither begins nor ends with "-":
//   the designation in parentheses ("SAUDISAT 1C (SO-50)": SO-50; letters, "-", then a digit first);
//   the name in capitals without what a short name cannot hold, when that fits ("OSCAR 7": OSCAR7);
//   its first word when that is a designation ("RS-44 & BREEZE": RS-44);
//   the same without "-", when that fits ("METOP-B": METOPB);
//   an international designator as element sets write it ("2015-049G": 15049G);
//   the first words cut short before the last one, which tells a series apart ("LAPAN-A2": LAPAA2);
//   the first six characters ("RADFXSAT": RADFXS).
std::vector<std::string> shortNamesFromElements(std::string_view elementName);
// The first of those; empty when there is none.
std::string shortNameFromElements(std::string_view elementName);

} // namespace station
