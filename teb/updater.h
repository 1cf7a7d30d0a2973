#pragma once
// The element updater: Keplerian element sets from a bulletin written, in place, into the orbit file IT.ORB of
// the tracking program, for every satellite that file already holds.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "devices/files.h"
#include "station/bulletin.h"

namespace station {

// TEB.CFG.
struct UpdaterConfig {
  std::string orbitDirectory; // holds IT.ORB; no trailing backslash
  std::string bulletinFile;   // opened with exactly this path
};

// IT.ORB as far as the updater reads and writes it: a header, then fixed-size records, one per satellite.
namespace orbit_file {
inline constexpr int64_t headerLength = 322;
inline constexpr int64_t recordLength = 159;
inline constexpr int recordLimit = 189; // records after it are never compared or changed
inline constexpr int64_t catalogOffset = 21;
inline constexpr std::size_t catalogLength = 6;
inline constexpr int64_t elementsOffset = 61; // seven doubles: epoch, mean anomaly ... right ascension
inline constexpr int64_t decayRateOffset = 121;
inline constexpr int64_t epochRevolutionOffset = 129;
inline constexpr std::string_view fileName = "\\IT.ORB";

// Byte position of a record (counted from 1) in the file.
constexpr int64_t recordStart(int record) {
  return headerLength + recordLength * (record - 1);
}
} // namespace orbit_file

// Angles in degrees are divided by this to give radians.
inline constexpr double degreesPerRadian = 57.2957795132;

// Day 0 (31 December of the year before) of the years 1993 to 2002 as Modified Julian Day numbers.
inline constexpr std::array<float, 10> yearStartList{48987, 49352, 49717, 50082, 50448,
                                                     50813, 51178, 51543, 51909, 52274};

// The Modified Julian Day number of day 0 of a calendar year, from the calendar.
int32_t yearStartDay(int year);

// The calendar year of an epoch's two-digit year, as element sets count them: 57-99 are 1957-1999 and 00-56
// are 2000-2056. 0 when the epoch names no year (below 0, or 100000 and more).
int epochYear(double epoch);

// Little-endian IEEE 754 double and single, and a two's-complement 32-bit integer, as IT.ORB holds them.
std::string doubleBytes(double value);
std::string singleBytes(float value);
std::string int32Bytes(int32_t value);

// One run of the updater. The console shows the banner; the channels read TEB.CFG and the bulletin.
class Updater {
public:
  Updater(Console& console, Channels& channels, std::string configPath = "TEB.CFG");

  // The whole program: banner, configuration, bulletin, then the orbit file.
  void run();

  void printBanner();
  // Reads TEB.CFG; the settings are also kept for the update of the orbit file.
  UpdaterConfig readUpdaterConfig();
  // Fills the element-set table from the bulletin: every set whose elements can be used.
  void scanBulletin(std::string_view bulletinFile);

  // The catalogue numbers of records 1 to 189; a record the file does not hold counts as 0.
  void readOrbitCatalog();
  // Writes every entry into each record that carries its catalogue number, in bulletin order.
  void updateOrbitFile();
  // Writes the element fields of one record; every other byte of it keeps its value.
  void writeElementSet(ByteFile& file, const BulletinElements& set, int record);
  // The epoch YYDDD.FFFFFFFF as a Modified Julian Date. The epoch must name a year (epochYear).
  double epochDayNumber(double epoch) const;

  const UpdaterConfig& config() const { return config_; }
  // The element-set table in bulletin order; it grows as long as the bulletin holds sets.
  const std::vector<BulletinElements>& elementSets() const { return elementSets_; }
  int setCount() const { return static_cast<int>(elementSets_.size()); }
  float orbitCatalog(int record) const { return orbitCatalog_[record]; }
  const std::array<float, 10>& yearStartTable() const { return yearStartTable_; }

private:
  std::string orbitFilePath() const;

  Console& console_;
  Channels& channels_;
  std::string configPath_;
  UpdaterConfig config_;
  std::array<float, 10> yearStartTable_{};
  std::vector<BulletinElements> elementSets_;
  std::array<float, orbit_file::recordLimit + 1> orbitCatalog_{}; // indexed from 1
};

} // namespace station
