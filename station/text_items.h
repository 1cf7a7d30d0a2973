#pragma once
// The comma-separated items of a station file, one after another, for the readers of files that are read item by
// item (the listing SCHEDULE.DMP, the bulletin): a program's file channel, which stops the program with the
// file's error when read past its end, or a file's bytes, which never stop a reader.

#include <cstdint>
#include <string>
#include <string_view>

#include "devices/files.h"
#include "runtime/text_input.h"

namespace station {

class TextItems {
public:
  virtual ~TextItems() = default;
  // No item left to look at (the end looked for before each line).
  virtual bool atEnd() = 0;
  virtual std::string next() = 0;
  // The next item as a number by the leading-number rule; a numeric item also ends at a blank.
  virtual double nextNumber() = 0;
};

// The items of an open input channel: reading past the end is "Input past end of file".
class ChannelItems final : public TextItems {
public:
  ChannelItems(Channels& channels, int channel) : channels_(channels), channel_(channel) {}
  bool atEnd() override { return channels_.atEndOfFile(channel_); }
  std::string next() override { return channels_.readItem(channel_); }
  double nextNumber() override { return channels_.readNumberItem(channel_); }

private:
  Channels& channels_;
  int channel_;
};

// The items of a file's bytes: past the end each item is empty (a number 0), and the reader is told so.
class ByteItems final : public TextItems {
public:
  explicit ByteItems(std::string_view bytes) : input_(std::string(bytes)) {}
  bool atEnd() override { return input_.atEndOfFile(); }
  std::string next() override;
  double nextNumber() override;
  // Items taken so far: the number of the line of the last one when no line holds a comma.
  int32_t count() const { return count_; }
  // The item number of the first read past the end; 0 when none was.
  int32_t readPastEnd() const { return readPastEnd_; }

private:
  // Whether an item is left; past the end, counts the first read past it and reads nothing more.
  bool itemLeft();

  TextInput input_;
  int32_t count_ = 0;
  int32_t readPastEnd_ = 0;
};

} // namespace station
