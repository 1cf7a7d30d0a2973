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

namespace station {

struct ConverterConfig {
  std::string prioritySatellite; // passes of exactly this name are written as Priority; may be empty
  int32_t minimumElevation = 0;  // whole degrees; a pass needs an elevation figure of at least this
  bool operator==(const ConverterConfig&) const = default;
};

// The two listing forms the orbit-prediction program writes, told apart by the first line of the listing.
enum class ListingForm { Itpass, SatelliteSchedule };

inline constexpr std::string_view itpassMonthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";
inline constexpr std::string_view satelliteScheduleMonthNames = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

struct ListingDate {
  int32_t yearDigit = 0;
  int32_t month = 1; // always 1-12: a name that is not found counts as January
  int32_t day = 0;
  bool operator==(const ListingDate&) const = default;
};

// One pass as the converter holds it. The AOS stays an exact count of pass-clock seconds; the duration is held
// in single precision, as the scheduler holds it. The status is decided only when the file is written.
struct ConverterPass {
  std::string satellite;
  int32_t aos = 0;
  float duration = 0;
  std::string timesText;
  bool operator==(const ConverterPass&) const = default;
};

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
  ConverterPass itpassPass(std::string_view line) const;
  ConverterPass satelliteSchedulePass(std::string_view line) const;
  int32_t listingSeconds(std::string_view dateText, int32_t hours, int32_t minutes, int32_t seconds) const;

  Clock& clock_;
  Console& console_;
  Channels& channels_;
  std::string_view monthNames_ = itpassMonthNames;
  std::string currentSatellite_;
  // Grows past 500 entries, so a long listing loses no pass; the pass file then holds more records.
  std::vector<ConverterPass> passTable_;
};

} // namespace station
