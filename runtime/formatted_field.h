#pragma once
// Formatted fields: digit fields of "#", text fields between two backslashes, literal characters.

#include <string>
#include <string_view>

namespace station {

// The text of one value printed through a format. A number given to a format whose field is a text field,
// or a text given to a digit field, is "Type mismatch"; an empty format is "Illegal function call".
// Single-precision values are passed as their exact double.
std::string formatNumber(std::string_view format, double value);
std::string formatText(std::string_view format, std::string_view text);

} // namespace station
