#pragma once
// SCHEDULE.DMP, the pass listing. sked writes its Itpass form; drim reads that form and the satellite-schedule
// form another orbit-prediction program writes, told apart by the first line. Lines end with CR LF.
//
// A listing line is what one comma-separated text item delivers: leading blanks dropped, cut at a comma or the
// line end, trailing blanks dropped. Fields are fixed character positions of that text; a field past the end of
// the line yields what exists, and a field that holds no number counts as 0. The listing's times are the clock
// zav counts by: the station's local time less the hour offset, two-digit years.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "orbit/elements.h"
#include "orbit/passes.h"
#include "station/file_lines.h"
#include "station/text_items.h"

namespace station {

// A field of a line: its first character (counted from 1) and its width.
struct Column {
  int first = 1;
  int width = 0;
  constexpr int end() const { return first + width; } // the column after it
};

// The Itpass form: a header of eight lines (the first starts "ITPASS"), then one line per pass: the short name,
// the catalogue number, AOS and LOS as "dd Mon yy hh:mm:ss" (month names in mixed case), the highest elevation in
// whole degrees, then the azimuths of AOS and LOS. A line that holds "Up" is no pass.
namespace itpass_layout {
inline constexpr std::string_view keyword = "ITPASS";
inline constexpr int headerLines = 8;
inline constexpr std::string_view notAPass = "Up";
inline constexpr Column name{1, 6};
inline constexpr Column catalogNumber{8, 12};
inline constexpr Column aos{21, 18};
inline constexpr Column los{41, 18};
inline constexpr Column elevation{63, 2};
// Within a time: the date "dd Mon yy", and hours, minutes and seconds.
inline constexpr Column date{1, 9};
inline constexpr Column hours{11, 2};
inline constexpr Column minutes{14, 2};
inline constexpr Column seconds{17, 2};
} // namespace itpass_layout

// The satellite-schedule form: for each satellite a line "SCHEDULE FOR SATELLITE" with its name, a line of column
// headings holding "DATE", then one line per pass: the AOS date "ddMONyy" and time "hhmmss", the LOS time
// "hhmmss" and date "ddMONyy" (month names in capitals), and the highest elevation.
namespace satellite_schedule_layout {
inline constexpr std::string_view keyword = "SCHEDULE FOR SATELLITE";
inline constexpr std::string_view headings = "DATE";
inline constexpr Column name{24, 5};
inline constexpr Column aosDate{1, 7};
inline constexpr Column aosTime{9, 6};
inline constexpr Column losTime{30, 6};
inline constexpr Column losDate{37, 7};
inline constexpr Column elevation{51, 2};
} // namespace satellite_schedule_layout

enum class ListingForm { Itpass, SatelliteSchedule };

inline constexpr std::string_view itpassMonthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";
inline constexpr std::string_view satelliteScheduleMonthNames = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

// The form a listing whose first item is `firstItem` has, and the month names its dates are read with.
ListingForm listingFormOf(std::string_view firstItem);
std::string_view monthNamesOf(ListingForm form);

struct ListingDate {
  int32_t yearDigit = 0;
  int32_t month = 1; // always 1-12: a name that is not found counts as January
  int32_t day = 0;
  bool operator==(const ListingDate&) const = default;
};

// A date text laid out as day (2), blank, month name (3), blank, year (2), read with the form's month names.
ListingDate parseListingDate(std::string_view dateText, std::string_view monthNames);

// One pass as the converter holds it. The AOS stays an exact count of pass-clock seconds; the duration is held
// in single precision, as the scheduler holds it. The times text is the one the pass file carries:
// "DD MON YY HH:MM:SS   DD MON YY HH:MM:SS    EL".
struct ListingPass {
  std::string satellite;
  int32_t aos = 0;
  float duration = 0;
  std::string timesText;
  bool operator==(const ListingPass&) const = default;
};

// Each pass of the listing, in listing order, with the line it was read from. A pass needs an elevation figure
// of at least `minimumElevation` whole degrees.
using TakePass = std::function<void(std::string_view line, ListingPass pass)>;
void readItpassItems(TextItems& items, std::string_view monthNames, int32_t minimumElevation, const TakePass& take);
void readSatelliteScheduleItems(TextItems& items, std::string_view monthNames, int32_t minimumElevation,
                                const TakePass& take);

// The listing as a page shows it: every pass line read, or the reason it cannot be. Line numbers count items
// (the same as lines when no line holds a comma). Nothing is left out for its elevation.
struct ListingEntry {
  ListingPass pass;
  DateTimeFields aos, los; // the listing's clock (local time less the hour offset), the year 2000 + yy
  bool operator==(const ListingEntry&) const = default;
};
struct ListingReading {
  ListingForm form = ListingForm::Itpass;
  FileReading<ListingEntry> lines;
};
ListingReading readListing(std::string_view bytes);

// The writer's side: the Itpass form as sked writes it.

// The time base of the listing, the one zav counts in: the machine's local time (TZ) less an hour offset.
class TimeBase {
public:
  explicit TimeBase(double hourOffset) : hourOffset_(hourOffset) {}
  double hourOffset() const { return hourOffset_; }
  // The calendar of the instant, rounded to the nearest whole second, as a clock in the time base shows it.
  orbit::CalendarTime calendar(orbit::Instant t) const;
  // "dd Mon yy hh:mm:ss", 18 characters, the month in mixed case.
  std::string text(orbit::Instant t) const;

private:
  double hourOffset_;
};

// "21 Dec 26 09:05:03" for a calendar time (seconds already whole).
std::string listingTimeText(const orbit::CalendarTime& c);

struct ListedPass {
  std::string name; // short name, 1 to 6 characters
  int32_t catalogNumber = 0;
  orbit::Pass pass;
};

// What the listing's header says.
struct ListingFacts {
  orbit::Site site;
  orbit::Instant start, end;
  double days = 0.0;
  double minimumElevation = 0.0;
  orbit::HorizonMask horizon;
  std::vector<std::string> elementFiles;
  int setCount = 0;       // element sets read
  int satelliteCount = 0; // satellites predicted
  orbit::Instant oldestEpoch;
  std::string oldestName;
  double ageLimit = 7.0;
  std::vector<std::string> tooOld; // "AO-91 9.3 days"
  std::string timeZone;            // the TZ setting, empty when unset
  // Satellites that have no pass in any window at this site, each as the closing line of a listing without any
  // pass names it: "QO-100 is geostationary and stays Up", "AO-7 never comes Up". No comma in them.
  std::vector<std::string> cannotPass;
  bool othersWithoutPass = false; // and satellites without a pass that are not among those
};

// The listing: the header, then one line per pass in the order given (AOS order), the elevation right-aligned.
// No line holds a comma, and no pass line "Up". Without any pass, one closing line says so.
std::string formatListing(const ListingFacts& facts, const std::vector<ListedPass>& passes, const TimeBase& base);

} // namespace station
