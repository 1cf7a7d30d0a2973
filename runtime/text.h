#pragma once
// Text operations over bytes. Texts are at most `maxTextLength` characters long.

#include <cstddef>
#include <string>
#include <string_view>

namespace station {

inline constexpr std::size_t maxTextLength = 32767;

// 1-based position of the first occurrence of `wanted`, 0 when absent (an empty `wanted` gives 1, or 0 in an
// empty text).
int findText(std::string_view text, std::string_view wanted);
std::string leftPart(std::string_view text, int count);
std::string rightPart(std::string_view text, int count);
std::string middlePart(std::string_view text, int start, int count);
std::string trimLeft(std::string_view text);
std::string trimRight(std::string_view text);
std::string upperCase(std::string_view text);
std::string charText(int code);
int charCode(std::string_view text);
// A text setting of the station's files: the text before the first ";", trailing blanks removed. The ";" is
// required: without one the cut is a negative count, "Illegal function call".
std::string settingText(std::string_view line);
// Appends `more` to `text`; a result over `maxTextLength` is "Illegal function call".
void appendText(std::string& text, std::string_view more);

} // namespace station
