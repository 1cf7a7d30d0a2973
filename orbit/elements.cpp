/*
 * Reads the fixed-column two-line form into an ElementSet. parseTwoLine first checks the number,
 * length and checksum of both lines, and only then cuts out fields by position; small readers turn
 * each field into a number or nullopt. The first problem ends the parse, and ok is set only after
 * the last field, so elements may be partly filled when ok is false. Nothing is shared between
 * calls.
 */
#include "orbit/elements.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace orbit {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ')
    s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ')
    s.remove_suffix(1);
  return s;
}

// A decimal number as the two-line form writes them: blanks around it, an optional sign, "12.5" or ".5".
std::optional<double> decimalField(std::string_view field) {
  std::string_view s = trimmed(field);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // from_chars would itself accept a minus, so a second sign has to be refused here. A blank after
  // the sign, as in "- 5", is refused as well.
  if (s.empty() || s.front() == ' ' || s.front() == '+' || s.front() == '-')
    return std::nullopt;
  double value = 0.0;
  // The fixed format takes no exponent, so "1e5" stops at the "e" and fails the test for the end
  // of the field.
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
  if (error != std::errc{} || end != s.data() + s.size() || !std::isfinite(value))
    return std::nullopt;
  return negative ? -value : value;
}

// A whole number; a field of blanks reads as zero.
std::optional<int32_t> wholeField(std::string_view field) {
  std::string_view s = trimmed(field);
  if (s.empty())
    return 0;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc{} || end != s.data() + s.size())
    return std::nullopt;
  return value;
}

// The form's "assumed decimal point" numbers: " 12345-3" is 0.12345e-3; blanks read as zero.
std::optional<double> exponentField(std::string_view field) {
  // The last two characters are the exponent's sign and its single digit, and what precedes them
  // is the mantissa. For "-11606-4" the mantissa 11606 is scaled by 10^-5 for its five digits and
  // by 10^-4 for the exponent, giving -0.11606e-4.
  std::string_view s = trimmed(field);
  if (s.empty())
    return 0.0;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.size() < 3)
    return std::nullopt;
  const char sign = s[s.size() - 2];
  const char digit = s.back();
  if ((sign != '+' && sign != '-') || digit < '0' || digit > '9')
    return std::nullopt;
  std::string_view mantissa = trimmed(s.substr(0, s.size() - 2));
  double m = 0.0;
  for (char c : mantissa) {
    if (c < '0' || c > '9')
      return std::nullopt;
  }
  if (mantissa.empty())
    return std::nullopt;
  // The result needs no check for stray characters, as the mantissa is known to be non-empty and
  // all digits.
  std::from_chars(mantissa.data(), mantissa.data() + mantissa.size(), m);
  const double value = m * std::pow(10.0, -static_cast<double>(mantissa.size())) *
                       std::pow(10.0, (sign == '-' ? -1 : 1) * (digit - '0'));
  return negative ? -value : value;
}

std::string_view withoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  return line;
}

} // namespace

int twoLineChecksum(std::string_view line) {
  int sum = 0;
  // The loop stops before index 68, which holds the checksum itself. Letters, blanks, points and
  // plus signs add nothing.
  for (std::size_t i = 0; i < line.size() && i < 68; ++i) {
    const char c = line[i];
    if (c >= '0' && c <= '9')
      sum += c - '0';
    else if (c == '-')
      sum += 1;
  }
  return sum % 10;
}

int32_t decodeCatalogNumber(std::string_view field) {
  if (field.size() != 5)
    return -1;
  // Blanks become zeros before any digit is looked at, so "   05" reads as 5.
  std::string digits(field);
  for (char& c : digits) {
    if (c == ' ')
      c = '0';
  }
  int32_t lead = 0;
  const char first = digits[0];
  if (first >= '0' && first <= '9') {
    lead = first - '0';
  } else if (first >= 'A' && first <= 'Z' && first != 'I' && first != 'O') {
    // A-H are 10-17, J-N 18-22, P-Z 23-33: the letters without I and O, in order.
    lead = 10 + (first - 'A') - (first > 'I' ? 1 : 0) - (first > 'O' ? 1 : 0);
  } else {
    return -1;
  }
  int32_t rest = 0;
  for (std::size_t i = 1; i < 5; ++i) {
    if (digits[i] < '0' || digits[i] > '9')
      return -1;
    rest = rest * 10 + (digits[i] - '0');
  }
  // The lead counts ten thousands: "B1234" has lead 11 and gives 111234, and "Z9999" gives the
  // largest number, 339999.
  return lead * 10000 + rest;
}

TwoLineResult parseTwoLine(std::string_view line1, std::string_view line2, bool checkChecksums) {
  TwoLineResult result;
  line1 = withoutCr(line1);
  line2 = withoutCr(line2);
  // Each failure returns a copy of result with ok still false, so a caller must test ok before
  // using the elements.
  auto problem = [&result](int line, std::string text) {
    result.problemLine = line;
    result.problem = std::move(text);
    return result;
  };
  const std::string_view lines[2] = {line1, line2};
  for (int i = 0; i < 2; ++i) {
    const std::string_view line = lines[i];
    // An empty line also counts as a wrong line number, because this test comes before the one for
    // length.
    if (line.empty() || line[0] != static_cast<char>('1' + i) || (line.size() > 1 && line[1] != ' '))
      return problem(i + 1, "wrong line number");
    // All the fixed positions below, in substr and in line[68], rely on this minimum of 69
    // characters.
    if (line.size() < 69)
      return problem(i + 1, "short line");
    if (checkChecksums && (line[68] < '0' || line[68] > '9' || line[68] - '0' != twoLineChecksum(line)))
      return problem(i + 1, "bad checksum");
  }

  ElementSet& e = result.elements;
  e.catalogNumber = decodeCatalogNumber(line1.substr(2, 5));
  if (e.catalogNumber < 0)
    return problem(1, "unreadable catalogue number");
  // Decoded numbers are compared, not their text, so "00005" and "    5" agree.
  if (decodeCatalogNumber(line2.substr(2, 5)) != e.catalogNumber)
    return problem(2, "catalogue number differs from line 1");
  e.classification = line1[7] == ' ' ? 'U' : line1[7];
  e.internationalDesignator = std::string(trimmed(line1.substr(9, 8)));

  const auto year = wholeField(line1.substr(18, 2));
  const auto day = decimalField(line1.substr(20, 12));
  // The limit of 367 leaves room for the whole of day 366 in a leap year.
  if (!year || !day || *day < 0.0 || *day >= 367.0)
    return problem(1, "unreadable epoch");
  // Two-digit years turn over at 57: 56 is 2056, 57 is 1957 and 98 is 1998.
  e.epochYear = *year < 57 ? 2000 + *year : 1900 + *year;
  e.epochDay = *day;

  const auto ndot = decimalField(line1.substr(33, 10));
  if (!ndot)
    return problem(1, "unreadable first derivative of mean motion");
  e.meanMotionDot = *ndot;
  const auto nddot = exponentField(line1.substr(44, 8));
  if (!nddot)
    return problem(1, "unreadable second derivative of mean motion");
  e.meanMotionDdot = *nddot;
  const auto bstar = exponentField(line1.substr(53, 8));
  if (!bstar)
    return problem(1, "unreadable drag term");
  e.bstar = *bstar;
  const auto type = wholeField(line1.substr(62, 1));
  const auto number = wholeField(line1.substr(64, 4));
  if (!type || !number)
    return problem(1, "unreadable element set number");
  e.ephemerisType = *type;
  e.elementSetNumber = *number;

  // The column is an index from 0, one less than the column number of the published form:
  // inclination at 8 starts in column 9.
  struct Angle {
    std::size_t column;
    std::size_t width;
    double ElementSet::*field;
    const char* what;
  };
  static constexpr Angle angles[] = {
      {8, 8, &ElementSet::inclinationDeg, "inclination"},
      {17, 8, &ElementSet::raanDeg, "right ascension of the node"},
      {34, 8, &ElementSet::argumentOfPerigeeDeg, "argument of perigee"},
      {43, 8, &ElementSet::meanAnomalyDeg, "mean anomaly"},
      {52, 11, &ElementSet::meanMotion, "mean motion"},
  };
  for (const Angle& a : angles) {
    const auto value = decimalField(line2.substr(a.column, a.width));
    if (!value)
      return problem(2, std::string("unreadable ") + a.what);
    e.*a.field = *value;
  }
  // The decimal point is implied before the seven digits: "0006703" accumulates to 6703 and
  // becomes 0.0006703. Blanks count as zeros.
  const std::string_view eccentricity = line2.substr(26, 7);
  double ecc = 0.0;
  for (char c : eccentricity) {
    if (c == ' ')
      c = '0';
    if (c < '0' || c > '9')
      return problem(2, "unreadable eccentricity");
    ecc = ecc * 10.0 + (c - '0');
  }
  e.eccentricity = ecc * 1e-7;
  const auto revolution = wholeField(line2.substr(63, 5));
  if (!revolution)
    return problem(2, "unreadable revolution number");
  e.revolutionNumber = *revolution;
  result.ok = true;
  return result;
}

} // namespace orbit
