/*
 * Checks the conversions between numbers and text, and the rounding helpers. The argument's type
 * picks the form of numberText: a float gets up to seven digits and an E exponent, a double
 * sixteen and a D, a whole number all its digits. numberValue goes the other way, taking the
 * number at the front of a text and ignoring what follows. The results are compared exactly,
 * without a tolerance.
 */
#include "runtime/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace station {
namespace {

// The value must stay a float so that numberText prints it in single precision; as a double it
// would get up to sixteen digits.
struct FloatCase {
  float value;
  std::string_view text;
};

TEST(NumberText, SinglePrecisionFreeForm) {
  // A blank stands where a minus sign would go, and the zero before the point is dropped. 9999999
  // fits seven digits and stays plain, while 12345678 needs eight and becomes 1.234568E+07. At the
  // small end .0000001 still fits seven places and 1E-08 does not.
  const std::vector<FloatCase> cases = {
      {5.0f, " 5"},
      {-1.0f, "-1"},
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {2.5f, " 2.5"},
      {0.05f, " .05"},
      {-0.5f, "-.5"},
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {100.0f, " 100"},
      {1234567.0f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {10000000.0f, " 1E+07"},
      {0.0000001f, " .0000001"},
      {0.00000001f, " 1E-08"},
      {9999999.0f, " 9999999"},
      {99999.9961f, " 100000"},       // 99999.99609375: the rounding carries into a new leading digit
      {163284000.0f, " 1.63284E+08"}, // trailing zeros dropped in exponent form
      {-123.456f, "-123.456"},
      {1.5e-20f, " 1.5E-20"},
      {3.0e38f, " 3E+38"},
      {0.1f, " .1"},
      {86399.99f, " 86399.99"},
      {1e-45f, " 1.401298E-45"}, // smallest subnormal
      {std::numeric_limits<float>::infinity(), " Inf"},
      {-std::numeric_limits<float>::infinity(), "-Inf"},
      {std::numeric_limits<float>::quiet_NaN(), " NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numberText(c.value), c.text) << "value " << c.value;
  }
}

TEST(NumberText, DoublePrecisionUsesSixteenDigitsAndD) {
  const std::vector<std::pair<double, std::string_view>> cases = {
      {5.0, " 5"},
      {1.0 / 3.0, " .3333333333333333"},
      {2.0 / 3.0, " .6666666666666666"}, // .66666666666666662965...: the 17th digit is dropped
      {0.9999999999999999, " .9999999999999999"},
      {9999999999999999.0, " 1D+16"}, // held as 1E16
      {0.1, " .1"},
      {1234567890123456.0, " 1234567890123456"},
      {12345678901234567.0, " 1.234567890123457D+16"},
      {1e16, " 1D+16"},
      {-1e-17, "-1D-17"},
      {0.0000000000000001, " .0000000000000001"},
      {1e300, " 1D+300"},
      {163284003.0, " 163284003"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(numberText(value), text) << "value " << value;
  }
}

TEST(NumberText, WholeNumbersPrintInFull) {
  // The braces fix the argument's type. The lowest value of a signed type has no positive
  // counterpart in it, so code that negated it in that type before printing would overflow.
  EXPECT_EQ(numberText(int16_t{0}), " 0");
  EXPECT_EQ(numberText(int16_t{32767}), " 32767");
  EXPECT_EQ(numberText(int16_t{-32768}), "-32768");
  EXPECT_EQ(numberText(int32_t{163284003}), " 163284003");
  EXPECT_EQ(numberText(int32_t{2147483647}), " 2147483647");
  EXPECT_EQ(numberText(std::numeric_limits<int32_t>::min()), "-2147483648");
}

TEST(NumberText, ExponentTextForOverflowingFields) {
  // The second argument is the number of significant digits: 123456789 at 7 becomes 1.234568E+08.
  // A positive value gets no blank in front, unlike in numberText.
  EXPECT_EQ(exponentText(123456789.0, 7), "1.234568E+08");
  EXPECT_EQ(exponentText(-1e10, 7), "-1E+10");
  EXPECT_EQ(exponentText(0.0, 7), "0E+00");
}

TEST(NumberValue, LeadingNumberRule) {
  // Blanks are passed over even inside the number, so "1 2" gives 12, and reading stops at the
  // first character that cannot continue it, so "1.2.3" gives 1.2. An exponent without digits is
  // dropped: "1E+" gives 1. "&o78" is octal and stops before the 8, giving 7. Text without a
  // number gives 0.
  const std::vector<std::pair<std::string_view, double>> cases = {
      {"3 ; retries", 3},
      {"1,5", 1},
      {"abc", 0},
      {"2.5E1", 25},
      {"1 2", 12},
      {" \t\r\n-\t1 2 . 5", -12.5},
      {"2.5e1", 25},
      {"1.5D3", 1500},
      {"1.5d-3", 0.0015},
      {"+7", 7},
      {".5", 0.5},
      {"-.5", -0.5},
      {"007", 7},
      {"0.005", 0.005},
      {"1.2.3", 1.2},
      {"1E5E3", 100000},
      {"25544U", 25544},
      {"-11606-4", -11606},
      {"&H1F", 31},
      {"&h ff", 255},
      {"&HFFFF", 65535},
      {"&O17", 15},
      {"&o78", 7},
      {"&HG", 0},
      {"&H", 0},
      {"&", 0},
      {"&17", 0},
      {"E5", 0},
      {"D5", 0},
      {".", 0},
      {"-", 0},
      {"+", 0},
      {"--5", 0},
      {"", 0},
      {"1E", 1},
      {"1E+", 1},
      {"1E-x", 1},
      {"0E5", 0},
      {"1E-400", 0},
      {"12345678901234567890", 12345678901234567890.0},
      {"163284000", 163284000},
      {std::string_view("5\0"
                        "6",
                        3),
       5},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(numberValue(text), value) << "text \"" << text << "\"";
  }
}

TEST(NumberValue, HugeInputsStayFinite) {
  const double largest = std::numeric_limits<double>::max();
  EXPECT_EQ(numberValue("1E400"), largest);
  EXPECT_EQ(numberValue("-1E99999999999999999999"), -largest);
  EXPECT_EQ(numberValue("1.8E308"), largest);
  EXPECT_EQ(numberValue("1E-99999999999999999999"), 0);
  EXPECT_EQ(numberValue(std::string(1000, '9')), largest);
  EXPECT_EQ(numberValue("&H" + std::string(1000, 'F')), largest);
  EXPECT_EQ(numberValue("0." + std::string(1000, '0') + "1"), 0);
  // The digits alone are 1E900, beyond a double, and the exponent brings them back to 10. Limiting
  // the value before the exponent is applied would spoil the result.
  EXPECT_EQ(numberValue("1" + std::string(900, '0') + "E-899"), 10);
  // -0.0 compares equal to 0, so only the sign bit can show that the minus is gone.
  EXPECT_FALSE(std::signbit(numberValue("-0")));
}

TEST(Rounding, HalvesToEvenOrAway) {
  // The two ways differ only at exact halves: 2.5 goes to 2 or 3, while 1.5 goes to 2 both ways
  // because 2 is also its even neighbour.
  const std::vector<std::array<double, 3>> cases = {
      // value, halves to even, halves away from zero
      {0.5, 0, 1},    {1.5, 2, 2}, {2.5, 2, 3}, {-0.5, -0.0, -1}, {-1.5, -2, -2},
      {-2.5, -2, -3}, {2.4, 2, 2}, {2.6, 3, 3}, {-2.6, -3, -3},   {1e300, 1e300, 1e300},
  };
  for (const auto& [value, even, away] : cases) {
    EXPECT_EQ(roundHalfEven(value), even) << value;
    EXPECT_EQ(roundHalfAway(value), away) << value;
  }
}

TEST(Rounding, ToInt32ClampsAndRoundsToEven) {
  // A cast from a double outside the range of int32_t is undefined in C++, so the limits have to
  // be applied before it; NaN has no nearest end and gives 0.
  const std::vector<std::pair<double, int32_t>> cases = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {163284003.4, 163284003},
      {2147483647.4, 2147483647},
      {3e9, 2147483647},
      {-3e9, std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<double>::infinity(), 2147483647},
      {-std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& [value, whole] : cases) {
    EXPECT_EQ(toInt32(value), whole) << value;
  }
}

} // namespace
} // namespace station
