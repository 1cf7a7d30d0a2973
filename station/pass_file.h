#pragma once
// The pass file AOS.DMP: one record per pass, five comma-separated fields, lines ending CR LF. The converter
// writes it, the scheduler loads it into its pass table and writes it back after an edit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/files.h"
#include "station/file_lines.h"

namespace station {

// The status codes of a pass. The file may hold other numbers; they are kept as they are.
enum class PassStatus { Delete = -1, Normal = 0, Priority = 1, Override = 2 };

constexpr float statusCode(PassStatus status) {
  return static_cast<float>(static_cast<int>(status));
}

// One pass as the scheduler holds it.
struct PassRecord {
  std::string satellite;
  int32_t aos = 0;    // pass-clock seconds, exact: the AOS the listing gave, to the second
  float duration = 0; // seconds from AOS to LOS
  std::string timesText;
  float status = 0; // a PassStatus code, or any other number the file held
  bool operator==(const PassRecord&) const = default;
};

// The pass table holds at least this many records.
inline constexpr int32_t tableCapacity = 500;

// Entries 1 to capacity() (entry 0 is not used), all empty records at first. The table holds 500 entries and
// grows when a pass file holds more records, so no pass is lost.
class PassTable {
public:
  PassTable() : entries_(tableCapacity + 1) {}

  PassRecord& operator[](int32_t index) { return entries_.at(static_cast<std::size_t>(index)); }
  const PassRecord& operator[](int32_t index) const { return entries_.at(static_cast<std::size_t>(index)); }
  int32_t capacity() const { return static_cast<int32_t>(entries_.size()) - 1; }
  // Makes room for entry `index`; the new entries are empty records.
  void reserveEntry(int32_t index);

private:
  std::vector<PassRecord> entries_;
};

// Starts the table afresh and loads AOS.DMP of the current directory into it; "File not found" when there is
// none, "Input past end of file" when a record is cut short.
void readPassFile(Channels& channels, PassTable& passTable, int32_t& passCount);

// AOS.DMP's bytes read as a page shows them: every record, and a record cut short as an unreadable line (the
// record's number, the same as its line when the records keep to their lines). The reading ends there.
FileReading<PassRecord> readPassRecords(std::string_view bytes);

// The line of one record without its line end. The values come as doubles so that the converter can give
// its exact 32-bit AOS; status is a single-precision number, printed free-form with its trailing blank.
std::string formatPassLine(std::string_view satellite, double aos, double duration, std::string_view timesText,
                           double status);
std::string formatPassLine(const PassRecord& record);

// Replaces AOS.DMP of the current directory with entries 1 to passCount, every one of them.
void writePassFile(Channels& channels, const PassTable& passTable, int32_t passCount);

} // namespace station
