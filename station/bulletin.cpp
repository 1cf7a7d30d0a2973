/*
 * Turns element sets into the labelled lines of a bulletin and reads such lines back. Both
 * directions follow the bulletinLines table: bulletinValues gives its texts in the table's order,
 * valueLines sets them against the labels, and readBulletinValues cuts each value out by the same
 * widths. formatBulletin leaves out a set that fitsBulletin refuses before its lines are built. On
 * the way back, readBulletinItems looks for keyword lines and hands each set to a callback, in
 * which readBulletin files it as a usable set or an unreadable line.
 */
#include "station/bulletin.h"

#include <cmath>

#include "runtime/number_text.h"
#include "runtime/text.h"

namespace station {

namespace {

constexpr std::string_view lineEnd = "\r\n";

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width)
    text.resize(width, ' ');
  return text;
}

// The decay rate as the two-line form writes it, a sign and eight decimals without the 0 (" .00001234",
// "-.00001234"): every digit the form carries, in ten characters. Rates of 1 and more (which no real orbit has)
// are written in exponent form.
std::string decayRateText(double rate) {
  const auto hundredMillionths = std::llround(std::abs(rate) * 1e8);
  // The rounded count is tested, not the rate: 0.999999996 rounds up to 100000000, nine digits,
  // which would overrun the ten characters.
  if (hundredMillionths >= 100000000)
    return printed("%10.3E", rate);
  // A negative rate that rounds to zero loses its minus: -0.000000001 is written " .00000000".
  return printed("%c.%08lld", rate < 0.0 && hundredMillionths > 0 ? '-' : ' ', hundredMillionths);
}

std::array<std::string, 11> bulletinValues(const orbit::ElementSet& e) {
  // The epoch as YYDDD.FFFFFFFF, rounded to the last digit with the carry into the day.
  const auto hundredMillionths = std::llround(e.epochDay * 1e8);
  // The order must stay that of bulletinLines, as writer and reader pair value and line by index.
  // Day 123.5 of 2026 gives "26123.50000000", exactly the 14 characters of its piece.
  return {std::to_string(e.catalogNumber),
          printed("%02d%03lld.%08lld", e.epochYear % 100, hundredMillionths / 100000000, hundredMillionths % 100000000),
          std::to_string(e.elementSetNumber),
          printed("%8.4f", e.inclinationDeg),
          printed("%8.4f", e.raanDeg),
          printed("%9.7f", e.eccentricity),
          printed("%8.4f", e.argumentOfPerigeeDeg),
          printed("%8.4f", e.meanAnomalyDeg),
          printed("%11.8f", e.meanMotion),
          decayRateText(e.meanMotionDot),
          std::to_string(e.revolutionNumber % 100000)};
}

} // namespace

bool fitsBulletin(const orbit::ElementSet& elements) {
  const std::array<std::string, 11> values = bulletinValues(elements);
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i].size() > bulletinLines[i].width)
      return false;
  // Width alone does not catch a day just below zero: -0.000001 would print its sign among the
  // decimals, "-0000100", still eight characters.
  return elements.epochDay >= 0.0 && elements.epochDay < 999.0;
}

namespace {

// The eleven value lines of a set, each with its line end.
std::string valueLines(const orbit::ElementSet& elements) {
  std::string out;
  const std::array<std::string, 11> values = bulletinValues(elements);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The label is filled out to whatever the value leaves of 26 columns: " 98.7000" has 8
    // characters, so "Inclination:" is padded to 18. The subtraction is unsigned, so a value must
    // be no longer than 26 characters; fitsBulletin guarantees that.
    out += padded(std::string(bulletinLines[i].label), bulletinValueEnd - values[i].size()) + values[i];
    out += lineEnd;
  }
  return out;
}

} // namespace

std::string bulletinZeroValue(const orbit::ElementSet& elements) {
  // The set's lines read back as the reader reads them.
  ByteItems items(valueLines(elements));
  // Going through the written text takes its rounding into account: an eccentricity of 0.00000004
  // is not zero in the set but is written 0.0000000 and reads as zero.
  return std::string(bulletinZeroValue(readBulletinValues(items)));
}

std::string formatBulletin(const std::vector<BulletinEntry>& entries, std::string_view heading) {
  std::string out;
  out += heading;
  out += lineEnd;
  out += lineEnd;
  for (const BulletinEntry& entry : entries) {
    if (!fitsBulletin(entry.elements))
      continue;
    out += std::string(bulletinKeywordWritten) + entry.name;
    out += lineEnd;
    out += valueLines(entry.elements);
    out += lineEnd;
  }
  return out;
}

namespace {

// The piece of a value line its value is read from.
std::string valuePiece(std::string_view item, const BulletinLine& line) {
  const int width = static_cast<int>(line.width);
  // A fixed piece starts at column 26 - width + 1: for the inclination, 26 - 8 + 1 = 19, so
  // columns 19 to 26 are read.
  return line.toLineEnd ? rightPart(item, width)
                        : middlePart(item, static_cast<int>(bulletinValueEnd) - width + 1, width);
}

// The position (from 1) of the keyword in a line, 0 when it holds none.
int keywordPosition(std::string_view item) {
  // The keyword constant is in capitals, so the line must be put in capitals too before the
  // search.
  return findText(upperCase(item), bulletinKeyword);
}

} // namespace

BulletinElements readBulletinValues(TextItems& items) {
  std::array<double, bulletinLines.size()> values{};
  for (std::size_t i = 0; i < bulletinLines.size(); ++i) {
    // An item is taken for each line of the table, the unused element set number included, or the
    // later values would come from the wrong lines.
    values[i] = numberValue(valuePiece(items.next(), bulletinLines[i]));
  }
  BulletinElements set;
  set.catalogNumber = static_cast<float>(values[0]);
  set.epoch = values[1];
  set.inclination = values[3];
  set.rightAscension = values[4];
  set.eccentricity = values[5];
  set.argumentOfPerigee = values[6];
  set.meanAnomaly = values[7];
  set.meanMotion = values[8];
  set.decayRate = static_cast<float>(values[9]);
  set.epochRevolution = static_cast<float>(values[10]);
  return set;
}

std::string_view bulletinZeroValue(const BulletinElements& set) {
  // Each value is paired with its index in bulletinLines, which supplies the label. Indexes 2 and
  // 9, the element set number and the decay rate, are absent because a zero there does not rule a
  // set out.
  const std::array<std::pair<double, std::size_t>, 9> needed = {{{set.catalogNumber, 0},
                                                                 {set.epoch, 1},
                                                                 {set.inclination, 3},
                                                                 {set.rightAscension, 4},
                                                                 {set.eccentricity, 5},
                                                                 {set.argumentOfPerigee, 6},
                                                                 {set.meanAnomaly, 7},
                                                                 {set.meanMotion, 8},
                                                                 {set.epochRevolution, 10}}};
  for (const auto& [value, line] : needed) {
    if (value == 0) {
      std::string_view label = bulletinLines[line].label;
      label.remove_suffix(1); // its colon
      return label;
    }
  }
  return {};
}

void readBulletinItems(TextItems& items,
                       const std::function<void(std::string_view keywordLine, BulletinElements)>& take) {
  while (!items.atEnd()) {
    const std::string item = items.next();
    if (keywordPosition(item) > 0) {
      // The eleven items after a keyword line belong to its set whatever they hold; the search for
      // the next keyword resumes after them.
      take(item, readBulletinValues(items));
    }
  }
}

FileReading<BulletinReadSet> readBulletin(std::string_view bytes) {
  FileReading<BulletinReadSet> reading;
  ByteItems items(bytes);
  readBulletinItems(items, [&](std::string_view keywordLine, BulletinElements set) {
    // The callback runs once the value items have been taken, so the keyword lies eleven items
    // back: under a heading and an empty line the first keyword is item 3, its last value item 14,
    // and 14 - 11 = 3.
    const int32_t keywordItem = items.count() - static_cast<int32_t>(bulletinLines.size());
    // The end is tested before the zeros, so that a set cut short is reported as such and not by
    // the label of some value.
    if (items.readPastEnd() != 0) {
      reading.emplace_back(UnreadableLine{keywordItem, std::string(keywordLine), "the bulletin ends within the set"});
    } else if (const std::string_view zero = bulletinZeroValue(set); !zero.empty()) {
      reading.emplace_back(UnreadableLine{keywordItem, std::string(keywordLine),
                                          "the " + std::string(zero) + " reads as zero: the set is passed over"});
    } else {
      // The position counts from 1, hence the - 1: with the keyword at the start of the line, the
      // name is taken from offset 10.
      std::string_view name =
          keywordLine.substr(static_cast<std::size_t>(keywordPosition(keywordLine)) - 1 + bulletinKeyword.size());
      // With nothing but blanks after the keyword the search gives npos, which min cuts to the
      // length, leaving an empty name.
      name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
      reading.emplace_back(BulletinReadSet{std::string(name), set});
    }
  });
  return reading;
}

} // namespace station
