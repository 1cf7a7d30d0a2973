#include "runtime/formatted_field.h"

#include "runtime/failure.h"
#include "runtime/number_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace station {

namespace {

enum class FieldKind { none, digits, text };

// Where the first field of a format lies, and where the literal characters after it end (at the next field or
// at the end of the format). Without a field the whole format is literal.
struct FormatLayout {
  FieldKind kind = FieldKind::none;
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t literalEnd = 0;

  std::size_t width() const { return end - start; }
};

struct FieldPlace {
  FieldKind kind = FieldKind::none;
  std::size_t start = 0;
  std::size_t end = 0;
};

// The first field at or after `from`: a run of "#", or a backslash, blanks and a backslash. Any other backslash
// is a literal character.
FieldPlace findField(std::string_view format, std::size_t from) {
  for (std::size_t i = from; i < format.size(); ++i) {
    if (format[i] == '#') {
      std::size_t end = i;
      while (end < format.size() && format[end] == '#') {
        ++end;
      }
      return {FieldKind::digits, i, end};
    }
    if (format[i] == '\\') {
      std::size_t closing = i + 1;
      while (closing < format.size() && format[closing] == ' ') {
        ++closing;
      }
      if (closing < format.size() && format[closing] == '\\') {
        return {FieldKind::text, i, closing + 1};
      }
    }
  }
  return {FieldKind::none, format.size(), format.size()};
}

FormatLayout layoutOf(std::string_view format, FieldKind wanted) {
  if (format.empty()) {
    fail(message::illegalFunctionCall);
  }
  const FieldPlace field = findField(format, 0);
  if (field.kind != FieldKind::none && field.kind != wanted) {
    fail(message::typeMismatch);
  }
  FormatLayout layout{field.kind, field.start, field.end, format.size()};
  if (field.kind != FieldKind::none) {
    layout.literalEnd = findField(format, field.end).start;
  }
  return layout;
}

// The literals before the field, the field's text, the literals after it.
std::string assemble(std::string_view format, const FormatLayout& layout, std::size_t padding,
                     std::string_view overflowMark, std::string_view value, std::size_t trailingBlanks) {
  std::string result;
  const std::size_t suffixLength = layout.literalEnd - layout.end;
  result.reserve(layout.start + padding + overflowMark.size() + value.size() + trailingBlanks + suffixLength);
  result.append(format.substr(0, layout.start));
  result.append(padding, ' ');
  result.append(overflowMark);
  result.append(value);
  result.append(trailingBlanks, ' ');
  result.append(format.substr(layout.end, suffixLength));
  return result;
}

} // namespace

std::string formatNumber(std::string_view format, double value) {
  const FormatLayout layout = layoutOf(format, FieldKind::digits);
  if (layout.kind == FieldKind::none) {
    return std::string(format); // no field to print the value in: only the literals
  }
  // Sign and every digit of the whole number: a double's whole part has at most 309 digits.
  std::array<char, 320> buffer{};
  char* out = buffer.data();
  if (value < 0) {
    *out++ = '-';
  }
  const double whole = std::fabs(roundHalfAway(value));
  if (whole < 1e18) {
    out = std::to_chars(out, buffer.data() + buffer.size(), static_cast<unsigned long long>(whole)).ptr;
  } else if (std::isfinite(value)) {
    out = std::to_chars(out, buffer.data() + buffer.size(), whole, std::chars_format::fixed, 0).ptr;
  }
  const std::string_view digits(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
  const std::size_t width = layout.width();
  if (std::isfinite(value) && digits.size() <= width) {
    return assemble(format, layout, width - digits.size(), "", digits, 0);
  }
  if (std::isfinite(value) && digits.size() - width <= 4) {
    return assemble(format, layout, 0, "%", digits, 0);
  }
  return assemble(format, layout, 0, "%", exponentText(value, 7), 0);
}

std::string formatText(std::string_view format, std::string_view text) {
  const FormatLayout layout = layoutOf(format, FieldKind::text);
  if (layout.kind == FieldKind::none) {
    return std::string(format);
  }
  const std::size_t width = layout.width();
  const std::string_view shown = text.substr(0, width);
  return assemble(format, layout, 0, "", shown, width - shown.size());
}

} // namespace station
