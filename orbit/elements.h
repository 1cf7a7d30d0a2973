#pragma once
// Element sets: the mean elements of the SGP4 theory as the catalogues publish them, and the two-line form.

#include "orbit/time.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orbit {

// One element set, in the units of the two-line form.
struct ElementSet {
  std::string name;                    // the name line of a three-line set, or OBJECT_NAME; may be empty
  int32_t catalogNumber = 0;           // alpha-5 numbers decoded (A0000 = 100000)
  char classification = 'U';           // U, C or S
  std::string internationalDesignator; // as in the two-line form: "98067A" (may be empty)
  int epochYear = 0;                   // four digits
  double epochDay = 0.0;               // day of the year with its fraction, 1.0 = January 1, 00:00 UTC
  double meanMotionDot = 0.0;          // first derivative of the mean motion / 2, rev/day^2
  double meanMotionDdot = 0.0;         // second derivative / 6, rev/day^3
  double bstar = 0.0;                  // drag term, 1/earth radii
  int ephemerisType = 0;
  int32_t elementSetNumber = 0;
  double inclinationDeg = 0.0;
  double raanDeg = 0.0; // right ascension of the ascending node
  double eccentricity = 0.0;
  double argumentOfPerigeeDeg = 0.0;
  double meanAnomalyDeg = 0.0;
  double meanMotion = 0.0; // rev/day
  int32_t revolutionNumber = 0;

  Instant epoch() const { return instantFromYearDay(epochYear, epochDay); }
};

// The two-line form's checksum of a line: the digits summed, each "-" counting one, modulo 10, over columns 1-68.
int twoLineChecksum(std::string_view line);

// A catalogue number of five characters: digits, or a letter (A-Z without I and O) standing for 10-33 and four
// digits. Leading blanks count as zeros. -1 when it is neither.
int32_t decodeCatalogNumber(std::string_view field);

// What reading a two-line set found.
struct TwoLineResult {
  bool ok = false;
  ElementSet elements;
  int problemLine = 0; // 1 or 2 when not ok
  std::string problem; // "bad checksum", "wrong line number", "short line", "unreadable <field>", ...
};

// Reads lines 1 and 2 of a set (columns 1-69; anything after column 69 is ignored; a trailing CR is dropped).
// With checkChecksums false the checksum columns are not looked at.
TwoLineResult parseTwoLine(std::string_view line1, std::string_view line2, bool checkChecksums = true);

} // namespace orbit
