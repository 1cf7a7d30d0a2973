#pragma once
// What the predictor writes: the pass listing SCHEDULE.DMP that drim reads, and the keyword-per-line element
// bulletin that teb reads. Both are pure functions of what was predicted; every line ends with CR LF.

#include "orbit/elements.h"
#include "orbit/horizon_mask.h"
#include "orbit/passes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace station {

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
};

// The listing: "ITPASS" and seven more header lines, then one line per pass in the order given (AOS order):
// the short name in positions 1-6, the catalogue number from position 8, AOS in 21-38 and LOS in 41-58 as
// "dd Mon yy hh:mm:ss", the highest elevation in whole degrees right-aligned in 63-64, then the azimuths of AOS
// and LOS. No line holds a comma, and no pass line "Up". Without any pass, one closing line says so.
std::string formatListing(const ListingFacts& facts, const std::vector<ListedPass>& passes, const TimeBase& base);

struct BulletinEntry {
  std::string name; // the station's short name
  orbit::ElementSet elements;
};

// The keyword-per-line bulletin: for each satellite a "Satellite: NAME" line and eleven value lines, every value
// ending in column 26 (catalogue number, epoch as YYDDD.FFFFFFFF, element set number, inclination, right
// ascension of the node, eccentricity, argument of perigee, mean anomaly, mean motion, decay rate, epoch
// revolution). Angles in degrees, the decay rate being the first derivative of the mean motion over two.
// A set whose values do not all fit their pieces (absurd values from a CSV file) is left out.
std::string formatBulletin(const std::vector<BulletinEntry>& entries, std::string_view heading);
// Whether every value of the set fits its piece of the bulletin.
bool fitsBulletin(const orbit::ElementSet& elements);
// teb passes over a set any of whose values it needs reads as zero (an eccentricity of exactly 0, an epoch
// revolution of 100000): the name of the first such value in the bulletin ("Eccentricity"), or empty.
std::string bulletinZeroValue(const orbit::ElementSet& elements);

} // namespace station
