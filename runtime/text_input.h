#pragma once
// Reading text files: comma-separated items and whole lines over the bytes of a file held in memory.
// A 1Ah byte ends the data; nothing after it is read.

#include <cstddef>
#include <string>
#include <string_view>

namespace station {

class TextInput {
public:
  explicit TextInput(std::string bytes);

  // No byte left, or the next byte is 1Ah.
  bool atEndOfFile() const;
  // Whether anything but blanks is left, so that readItem finds an item.
  bool itemLeft() const;
  // Next comma-separated item as text; "Input past end of file" when nothing is left.
  std::string readItem();
  // Next comma-separated item as a number by the leading-number rule.
  double readNumberItem();
  // Next line without its line end.
  std::string readWholeLine();

private:
  std::string bytes_; // cut at the first 1Ah
  std::size_t position_ = 0;
};

} // namespace station
