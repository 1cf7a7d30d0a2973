/*
 * Splits and converts the text of settings values without regard to locale. The number readers
 * accept a text only as a whole and return nothing otherwise, so callers can tell a bad value from
 * a zero.
 */
#include "station/value_text.h"

#include <charconv>
#include <cmath>

namespace station {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

} // namespace

std::string_view trimmedBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && (isBlank(text.back()) || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

std::string collapsedBlanks(std::string_view text) {
  std::string out;
  for (char c : trimmedBlanks(text)) {
    const bool blank = isBlank(c);
    // A tab is stored as a space, so looking at the last character written is enough for mixed
    // runs: "a", tab, space, "b" becomes "a b".
    if (blank && (out.empty() || out.back() == ' '))
      continue;
    out += blank ? ' ' : c;
  }
  return out;
}

std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i]))
      ++i;
    const std::size_t start = i;
    while (i < text.size() && !isBlank(text[i]))
      ++i;
    if (i > start)
      out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::optional<double> decimalNumber(std::string_view text) {
  // from_chars accepts a minus sign but no plus.
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Refuses "12km" because reading stops before the end, and "inf" and "nan", which from_chars
  // itself accepts.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<int32_t> wholeNumber(std::string_view text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value outside 32 bits, such as 2147483648, is an error here and is not clipped.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

} // namespace station
