/*
 * Checks orbit::parseTwoLine and orbit::decodeCatalogNumber on single element sets, without any
 * file around them. A good set is read and compared field by field, then damaged copies of it must
 * be refused with the line at fault and the reason. The order of the checks matters to the
 * expected answers, since one damaged character can break both the checksum and a field.
 */
#include "orbit/elements.h"

#include <gtest/gtest.h>

namespace {

// The ISS set of 2008 from the public two-line format documentation.
constexpr const char* issLine1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
constexpr const char* issLine2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";

TEST(TwoLine, ReadsEveryField) {
  const orbit::TwoLineResult r = orbit::parseTwoLine(issLine1, issLine2);
  ASSERT_TRUE(r.ok) << r.problem;
  const orbit::ElementSet& e = r.elements;
  EXPECT_EQ(e.catalogNumber, 25544);
  EXPECT_EQ(e.classification, 'U');
  EXPECT_EQ(e.internationalDesignator, "98067A");
  EXPECT_EQ(e.epochYear, 2008);
  EXPECT_DOUBLE_EQ(e.epochDay, 264.51782528);
  EXPECT_DOUBLE_EQ(e.meanMotionDot, -0.00002182);
  EXPECT_DOUBLE_EQ(e.meanMotionDdot, 0.0);
  // The field reads -11606-4: a decimal point is implied before the digits, and the last sign and
  // digit are the power of ten.
  EXPECT_DOUBLE_EQ(e.bstar, -0.11606e-4);
  EXPECT_EQ(e.elementSetNumber, 292);
  EXPECT_DOUBLE_EQ(e.inclinationDeg, 51.6416);
  EXPECT_DOUBLE_EQ(e.raanDeg, 247.4627);
  EXPECT_DOUBLE_EQ(e.eccentricity, 0.0006703);
  EXPECT_DOUBLE_EQ(e.argumentOfPerigeeDeg, 130.5360);
  EXPECT_DOUBLE_EQ(e.meanAnomalyDeg, 325.0288);
  EXPECT_DOUBLE_EQ(e.meanMotion, 15.72125391);
  // The line ends in 563537, where the last 7 is the checksum and not part of the number.
  EXPECT_EQ(e.revolutionNumber, 56353);
}

TEST(TwoLine, CatalogueNumbers) {
  struct Case {
    const char* field;
    int32_t number;
  };
  for (const Case& c : {Case{"25544", 25544}, Case{"    5", 5}, Case{"A0000", 100000}, Case{"H9999", 179999},
                        Case{"J0000", 180000}, Case{"P0000", 230000}, Case{"Z9999", 339999}, Case{"I0000", -1},
                        Case{"O1234", -1}, Case{"a0000", -1}, Case{"1234x", -1}})
    EXPECT_EQ(orbit::decodeCatalogNumber(c.field), c.number) << c.field;
}

TEST(TwoLine, Problems) {
  std::string badSum = issLine1;
  badSum[68] = '8';
  std::string badField = issLine2;
  // This replaces the 1 of 51.6416, which spoils the inclination and also lowers the digit sum.
  badField[10] = 'x';
  struct Case {
    std::string line1, line2;
    int line;
    const char* problem;
  };
  for (const Case& c : {Case{badSum, issLine2, 1, "bad checksum"},
                        Case{issLine1, std::string(issLine2).substr(0, 60), 2, "short line"},
                        Case{issLine2, issLine1, 1, "wrong line number"},
                        Case{issLine1, badField, 2, "bad checksum"}}) {
    const orbit::TwoLineResult r = orbit::parseTwoLine(c.line1, c.line2);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.problemLine, c.line);
    EXPECT_EQ(r.problem, c.problem);
  }
  // With false the checksum is not held against the line, and the same damage now shows as an
  // unreadable field.
  const orbit::TwoLineResult r = orbit::parseTwoLine(issLine1, badField, false);
  EXPECT_EQ(r.problem, "unreadable inclination");
}

} // namespace
