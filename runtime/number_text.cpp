#include "runtime/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace station {

namespace {

// The significant digits of a finite, non-zero magnitude: the decimal expansion rounded to 16 digits, then cut to
// `wanted` digits with halves away from zero, trailing zeros dropped. `power` is the power of ten of the first digit.
struct Significant {
  std::array<char, 16> digits{};
  int length = 0;
  int power = 0;
};

Significant significantDigits(double magnitude, int wanted) {
  Significant s;
  if (magnitude < 1e16 && magnitude == std::floor(magnitude)) {
    // Whole numbers of up to 16 digits are their own expansion (the common case, and much quicker).
    const auto written =
        std::to_chars(s.digits.data(), s.digits.data() + s.digits.size(), static_cast<unsigned long long>(magnitude));
    s.power = static_cast<int>(written.ptr - s.digits.data()) - 1;
    std::fill(written.ptr, s.digits.data() + s.digits.size(), '0');
  } else {
    // Scientific form with 15 digits after the point is exactly the expansion rounded to 16 significant digits.
    std::array<char, 32> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::scientific, 15);
    const char* p = buffer.data();
    s.digits[0] = *p;
    p += 2; // the first digit and the point
    for (int i = 1; i < 16; ++i) {
      s.digits[i] = *p++;
    }
    ++p; // 'e'
    std::from_chars(*p == '+' ? p + 1 : p, written.ptr, s.power);
  }

  s.length = wanted;
  if (wanted < 16 && s.digits[wanted] >= '5') {
    int i = wanted - 1;
    while (i >= 0 && s.digits[i] == '9') {
      s.digits[i--] = '0';
    }
    if (i >= 0) {
      ++s.digits[i];
    } else {
      // 9.99...5 carried into a new leading digit: the digits are 1000..., one power higher.
      s.digits[0] = '1';
      ++s.power;
    }
  }
  while (s.length > 1 && s.digits[s.length - 1] == '0') {
    --s.length;
  }
  return s;
}

// Writes "E+07" style exponents: the letter, the sign, at least two digits.
char* putExponent(char* out, char letter, int power) {
  *out++ = letter;
  *out++ = power < 0 ? '-' : '+';
  const int magnitude = power < 0 ? -power : power;
  if (magnitude < 10) {
    *out++ = '0';
  }
  return std::to_chars(out, out + 4, magnitude).ptr;
}

char* putExponentForm(char* out, const Significant& s, char letter) {
  *out++ = s.digits[0];
  if (s.length > 1) {
    *out++ = '.';
    for (int i = 1; i < s.length; ++i) {
      *out++ = s.digits[i];
    }
  }
  return putExponent(out, letter, s.power);
}

char* putNonFinite(char* out, double value) {
  const std::string_view word = std::isnan(value) ? "NaN" : "Inf";
  for (char c : word) {
    *out++ = c;
  }
  return out;
}

// Free-form text of a real with `digitLimit` significant digits (7 or 16).
std::string freeFormText(double value, int digitLimit, char exponentLetter) {
  std::array<char, 48> buffer{};
  char* out = buffer.data();
  *out++ = value < 0 ? '-' : ' ';
  if (value == 0) {
    *out++ = '0';
  } else if (!std::isfinite(value)) {
    out = putNonFinite(out, value);
  } else {
    const Significant s = significantDigits(std::fabs(value), digitLimit);
    const int last = s.power - s.length + 1; // power of ten of the last digit
    const int leading = s.length + last;     // digits in front of the point
    if (last >= -digitLimit && leading <= digitLimit) {
      if (leading <= 0) {
        *out++ = '.';
        for (int i = 0; i < -leading; ++i) {
          *out++ = '0';
        }
      }
      for (int i = 0; i < s.length; ++i) {
        if (i == leading && leading > 0) {
          *out++ = '.';
        }
        *out++ = s.digits[i];
      }
      for (int i = 0; i < last; ++i) {
        *out++ = '0';
      }
    } else {
      out = putExponentForm(out, s, exponentLetter);
    }
  }
  return std::string(buffer.data(), out);
}

template <typename Whole> std::string wholeText(Whole value) {
  std::array<char, 16> buffer{};
  buffer[0] = value < 0 ? '-' : ' ';
  // The magnitude in a wider type, so that the most negative value has one.
  const long long magnitude = value < 0 ? -static_cast<long long>(value) : static_cast<long long>(value);
  const auto written = std::to_chars(buffer.data() + 1, buffer.data() + buffer.size(), magnitude);
  return std::string(buffer.data(), written.ptr);
}

// Reads the leading number of a text; blanks, tabs, carriage returns and line feeds are skipped everywhere.
class NumberReader {
public:
  explicit NumberReader(std::string_view text) : text_(text) {}

  // The next meaningful character, upper-cased; -1 at the end.
  int peek() {
    while (position_ < text_.size()) {
      const char c = text_[position_];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
        return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : static_cast<unsigned char>(c);
      }
      ++position_;
    }
    return -1;
  }
  void take() { ++position_; }

  double read() {
    if (peek() == '&') {
      take();
      const int base = peek() == 'H' ? 16 : peek() == 'O' ? 8 : 0;
      if (base == 0) {
        return 0;
      }
      take();
      return readWhole(base);
    }
    return readDecimal();
  }

private:
  static int digitValue(int c) {
    if (c >= '0' && c <= '9') {
      return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
      return c - 'A' + 10;
    }
    return 99;
  }

  // A hexadecimal or octal whole number, never negative; it saturates at the largest double.
  double readWhole(int base) {
    double value = 0;
    for (int digit = digitValue(peek()); digit < base; digit = digitValue(peek())) {
      take();
      value =
          value > std::numeric_limits<double>::max() / base ? std::numeric_limits<double>::max() : value * base + digit;
    }
    return value;
  }

  double readDecimal() {
    bool negative = false;
    if (peek() == '+' || peek() == '-') {
      negative = peek() == '-';
      take();
    }
    // Significant digits without leading zeros; the value is digits * 10^(scale + exponent).
    constexpr std::size_t keptDigits = 800; // more than a double can tell apart
    std::string digits;
    long long scale = 0;
    bool anyDigit = false;
    bool point = false;
    for (int c = peek();; c = peek()) {
      if (c >= '0' && c <= '9') {
        anyDigit = true;
        if (digits.empty() && c == '0') {
          scale -= point ? 1 : 0;
        } else if (digits.size() < keptDigits) {
          digits.push_back(static_cast<char>(c));
          scale -= point ? 1 : 0;
        } else {
          scale += point ? 0 : 1;
        }
      } else if (c == '.' && !point) {
        point = true;
      } else {
        break;
      }
      take();
    }
    if (!anyDigit) {
      return 0;
    }
    const long long exponent = readExponent();
    if (digits.empty()) {
      return 0;
    }
    const long long power = scale + exponent;
    const long long firstDigitPower = power + static_cast<long long>(digits.size()) - 1;
    double value = 0;
    if (firstDigitPower > 400) {
      value = std::numeric_limits<double>::max();
    } else if (firstDigitPower >= -400) {
      digits.push_back('e');
      std::array<char, 24> tail{};
      digits.append(tail.data(), std::to_chars(tail.data(), tail.data() + tail.size(), power).ptr);
      const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (parsed.ec == std::errc::result_out_of_range) {
        value = firstDigitPower > 0 ? std::numeric_limits<double>::max() : 0.0;
      }
    }
    return negative ? -value : value;
  }

  // "E" or "D", an optional sign and digits; an exponent without digits counts as none. Saturates far beyond
  // any double's range.
  long long readExponent() {
    if (peek() != 'E' && peek() != 'D') {
      return 0;
    }
    take();
    bool negative = false;
    if (peek() == '+' || peek() == '-') {
      negative = peek() == '-';
      take();
    }
    long long value = 0;
    for (int c = peek(); c >= '0' && c <= '9'; c = peek()) {
      take();
      value = value > 100000 ? value : value * 10 + (c - '0');
    }
    return negative ? -value : value;
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

} // namespace

std::string numberText(float value) {
  return freeFormText(value, 7, 'E');
}
std::string numberText(double value) {
  return freeFormText(value, 16, 'D');
}
std::string numberText(int16_t value) {
  return wholeText(value);
}
std::string numberText(int32_t value) {
  return wholeText(value);
}

std::string exponentText(double value, int digitLimit) {
  std::array<char, 48> buffer{};
  char* out = buffer.data();
  if (value < 0) {
    *out++ = '-';
  }
  if (value == 0) {
    *out++ = '0';
    out = putExponent(out, 'E', 0);
  } else if (!std::isfinite(value)) {
    out = putNonFinite(out, value);
  } else {
    out = putExponentForm(out, significantDigits(std::fabs(value), digitLimit), 'E');
  }
  return std::string(buffer.data(), out);
}

double numberValue(std::string_view text) {
  const double value = NumberReader(text).read();
  return value == 0 ? 0.0 : value; // no negative zero
}

double roundHalfEven(double value) {
  const double below = std::floor(value);
  const double rest = value - below;
  if (rest > 0.5) {
    return below + 1;
  }
  if (rest < 0.5) {
    return below;
  }
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

double roundHalfAway(double value) {
  return std::round(value);
}

int32_t toInt32(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  const double whole = roundHalfEven(value);
  if (whole <= std::numeric_limits<int32_t>::min()) {
    return std::numeric_limits<int32_t>::min();
  }
  if (whole >= std::numeric_limits<int32_t>::max()) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(whole);
}

} // namespace station
