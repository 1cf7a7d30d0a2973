#pragma once
// Element bulletins and orbit files built by hand for the updater's tests.

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace station::test {

// One satellite's lines of a bulletin: the values as the bulletin spells them.
struct BulletinSet {
  std::string keyword = "Satellite:";
  std::string name = "AO-10";
  std::string catalogNumber = "14129";
  std::string epoch = "93135.50000000";
  std::string elementSet = "123";
  std::string inclination = "26.8126";
  std::string rightAscension = "220.4387";
  std::string eccentricity = "0.6019800";
  std::string argumentOfPerigee = "212.5340";
  std::string meanAnomaly = "82.5190";
  std::string meanMotion = "2.05873432";
  std::string decayRate = "-6.3e-07";
  std::string epochRevolution = "12345";
  std::string decayRateUnit = " rev/day^2";
};

// A label filled out with blanks so that the value, right-aligned in its piece of `width` characters from
// `position`, sits exactly there; the unit follows outside the piece.
inline std::string valueLine(std::string_view label, int position, int width, std::string_view value,
                             std::string_view unit = "") {
  EXPECT_LT(label.size(), static_cast<std::size_t>(position));
  EXPECT_LE(value.size(), static_cast<std::size_t>(width));
  std::string line(label);
  line.resize(static_cast<std::size_t>(position - 1), ' ');
  line.append(static_cast<std::size_t>(width) - value.size(), ' ');
  return line.append(value).append(unit).append("\r\n");
}

// A value that ends its line.
inline std::string lastValueLine(std::string_view label, std::string_view value) {
  return std::string(label) + "    " + std::string(value) + "\r\n";
}

// The set in the keyword-per-line layout of the element bulletins, with a checksum line after it.
inline std::string bulletinText(const BulletinSet& set) {
  return set.keyword + " " + set.name + "\r\n" + lastValueLine("Catalog number:", set.catalogNumber) +
         lastValueLine("Epoch time:", set.epoch) + lastValueLine("Element set:", set.elementSet) +
         valueLine("Inclination:", 19, 8, set.inclination, " deg") +
         valueLine("RA of node:", 19, 8, set.rightAscension, " deg") +
         valueLine("Eccentricity:", 18, 9, set.eccentricity) +
         valueLine("Arg of perigee:", 19, 8, set.argumentOfPerigee, " deg") +
         valueLine("Mean anomaly:", 19, 8, set.meanAnomaly, " deg") +
         valueLine("Mean motion:", 16, 11, set.meanMotion, " rev/day") +
         valueLine("Decay rate:", 17, 10, set.decayRate, set.decayRateUnit) +
         lastValueLine("Epoch rev:", set.epochRevolution) + "Checksum:          312\r\n\r\n";
}

inline std::string bulletinText(const std::vector<BulletinSet>& sets) {
  std::string text = "Orbital elements bulletin, hand-made for the tests\r\n\r\n";
  for (const BulletinSet& set : sets) {
    text += bulletinText(set);
  }
  return text;
}

// The orbit file's layout, written out again here so that the tests do not lean on the updater's constants.
inline constexpr std::size_t orbitHeader = 322;
inline constexpr std::size_t orbitRecord = 159;
inline constexpr std::size_t recordStartAt(int record) {
  return orbitHeader + orbitRecord * static_cast<std::size_t>(record - 1);
}

// A header and records of random bytes, record n carrying catalogueTexts[n - 1] (filled to 6 characters with
// blanks in front) at offset 21.
inline std::string orbitFileBytes(const std::vector<std::string>& catalogueTexts, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::string bytes(recordStartAt(static_cast<int>(catalogueTexts.size()) + 1), '\0');
  for (char& byte : bytes) {
    byte = static_cast<char>(random() & 0xFF);
  }
  for (std::size_t n = 0; n < catalogueTexts.size(); ++n) {
    std::string text = catalogueTexts[n];
    text.insert(0, 6 - std::min<std::size_t>(6, text.size()), ' ');
    bytes.replace(recordStartAt(static_cast<int>(n) + 1) + 21, 6, text, 0, 6);
  }
  return bytes;
}

// Little-endian numbers read back out of the file.
inline uint64_t littleEndianAt(std::string_view bytes, std::size_t position, std::size_t length) {
  uint64_t value = 0;
  for (std::size_t i = 0; i < length; ++i) {
    value |= uint64_t{static_cast<unsigned char>(bytes.at(position + i))} << (8 * i);
  }
  return value;
}
inline double doubleAt(std::string_view bytes, std::size_t position) {
  return std::bit_cast<double>(littleEndianAt(bytes, position, 8));
}
inline float singleAt(std::string_view bytes, std::size_t position) {
  return std::bit_cast<float>(static_cast<uint32_t>(littleEndianAt(bytes, position, 4)));
}
inline int32_t int32At(std::string_view bytes, std::size_t position) {
  return static_cast<int32_t>(static_cast<uint32_t>(littleEndianAt(bytes, position, 4)));
}

// The record offsets that the updater may write: the seven doubles, the decay rate and the revolution number.
inline bool isElementField(std::size_t offset) {
  return (offset >= 61 && offset < 117) || (offset >= 121 && offset < 125) || (offset >= 129 && offset < 133);
}

// Every byte that lies outside the element fields of the `written` records is as it was; the file is at most
// lengthened (by writing into a last record held in part).
inline void expectOnlyElementFieldsChanged(std::string_view before, std::string_view after,
                                           const std::vector<int>& written) {
  ASSERT_GE(after.size(), before.size());
  std::vector<bool> owned(after.size(), false);
  for (int record : written) {
    const std::size_t start = recordStartAt(record);
    for (std::size_t offset = 0; offset < orbitRecord && start + offset < owned.size(); ++offset) {
      owned[start + offset] = isElementField(offset);
    }
  }
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (!owned[i] && before[i] != after[i]) {
      ADD_FAILURE() << "byte " << i << " changed";
      return;
    }
  }
}

} // namespace station::test
