/*
 * Cuts, searches, trims and joins byte texts, with 1-based positions and 0 for not found. Counts
 * past the end are cut to the text, while negative counts, starts below 1, codes outside a byte
 * and over-long results end in the illegalFunctionCall failure.
 */
#include "runtime/text.h"

#include "runtime/failure.h"

namespace station {

namespace {

// A count beyond the text gives the text's size, so 9 of "ABC" becomes 3 and the subtraction in
// rightPart cannot wrap below zero.
std::size_t countWithin(std::string_view text, int count) {
  if (count < 0) {
    fail(message::illegalFunctionCall);
  }
  return static_cast<std::size_t>(count) < text.size() ? static_cast<std::size_t>(count) : text.size();
}

} // namespace

int findText(std::string_view text, std::string_view wanted) {
  if (text.empty()) {
    return 0;
  }
  const std::size_t found = text.find(wanted);
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

std::string leftPart(std::string_view text, int count) {
  return std::string(text.substr(0, countWithin(text, count)));
}

std::string rightPart(std::string_view text, int count) {
  return std::string(text.substr(text.size() - countWithin(text, count)));
}

std::string middlePart(std::string_view text, int start, int count) {
  if (start < 1 || count < 0) {
    fail(message::illegalFunctionCall);
  }
  const auto from = static_cast<std::size_t>(start - 1);
  if (from >= text.size()) {
    return {};
  }
  return std::string(text.substr(from, static_cast<std::size_t>(count)));
}

std::string trimLeft(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string trimRight(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return result;
}

std::string charText(int code) {
  if (code < 0 || code > 255) {
    fail(message::illegalFunctionCall);
  }
  return std::string(1, static_cast<char>(code));
}

int charCode(std::string_view text) {
  if (text.empty()) {
    fail(message::illegalFunctionCall);
  }
  // Through unsigned char the byte E4h gives 228, not a negative number where char is signed.
  return static_cast<unsigned char>(text.front());
}

std::string settingText(std::string_view line) {
  // For "AB ;x" findText gives 4, so three characters are kept and trimmed to "AB"; a leading ";"
  // gives an empty text.
  return trimRight(leftPart(line, findText(line, ";") - 1));
}

void appendText(std::string& text, std::string_view more) {
  // The first test keeps the unsigned subtraction in the second from wrapping.
  if (more.size() > maxTextLength || text.size() > maxTextLength - more.size()) {
    fail(message::illegalFunctionCall);
  }
  text.append(more);
}

} // namespace station
