// Comma-separated items and whole lines, read the way the station's files were always read: a 1Ah byte ends
// the data, NUL bytes are dropped, a line ends at a carriage return with one optional line feed after it, or at
// a line feed alone (the line end of a file saved by an editor on Linux).

#include "runtime/text_input.h"

#include "runtime/failure.h"
#include "runtime/number_text.h"

namespace station {

namespace {

constexpr char endOfData = '\x1a';
constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';

// The blanks at the end of an item go; so do blanks, tabs and line feeds at its start.
std::string trimItem(std::string_view item) {
  const auto first = item.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = item.find_last_not_of(' ');
  return std::string(item.substr(first, last - first + 1));
}

} // namespace

TextInput::TextInput(std::string bytes) : bytes_(std::move(bytes)) {
  if (const auto end = bytes_.find(endOfData); end != std::string::npos) {
    bytes_.resize(end);
  }
}

bool TextInput::atEndOfFile() const {
  return position_ >= bytes_.size();
}

namespace {

// Walks the bytes of one input; shared by the three kinds of read.
class Reader {
public:
  Reader(const std::string& bytes, std::size_t& position) : bytes_(bytes), position_(position) {}

  bool atEnd() const { return position_ >= bytes_.size(); }
  char peek() const { return bytes_[position_]; }
  char take() { return bytes_[position_++]; }

  void skipBlanks() {
    while (!atEnd() && peek() == ' ') {
      ++position_;
    }
  }
  // After a carriage return: one line feed directly after it belongs to the same line end.
  void takeLineFeedAfterReturn() {
    if (!atEnd() && peek() == lineFeed) {
      ++position_;
    }
  }
  // After a quoted text or a number that ended at a blank: blanks, then one comma or one line end.
  void takeSeparator() {
    skipBlanks();
    if (atEnd()) {
      return;
    }
    if (peek() == ',') {
      ++position_;
    } else if (peek() == carriageReturn || peek() == lineFeed) {
      takeLineEnd(take());
    }
  }
  // Whether `c`, just taken, ends a line: a carriage return (with one line feed directly after it, the same
  // line end) or a line feed alone.
  bool takeLineEnd(char c) {
    if (c == carriageReturn) {
      takeLineFeedAfterReturn();
      return true;
    }
    return c == lineFeed;
  }
  void requireMore() const {
    if (atEnd()) {
      fail(message::inputPastEnd);
    }
  }

  std::string quotedItem() {
    ++position_; // the opening quote
    const auto close = bytes_.find('"', position_);
    const auto end = close == std::string::npos ? bytes_.size() : close;
    std::string item = bytes_.substr(position_, end - position_);
    position_ = close == std::string::npos ? end : close + 1;
    takeSeparator();
    return item;
  }

  // An unquoted item up to a comma, a line end or the end of the data; a numeric item also ends at a blank.
  std::string plainItem(bool endsAtBlank) {
    std::string collected;
    while (!atEnd()) {
      const char c = take();
      if (c == ',' || takeLineEnd(c)) {
        break;
      }
      if (c == ' ' && endsAtBlank) {
        takeSeparator();
        break;
      }
      if (c != '\0') {
        collected.push_back(c);
      }
    }
    return trimItem(collected);
  }

private:
  const std::string& bytes_;
  std::size_t& position_;
};

} // namespace

bool TextInput::itemLeft() const {
  return bytes_.find_first_not_of(' ', position_) != std::string::npos;
}

std::string TextInput::readItem() {
  Reader reader(bytes_, position_);
  reader.skipBlanks();
  reader.requireMore();
  if (reader.peek() == '"') {
    return reader.quotedItem();
  }
  return reader.plainItem(false);
}

double TextInput::readNumberItem() {
  Reader reader(bytes_, position_);
  reader.skipBlanks();
  reader.requireMore();
  return numberValue(reader.plainItem(true));
}

std::string TextInput::readWholeLine() {
  Reader reader(bytes_, position_);
  reader.requireMore();
  std::string line;
  while (!reader.atEnd()) {
    const char c = reader.take();
    if (reader.takeLineEnd(c)) {
      break;
    }
    if (c != '\0') {
      line.push_back(c);
    }
  }
  return line;
}

} // namespace station
