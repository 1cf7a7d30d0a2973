#pragma once
// The pieces of a settings value: blanks trimmed and collapsed, words, numbers. One reading of each for every
// key, so that the settings file is one language whichever program reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace station {

// Blanks (space, tab) taken from both ends, and a CR from the end.
std::string_view trimmedBlanks(std::string_view text);
// Trimmed, with every run of blanks made one space.
std::string collapsedBlanks(std::string_view text);
// The words between blanks.
std::vector<std::string_view> wordsOf(std::string_view text);
// A finite decimal number, the whole text of it, with an optional sign ("+5", "-0.5", "1e3").
std::optional<double> decimalNumber(std::string_view text);
// A whole number, the whole text of it: digits with an optional "-".
std::optional<int32_t> wholeNumber(std::string_view text);

} // namespace station
