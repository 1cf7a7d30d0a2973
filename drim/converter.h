#pragma once
// The schedule converter drim: reads its settings from DRIM.CFG and the pass listing SCHEDULE.DMP that an
// orbit-prediction program wrote, and turns the qualifying passes into the pass file AOS.DMP for zav.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "console/console.h"
#include "devices/files.h"
#include "station/schedule_listing.h"

namespace station {

struct ConverterConfig {
  std::string prioritySatellite; // passes of exactly this name are written as Priority; may be empty
  int32_t minimumElevation = 0;  // whole degrees; a pass needs an elevation figure of at least this
  bool operator==(const ConverterConfig&) const = default;
};

// One pass as the converter holds it; the status is decided only when the file is written.
using ConverterPass = ListingPass;

class Converter {
public:
  Converter(Clock& clock, Console& console, Channels& channels);

  // One whole run: banner, settings, listing, then either AOS.DMP or the stale-data screen.
  void run();

  void printBanner();
  ConverterConfig readConverterConfig();
  ListingForm detectListingForm();
  // A date text laid out as day (2), blank, month name (3), blank, year (2), read with the form's month names.
  static ListingDate parseListingDate(std::string_view dateText, std::string_view monthNames);
  void readItpassListing(const ConverterConfig& config);
  void readSatelliteScheduleListing(const ConverterConfig& config);
  void sortPassTable();
  // `now` is the current pass-clock count already rounded to single precision.
  bool isScheduleStale(float now) const;
  void showStaleScheduleScreen();
  void writePassFile(const ConverterConfig& config);

  std::vector<ConverterPass>& passTable() { return passTable_; }
  const std::vector<ConverterPass>& passTable() const { return passTable_; }
  std::string_view monthNames() const { return monthNames_; }

private:
  Clock& clock_;
  Console& console_;
  Channels& channels_;
  std::string_view monthNames_ = itpassMonthNames;
  // Grows past 500 entries, so a long listing loses no pass; the pass file then holds more records.
  std::vector<ConverterPass> passTable_;
};

} // namespace station
