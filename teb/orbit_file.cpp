// The update of the orbit file IT.ORB: matching records by catalogue number and writing their elements in place.

#include <bit>
#include <chrono>
#include <cmath>

#include "runtime/number_text.h"
#include "runtime/text.h"
#include "teb/updater.h"

namespace station {

namespace {

template <typename Unsigned> std::string littleEndian(Unsigned bits) {
  std::string bytes(sizeof bits, '\0');
  for (std::size_t i = 0; i < sizeof bits; ++i) {
    bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFFu);
  }
  return bytes;
}

// Modified Julian Day number of 1 January 1970, the start of the system's day count.
constexpr int32_t unixEpochDay = 40587;

} // namespace

std::string doubleBytes(double value) {
  return littleEndian(std::bit_cast<uint64_t>(value));
}
std::string singleBytes(float value) {
  return littleEndian(std::bit_cast<uint32_t>(value));
}
std::string int32Bytes(int32_t value) {
  return littleEndian(static_cast<uint32_t>(value));
}

int32_t yearStartDay(int year) {
  const std::chrono::sys_days newYear = std::chrono::year(year) / std::chrono::January / 1;
  return static_cast<int32_t>(newYear.time_since_epoch().count()) + unixEpochDay - 1;
}

int epochYear(double epoch) {
  if (!(epoch >= 0 && epoch < 100000)) {
    return 0;
  }
  const int twoDigits = static_cast<int>(std::floor(epoch / 1000));
  return twoDigits >= 57 ? 1900 + twoDigits : 2000 + twoDigits;
}

std::string Updater::orbitFilePath() const {
  return config_.orbitDirectory + std::string(orbit_file::fileName);
}

void Updater::readOrbitCatalog() {
  using namespace orbit_file;
  ByteFile file(orbitFilePath());
  const std::string records = file.readAt(headerLength, static_cast<std::size_t>(recordLength * recordLimit));
  file.close();
  orbitCatalog_.fill(0);
  for (int record = 1; record <= recordLimit; ++record) {
    const auto start = static_cast<std::size_t>(recordStart(record) - headerLength);
    if (start >= records.size()) {
      break;
    }
    // A last record held only in part reads its missing bytes as zero bytes.
    std::string text(catalogLength, '\0');
    const std::size_t from = start + catalogOffset;
    if (from < records.size()) {
      const std::string_view held = std::string_view(records).substr(from, catalogLength);
      text.replace(0, held.size(), held);
    }
    orbitCatalog_[record] = static_cast<float>(numberValue(trimLeft(text)));
  }
}

void Updater::updateOrbitFile() {
  ByteFile file(orbitFilePath());
  for (const BulletinElements& set : elementSets_) {
    // An epoch that names no year cannot be given as a date: the set is passed over like one no record carries.
    if (epochYear(set.epoch) == 0) {
      continue;
    }
    for (int record = 1; record <= orbit_file::recordLimit; ++record) {
      if (orbitCatalog_[record] == set.catalogNumber) {
        writeElementSet(file, set, record);
      }
    }
  }
  file.close();
}

void Updater::writeElementSet(ByteFile& file, const BulletinElements& set, int record) {
  using namespace orbit_file;
  const int64_t start = recordStart(record);
  const std::string elements =
      doubleBytes(epochDayNumber(set.epoch)) + doubleBytes(set.meanAnomaly / degreesPerRadian) +
      doubleBytes(set.meanMotion) + doubleBytes(set.inclination / degreesPerRadian) + doubleBytes(set.eccentricity) +
      doubleBytes(set.argumentOfPerigee / degreesPerRadian) + doubleBytes(set.rightAscension / degreesPerRadian);
  // Three writes, so that the bytes between the fields are never touched.
  file.writeAt(start + elementsOffset, elements);
  file.writeAt(start + decayRateOffset, singleBytes(set.decayRate));
  file.writeAt(start + epochRevolutionOffset, int32Bytes(toInt32(set.epochRevolution)));
}

double Updater::epochDayNumber(double epoch) const {
  const double twoDigitYear = std::floor(epoch / 1000);
  const double wholeDays = std::floor(epoch);
  const double day = wholeDays - 1000 * twoDigitYear;
  const double fraction = epoch - wholeDays;
  const int year = epochYear(epoch);
  const int row = year - 1993;
  const double start =
      row >= 0 && row < static_cast<int>(yearStartTable_.size()) ? yearStartTable_[row] : yearStartDay(year);
  return start + day + fraction;
}

} // namespace station
