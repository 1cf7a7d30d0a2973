/*
 * Feeds small texts to orbit::parseElementFile and compares the sets and warnings that come back
 * with what the text holds. One satellite's set is kept as two lines and as a CSV row, so that
 * both notations can be read and compared field by field. Altered lines get a fresh checksum from
 * the helpers, which lets a test reach the check behind the checksum. Warnings are compared as
 * whole strings, so their wording and line numbers are part of what is tested.
 */
#include "orbit/element_file.h"

#include <gtest/gtest.h>

namespace {

// The ISS set of 2008 from the public two-line format documentation, and the same set as a catalogue's OMM row.
const std::string issLine1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
const std::string issLine2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";
const std::string ommHeader =
    "OBJECT_NAME,OBJECT_ID,EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,RA_OF_ASC_NODE,ARG_OF_PERICENTER,"
    "MEAN_ANOMALY,EPHEMERIS_TYPE,CLASSIFICATION_TYPE,NORAD_CAT_ID,ELEMENT_SET_NO,REV_AT_EPOCH,BSTAR,"
    "MEAN_MOTION_DOT,MEAN_MOTION_DDOT";
const std::string ommIss = "ISS (ZARYA),1998-067A,2008-09-20T12:25:40.104192,15.72125391,.0006703,51.6416,247.4627,"
                           "130.5360,325.0288,0,U,25544,292,56353,-.11606E-4,-.00002182,0";

// A line of 68 columns completed with its checksum.
std::string withChecksum(std::string line) {
  // The resize pads a short line and cuts a long one, so the checksum digit lands in column 69
  // either way.
  line.resize(68, ' ');
  return line + std::to_string(orbit::twoLineChecksum(line));
}

// Columns count from 1, hence the minus one. The text overwrites as many characters as it has, so
// later columns stay in place: column 3 with "00005" replaces columns 3 to 7. The old checksum is
// cut off before the new one is added.
std::string changed(std::string line, std::size_t column, std::string_view text) {
  line.replace(column - 1, text.size(), text);
  return withChecksum(line.substr(0, 68));
}

TEST(ElementFile, TwoAndThreeLineSetsWithBlankAndCommentLines) {
  const std::string second1 = changed(issLine1, 3, "A0001");
  const std::string text = "# elements of the week\r\n"
                           "ISS (ZARYA)          \r\n" +
                           issLine1 + "\r\n" + issLine2 + "\r\n\r\n   # a comment after blanks\n" + second1 + "\n" +
                           "0 NEXT ONE\n" + changed(issLine1, 3, "00005") + "\n" + changed(issLine2, 3, "00005");
  const orbit::ElementFile file = orbit::parseElementFile(text, "keps.txt");
  // The second set has no line 2 (a name comes next); the third one has its name with the "0 " dropped and
  // its last line without a line end.
  ASSERT_EQ(file.sets.size(), 2u);
  EXPECT_EQ(file.sets[0].name, "ISS (ZARYA)");
  EXPECT_EQ(file.sets[0].catalogNumber, 25544);
  EXPECT_EQ(file.sets[1].name, "NEXT ONE");
  EXPECT_EQ(file.sets[1].catalogNumber, 5);
  ASSERT_EQ(file.warnings.size(), 1u);
  EXPECT_EQ(file.warnings[0], "keps.txt:7: line 2 missing");
}

TEST(ElementFile, SkippedSetsAreNamedByFileAndLine) {
  std::string badSum = issLine1;
  // Index 68 is column 69, the checksum. The digit goes up by one and 9 wraps to 0, so it is a
  // digit still but a wrong one.
  badSum[68] = badSum[68] == '9' ? '0' : static_cast<char>(badSum[68] + 1);
  struct Case {
    std::string text;
    const char* warning;
  };
  const Case cases[] = {
      {"SAT\n" + badSum + "\n" + issLine2 + "\n", "f:2: bad checksum"},
      {"SAT\n" + issLine1 + "\n" + issLine2.substr(0, 60) + "\n", "f:3: short line"},
      {"SAT\n" + changed(issLine1, 1, "3") + "\n" + issLine2 + "\n", "f:2: wrong line number"},
      {"SAT\n" + issLine1 + "\n" + changed(issLine2, 1, "3") + "\n", "f:3: wrong line number"},
      {"SAT\n" + changed(issLine1, 19, "0x") + "\n" + issLine2 + "\n", "f:2: unreadable epoch"},
      {"SAT\n" + issLine1 + "\n" + changed(issLine2, 27, "00x6703") + "\n", "f:3: unreadable eccentricity"},
      {issLine2 + "\n", "f:1: line 2 without line 1"},
  };
  for (const Case& c : cases) {
    // The good set after the bad one is still read.
    const orbit::ElementFile file = orbit::parseElementFile(c.text + "\n" + issLine1 + "\n" + issLine2, "f");
    ASSERT_EQ(file.warnings.size(), 1u) << c.warning;
    EXPECT_EQ(file.warnings[0], c.warning);
    ASSERT_EQ(file.sets.size(), 1u) << c.warning;
    EXPECT_EQ(file.sets[0].catalogNumber, 25544);
  }
}

TEST(ElementFile, TheOmmRowGivesTheSameSetAsTheTwoLineSet) {
  const orbit::ElementFile twoLine = orbit::parseElementFile("ISS (ZARYA)\n" + issLine1 + "\n" + issLine2, "t");
  const orbit::ElementFile omm = orbit::parseElementFile(ommHeader + "\r\n" + ommIss + "\r\n", "c");
  ASSERT_EQ(twoLine.sets.size(), 1u);
  ASSERT_EQ(omm.sets.size(), 1u);
  EXPECT_TRUE(omm.warnings.empty());
  const orbit::ElementSet& a = twoLine.sets[0];
  const orbit::ElementSet& b = omm.sets[0];
  EXPECT_EQ(b.name, a.name);
  EXPECT_EQ(b.catalogNumber, a.catalogNumber);
  EXPECT_EQ(b.classification, a.classification);
  // The row writes 1998-067A and the two-line set 98067A, so equality needs both brought to one
  // form.
  EXPECT_EQ(b.internationalDesignator, a.internationalDesignator);
  EXPECT_EQ(b.epochYear, a.epochYear);
  // The row gives a calendar time and the line a fraction of a day, so rounding may differ. The
  // tolerance of 1e-11 day is just under a microsecond.
  EXPECT_NEAR(b.epochDay, a.epochDay, 1e-11);
  EXPECT_DOUBLE_EQ(b.meanMotionDot, a.meanMotionDot);
  EXPECT_DOUBLE_EQ(b.meanMotionDdot, a.meanMotionDdot);
  EXPECT_DOUBLE_EQ(b.bstar, a.bstar);
  EXPECT_EQ(b.ephemerisType, a.ephemerisType);
  EXPECT_EQ(b.elementSetNumber, a.elementSetNumber);
  EXPECT_DOUBLE_EQ(b.inclinationDeg, a.inclinationDeg);
  EXPECT_DOUBLE_EQ(b.raanDeg, a.raanDeg);
  EXPECT_DOUBLE_EQ(b.eccentricity, a.eccentricity);
  EXPECT_DOUBLE_EQ(b.argumentOfPerigeeDeg, a.argumentOfPerigeeDeg);
  EXPECT_DOUBLE_EQ(b.meanAnomalyDeg, a.meanAnomalyDeg);
  EXPECT_DOUBLE_EQ(b.meanMotion, a.meanMotion);
  EXPECT_EQ(b.revolutionNumber, a.revolutionNumber);
}

TEST(ElementFile, OmmColumnsByNameQuotesAndSixDigitNumbers) {
  // Columns in another order, a quoted name with a comma and a doubled quote, a six-digit catalogue number.
  const std::string text = "NORAD_CAT_ID,OBJECT_NAME,EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,RA_OF_ASC_NODE,"
                           "ARG_OF_PERICENTER,MEAN_ANOMALY,BSTAR,MEAN_MOTION_DOT,MEAN_MOTION_DDOT\n"
                           "270123,\"CUBE, \"\"ONE\"\"\",2026-12-20T06:00:00,15.1,0.001,97.5,10,20,30,0.0001,0,0\n"
                           "270124,BAD,2026-12-20T06:00:00,fast,0.001,97.5,10,20,30,0.0001,0,0\n"
                           "270125,SHORT,2026-12-20T06:00:00\n";
  const orbit::ElementFile file = orbit::parseElementFile(text, "sats.csv");
  ASSERT_EQ(file.sets.size(), 1u);
  EXPECT_EQ(file.sets[0].catalogNumber, 270123);
  EXPECT_EQ(file.sets[0].name, "CUBE, \"ONE\"");
  EXPECT_EQ(file.sets[0].epochYear, 2026);
  // 20 December is day 354 of 2026, and 06:00 is a quarter of a day.
  EXPECT_DOUBLE_EQ(file.sets[0].epochDay, 354.25);
  EXPECT_DOUBLE_EQ(file.sets[0].meanMotion, 15.1);
  ASSERT_EQ(file.warnings.size(), 2u);
  EXPECT_EQ(file.warnings[0], "sats.csv:3: unreadable MEAN_MOTION");
  EXPECT_EQ(file.warnings[1], "sats.csv:4: too few fields");
  // A header without a needed column reads nothing and says which.
  const orbit::ElementFile missing = orbit::parseElementFile("NORAD_CAT_ID,MEAN_MOTION,EPOCH\n1,2,3\n", "x.csv");
  EXPECT_TRUE(missing.sets.empty());
  ASSERT_EQ(missing.warnings.size(), 1u);
  EXPECT_EQ(missing.warnings[0], "x.csv:1: no column ECCENTRICITY: file not read");
}

} // namespace
