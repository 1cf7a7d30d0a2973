// AOS.DMP as the scheduler loads it: one stream of five items a record, the end looked for before each record;
// then every record's line as the writers make it. The page's reading of the same bytes gives the same records,
// and the record cut short where the scheduler stops.
#include <algorithm>

#include "fuzz/fuzz_station.h"
#include "station/pass_file.h"

using namespace station;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzStation& station = fuzz::FuzzStation::instance();
  station.write("AOS.DMP", fuzz::bytesOf(data, size));
  Channels channels;
  PassTable passTable;
  int32_t passCount = -1;
  const std::string bytes = fuzz::bytesOf(data, size);
  const FileReading<PassRecord> page = readPassRecords(bytes);
  bool whole = false;
  fuzz::runGuarded([&] {
    readPassFile(channels, passTable, passCount);
    whole = true;
    fuzz::require(passCount >= 0 && passCount <= passTable.capacity(), "every record has its entry");
    fuzz::require(passTable.capacity() >= tableCapacity, "the table holds at least 500 entries");
    for (int32_t index = passCount + 1; index <= passTable.capacity(); ++index)
      fuzz::require(passTable[index] == PassRecord{}, "entries after the last record are empty");
    for (int32_t index = 1; index <= passCount; ++index) {
      const PassRecord& record = passTable[index];
      const std::string line = formatPassLine(record);
      // Whatever a record holds, its line reads back as one record of five fields.
      fuzz::require(std::count(line.begin(), line.end(), ',') == 4 && line.find_first_of("\r\n") == std::string::npos &&
                        line.ends_with(" "),
                    "a pass line holds every field");
      // No field opens a quoted item: its first byte other than a blank is never a double quote.
      std::size_t fieldStart = 0;
      while (fieldStart <= line.size()) {
        const std::size_t first = line.find_first_not_of(' ', fieldStart);
        fuzz::require(first == std::string::npos || line[first] != '"', "no field opens a quoted item");
        const std::size_t comma = line.find(',', fieldStart);
        if (comma == std::string::npos) {
          break;
        }
        fieldStart = comma + 1;
      }
    }
  });
  // The records both read, then, when the scheduler stopped, the record it stopped in.
  const std::size_t records = static_cast<std::size_t>(whole ? passCount : passCount - 1);
  fuzz::require(page.size() == records + (whole ? 0 : 1), "the page reads as many records as the scheduler");
  for (std::size_t i = 0; i < records; ++i)
    fuzz::require(std::get<PassRecord>(page[i]) == passTable[static_cast<int32_t>(i) + 1],
                  "the page reads the records the scheduler loads");
  if (!whole)
    fuzz::require(std::get<UnreadableLine>(page.back()).number == passCount, "the page names the record cut short");
  return 0;
}
