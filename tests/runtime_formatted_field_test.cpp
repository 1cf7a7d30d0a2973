/*
 * Checks how a number or a text is laid into a format that mixes one field with literal
 * characters. Tables pair a format and a value with the exact text expected from formatNumber or
 * formatText, and a loop runs the rows. They fix the width, rounding and overflow rules of a digit
 * field, the cutting and padding of a text field, and the failures for the wrong kind of field or
 * an empty format.
 */
#include "runtime/formatted_field.h"

#include "runtime/failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace station {
namespace {

TEST(FormattedField, DigitFields) {
  struct Case {
    std::string_view format;
    double value;
    std::string_view text;
  };
  // A value too wide for its field is printed whole behind a percent sign: 1234 in "###" gives
  // "%1234". Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. A negative value that
  // rounds to zero keeps its minus sign, while -0.0 shows none.
  const std::vector<Case> cases = {
      {"###", 5, "  5"},
      {"###", -1, " -1"},
      {"###", 0, "  0"},
      {"###", 0.4, "  0"},
      {"###", -0.4, " -0"},
      {"###", -0.0, "  0"},
      {"###", 2.5, "  3"},
      {"###", -2.5, " -3"},
      {"###", 0.5, "  1"},
      {"###", 123, "123"},
      {"###", 1234, "%1234"},
      {"###", -123, "%-123"},
      {"###", 9999999, "%9999999"},       // four too many: the whole text
      {"###", 12345678, "%1.234568E+07"}, // five too many: exponent form
      {"###", -12345678, "%-1.234568E+07"},
      {"#", 1e30f, "%1E+30"},
      {"#########", 123456789.0f, "123456792"}, // every digit the single-precision value holds
      {"#########", 163284003.0f, "163284000"},
      {"#######", 1e10f, "%10000000000"},
      {"#######", 1e11f, "%99999997952"},
      {"#######", 1e12f, "%1E+12"}, // 999999995904
      {"#####", 600, "  600"},
      {" ###:", 7, "   7:"},
      {"  ###", 12, "   12"},
      {"Passes ###.", 12, "Passes  12."},
      {"\\###", 5, "\\  5"}, // a lone backslash is a literal
      {"##,##", 5, " 5,"},   // the literals run up to the next field
      {"###\\  \\x", 5, "  5"},
      {"###", std::numeric_limits<double>::infinity(), "%Inf"},
      {"###", std::numeric_limits<double>::quiet_NaN(), "%NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatNumber(c.format, c.value), c.text) << '"' << c.format << "\" " << c.value;
  }
}

TEST(FormattedField, TextFields) {
  struct Case {
    std::string_view format, value, text;
  };
  // The field is as wide as both backslashes and the blanks between them, so four blanks make six
  // characters: a shorter text is padded on the right, a longer one is cut.
  const std::vector<Case> cases = {
      {"\\    \\", "ABC", "ABC   "},
      {"\\    \\", "ABCDEFGH", "ABCDEF"},
      {"\\    \\", "", "      "},
      {"\\\\", "ABC", "AB"},
      {"\\     \\ ", "AO-51", "AO-51   "},
      {"\\       \\", "Priority", "Priority "},
      {"> \\ \\ <", "XYZ", "> XYZ <"},
      {"\\x\\  \\", "AB", "\\xAB  "}, // "\x" is literal; the field starts at the
                                      // second backslash
      {"\\ \\\\ \\", "ABCD", "ABC"},  // the literals run up to the next field
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatText(c.format, c.value), c.text) << '"' << c.format << "\" \"" << c.value << '"';
  }
}

TEST(FormattedField, FormatWithoutFieldPrintsItsLiterals) {
  EXPECT_EQ(formatNumber("Next", 5), "Next");
  EXPECT_EQ(formatText("\\x\\", "ABC"), "\\x\\");
  EXPECT_EQ(formatText("\\ ", "ABC"), "\\ ");
}

TEST(FormattedField, Failures) {
  struct Case {
    std::string_view what;
    std::function<void()> operation;
    std::string_view message;
  };
  // The lambdas delay each call until the loop's try block; a call made while the table is built
  // would throw outside it.
  const std::vector<Case> cases = {
      {"text to a digit field", [] { formatText(" ###:", "5"); }, message::typeMismatch},
      {"number to a text field", [] { formatNumber("\\    \\", 5); }, message::typeMismatch},
      {"empty format for a number", [] { formatNumber("", 5); }, message::illegalFunctionCall},
      {"empty format for a text", [] { formatText("", "ABC"); }, message::illegalFunctionCall},
  };
  for (const auto& c : cases) {
    try {
      c.operation();
      // Reached only when the operation returned normally, so a missing failure cannot pass
      // unnoticed.
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), c.message) << c.what;
    }
  }
}

} // namespace
} // namespace station
