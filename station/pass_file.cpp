#include "station/pass_file.h"

#include "station/text_items.h"

#include "runtime/formatted_field.h"
#include "runtime/number_text.h"

namespace station {

namespace {

constexpr std::string_view passFileName = "AOS.DMP";
constexpr int passFileChannel = 1;

// A text field as written: only what would make the reader split the record differently or take a quoted
// text across records becomes a blank (a comma, a line end, a double quote that would open a quoted item, that
// is one after nothing but blanks); every other byte is written as held.
void appendTextField(std::string& line, std::string_view text) {
  bool atStart = true;
  for (const char c : text) {
    const bool opensQuote = c == '"' && atStart;
    line += (c == ',' || c == '\r' || c == '\n' || opensQuote) ? ' ' : c;
    atStart = atStart && (c == ' ' || opensQuote);
  }
}

} // namespace

void PassTable::reserveEntry(int32_t index) {
  if (index > capacity()) {
    entries_.resize(static_cast<std::size_t>(index) + 1);
  }
}

namespace {

// One record: five items, the satellite, AOS, duration, the times text and the status.
PassRecord readPassRecord(TextItems& items) {
  PassRecord record;
  record.satellite = items.next();
  record.aos = toInt32(items.nextNumber());
  record.duration = static_cast<float>(items.nextNumber());
  record.timesText = items.next();
  record.status = static_cast<float>(items.nextNumber());
  return record;
}

} // namespace

void readPassFile(Channels& channels, PassTable& passTable, int32_t& passCount) {
  passTable = PassTable{};
  passCount = 0;
  channels.openTextFile(passFileName, passFileChannel, FileMode::Input);
  ChannelItems items(channels, passFileChannel);
  // One stream of items: the end is looked for only before each record.
  while (!items.atEnd()) {
    ++passCount;
    passTable.reserveEntry(passCount);
    passTable[passCount] = readPassRecord(items);
  }
  channels.closeAllFiles();
}

FileReading<PassRecord> readPassRecords(std::string_view bytes) {
  FileReading<PassRecord> reading;
  ByteItems items(bytes);
  for (int32_t number = 1; !items.atEnd(); ++number) {
    PassRecord record = readPassRecord(items);
    if (items.readPastEnd() != 0) {
      const std::vector<std::string_view> lines = textLines(bytes);
      const auto index = static_cast<std::size_t>(number - 1);
      reading.emplace_back(UnreadableLine{number, index < lines.size() ? std::string(lines[index]) : std::string(),
                                          "the record is cut short"});
      break;
    }
    reading.emplace_back(std::move(record));
  }
  return reading;
}

std::string formatPassLine(std::string_view satellite, double aos, double duration, std::string_view timesText,
                           double status) {
  std::string line;
  appendTextField(line, satellite);
  line += ',';
  line += formatNumber("#########", aos);
  line += ',';
  line += formatNumber("#####", duration);
  line += ',';
  appendTextField(line, timesText);
  line += ',';
  line += numberText(static_cast<float>(status));
  line += ' ';
  return line;
}

std::string formatPassLine(const PassRecord& record) {
  return formatPassLine(record.satellite, record.aos, record.duration, record.timesText, record.status);
}

void writePassFile(Channels& channels, const PassTable& passTable, int32_t passCount) {
  channels.openTextFile(passFileName, passFileChannel, FileMode::Output);
  for (int32_t index = 1; index <= passCount; ++index) {
    channels.writeText(passFileChannel, formatPassLine(passTable[index]), true);
  }
  channels.closeAllFiles();
}

} // namespace station
