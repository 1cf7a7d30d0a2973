#pragma once
// Code page 437, the DOS screen's character set, as the UTF-8 glyphs a terminal shows.

#include <cstdint>
#include <string_view>

namespace station {

// The UTF-8 text of a CP437 glyph; code 0 shows as a blank.
std::string_view cp437Glyph(uint8_t code);
// The CP437 code of a glyph given in UTF-8 (32 for a blank), -1 when code page 437 has no such glyph.
int cp437Code(std::string_view utf8);

} // namespace station
