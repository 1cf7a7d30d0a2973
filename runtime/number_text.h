#pragma once
// Numbers as text: the free-form number text and the leading-number rule.

#include <cstdint>
#include <string>
#include <string_view>

namespace station {

// Free-form number text without the trailing blank: a sign character ("-" or a blank), then the digits
// (7 significant for single precision and 16-bit counts, 16 for 32-bit counts and doubles).
std::string numberText(float value);
std::string numberText(double value);
std::string numberText(int16_t value);
std::string numberText(int32_t value);
// A real in exponent form with at most `digitLimit` significant digits, "-" in front of a negative value and
// nothing in front of others: "1.234568E+08" (the text after "%" when a value overflows its digit field).
std::string exponentText(double value, int digitLimit);

// The leading-number rule: the number at the start of the text, 0 when there is none. "&H" and "&O" numbers are
// read as non-negative whole numbers. Values beyond the range of a double are clamped to the largest double (or
// read as 0 when too small), so the result is always finite.
double numberValue(std::string_view text);

// Whole numbers from reals: halves to even (the ordinary rounding), and halves away from zero (digit fields).
double roundHalfEven(double value);
double roundHalfAway(double value);
// Rounds to a 32-bit count, halves to even. Values outside the 32-bit range are clamped.
int32_t toInt32(double value);

} // namespace station
