#pragma once
// The keyword-per-line element bulletin: sked writes it, teb reads it. For each satellite a line holding
// "Satellite:" (in any case) and the name, then eleven value lines, each a label filled out with blanks and the
// value, which ends in column 26: catalogue number, epoch as YYDDD.FFFFFFFF, element set number, inclination, right
// ascension of the node, eccentricity, argument of perigee, mean anomaly, mean motion, decay rate, epoch
// revolution. Angles in degrees, the decay rate being the first derivative of the mean motion over two. The
// bulletins of other sources put a unit after some values: outside the value's piece, so it is not read. Lines
// end with CR LF; each line is read as one comma-separated item.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "orbit/elements.h"
#include "station/file_lines.h"
#include "station/text_items.h"

namespace station {

inline constexpr std::string_view bulletinKeyword = "SATELLITE:"; // found in the line in capitals
inline constexpr std::string_view bulletinKeywordWritten = "Satellite: ";
inline constexpr std::size_t bulletinValueEnd = 26; // the column every value ends in

struct BulletinLine {
  std::string_view label;
  std::size_t width; // the value's piece, ending in column 26
  bool toLineEnd;    // read as the last characters of the line: a value no unit follows
};
inline constexpr std::array<BulletinLine, 11> bulletinLines = {{{"Catalog number:", 6, true},
                                                                {"Epoch time:", 14, true},
                                                                {"Element set:", 10, false},
                                                                {"Inclination:", 8, false},
                                                                {"RA of node:", 8, false},
                                                                {"Eccentricity:", 9, false},
                                                                {"Arg of perigee:", 8, false},
                                                                {"Mean anomaly:", 8, false},
                                                                {"Mean motion:", 11, false},
                                                                {"Decay rate:", 10, false},
                                                                {"Epoch rev:", 5, true}}};

// The writer's side.
struct BulletinEntry {
  std::string name; // the station's short name
  orbit::ElementSet elements;
};

// The heading line and an empty line, then each set and an empty line after it. A set whose values do not all fit
// their pieces (absurd values from a CSV file) is left out.
std::string formatBulletin(const std::vector<BulletinEntry>& entries, std::string_view heading);
// Whether every value of the set fits its piece of the bulletin.
bool fitsBulletin(const orbit::ElementSet& elements);
// A reader passes over a set any of whose values it needs reads as zero (an eccentricity of exactly 0, an epoch
// revolution of 100000): the name of the first such value the set's lines read back as ("Eccentricity"), or
// empty. For a set that fits the bulletin.
std::string bulletinZeroValue(const orbit::ElementSet& elements);

// The reader's side. One satellite's elements as the bulletin gives them and IT.ORB takes them: the bulletin's
// values, angles in degrees, the epoch as YYDDD.FFFFFFFF, with the catalogue number, the decay rate and the epoch
// revolution in single precision as the orbit file holds them. Not the propagator's element set
// (orbit::ElementSet), which is the full two-line set in its own units.
struct BulletinElements {
  float catalogNumber = 0;
  double epoch = 0; // YYDDD.FFFFFFFF
  double inclination = 0;
  double rightAscension = 0; // of the ascending node
  double eccentricity = 0;
  double argumentOfPerigee = 0;
  double meanAnomaly = 0;
  double meanMotion = 0; // revolutions per day
  float decayRate = 0;
  float epochRevolution = 0;
  bool operator==(const BulletinElements&) const = default;
};

// The eleven value items after a keyword item (the element set number is not kept).
BulletinElements readBulletinValues(TextItems& items);
// A zero where a real element set has none means a line was missing or misplaced: the label of the first such
// value without its colon, or empty when the set can be used. A decay rate of 0 is ordinary.
std::string_view bulletinZeroValue(const BulletinElements& set);

// Every set of the bulletin in bulletin order, with its keyword line.
void readBulletinItems(TextItems& items,
                       const std::function<void(std::string_view keywordLine, BulletinElements)>& take);

// The bulletin as a page shows it: each set with its name, or why it is passed over (a value reads as zero, or the
// bulletin ends within the set). Line numbers count items (the same as lines when no line holds a comma).
struct BulletinReadSet {
  std::string name;
  BulletinElements elements;
  bool operator==(const BulletinReadSet&) const = default;
};
FileReading<BulletinReadSet> readBulletin(std::string_view bytes);

} // namespace station
