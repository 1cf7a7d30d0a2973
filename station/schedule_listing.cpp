#include "station/schedule_listing.h"

#include <array>
#include <cmath>
#include <ctime>

#include "runtime/number_text.h"
#include "runtime/text.h"
#include "station/pass_clock.h"

namespace station {

namespace {

// A field as middlePart cuts it, without a copy: a listing of a year of passes has millions of number fields.
std::string_view field(std::string_view line, int start, int count) {
  const auto from = static_cast<std::size_t>(start - 1);
  return from < line.size() ? line.substr(from, static_cast<std::size_t>(count)) : std::string_view{};
}
std::string_view field(std::string_view line, Column column) {
  return field(line, column.first, column.width);
}
// A field within the field `outer`.
std::string_view field(std::string_view line, Column outer, Column inner) {
  return field(line, outer.first + inner.first - 1, inner.width);
}

// The whole number at the start of a field, halves to even.
int32_t wholeField(std::string_view text) {
  return toInt32(numberValue(text));
}

// The elevation figure is compared as it stands, without rounding.
bool belowMinimum(std::string_view line, Column elevation, int32_t minimumElevation) {
  return numberValue(field(line, elevation)) < static_cast<double>(minimumElevation);
}

int32_t listingSeconds(std::string_view dateText, std::string_view monthNames, int32_t hours, int32_t minutes,
                       int32_t seconds) {
  const ListingDate date = parseListingDate(dateText, monthNames);
  return passClockSeconds(dayCount(date.yearDigit, date.month, date.day), hours, minutes, seconds);
}

// The display text of an AOS or LOS in the Itpass form: capitals, and a one-digit day written with a leading
// blank shown as 0 and the digit.
std::string itpassTimeText(std::string_view line, Column time) {
  std::string text = upperCase(middlePart(line, time.first, time.width));
  if (!text.empty() && text.front() == ' ') {
    text.front() = '0';
  }
  return text;
}

std::string joinTimes(const std::string& aosText, const std::string& losText, std::string_view elevation) {
  std::string times = aosText;
  times += "   ";
  times += losText;
  times += "    ";
  times += elevation;
  return times;
}

ListingPass itpassPass(std::string_view line, std::string_view monthNames) {
  using namespace itpass_layout;
  const auto seconds = [&](Column time) {
    // The dates are read from the listing's own text, so only mixed-case month names are found.
    return listingSeconds(middlePart(line, time.first + date.first - 1, date.width), monthNames,
                          wholeField(field(line, time, hours)), wholeField(field(line, time, minutes)),
                          wholeField(field(line, time, itpass_layout::seconds)));
  };
  ListingPass pass;
  pass.timesText = joinTimes(itpassTimeText(line, aos), itpassTimeText(line, los),
                             middlePart(line, elevation.first, elevation.width));
  pass.aos = seconds(aos);
  pass.satellite = upperCase(trimRight(middlePart(line, name.first, name.width)));
  pass.duration = static_cast<float>(static_cast<int64_t>(seconds(los)) - pass.aos);
  return pass;
}

// "ddMONyy" as the date text "dd MON yy", and "hhmmss" as its three numbers.
std::string scheduleDateText(std::string_view line, Column date) {
  const auto part = [&](int start, int count) { return middlePart(line, date.first + start - 1, count); };
  return part(1, 2) + " " + part(3, 3) + " " + part(6, 2);
}
std::string scheduleTimeText(std::string_view line, Column time) {
  const auto part = [&](int start) { return middlePart(line, time.first + start - 1, 2); };
  return part(1) + ":" + part(3) + ":" + part(5);
}
int32_t scheduleSeconds(std::string_view line, Column date, Column time, std::string_view monthNames) {
  return listingSeconds(scheduleDateText(line, date), monthNames, wholeField(field(line, time.first, 2)),
                        wholeField(field(line, time.first + 2, 2)), wholeField(field(line, time.first + 4, 2)));
}

ListingPass satelliteSchedulePass(std::string_view line, std::string_view satellite, std::string_view monthNames) {
  using namespace satellite_schedule_layout;
  const std::string aosText = scheduleDateText(line, aosDate) + " " + scheduleTimeText(line, aosTime);
  // The LOS date follows the LOS time in the line, but comes first in the display text.
  const std::string losText = scheduleDateText(line, losDate) + " " + scheduleTimeText(line, losTime);
  ListingPass pass;
  pass.timesText = joinTimes(aosText, losText, middlePart(line, elevation.first, elevation.width));
  pass.aos = scheduleSeconds(line, aosDate, aosTime, monthNames);
  pass.satellite = trimRight(satellite);
  const int32_t los = scheduleSeconds(line, losDate, losTime, monthNames);
  pass.duration = static_cast<float>(static_cast<int64_t>(los) - pass.aos);
  return pass;
}

// A time of the times text "DD MON YY HH:MM:SS" read as fields, when every piece is there and the month is one of
// `monthNames` (compared in capitals).
std::optional<DateTimeFields> timesTextFields(std::string_view text, std::string_view monthNames) {
  if (text.size() != 18 || text[2] != ' ' || text[6] != ' ') {
    return std::nullopt;
  }
  const std::optional<int32_t> day = fields::digits(text.substr(0, 2));
  const std::optional<int32_t> year = fields::digits(text.substr(7, 2));
  const std::string months = upperCase(monthNames);
  const std::size_t month = months.find(text.substr(3, 3));
  std::optional<DateTimeFields> date;
  if (day && year && month != std::string::npos && month % 3 == 0 && *day >= 1 && *day <= 31) {
    date = DateTimeFields{2000 + *year, static_cast<int32_t>(month / 3 + 1), *day, 0, 0, 0, 0};
  }
  return date && text[9] == ' ' ? fields::clockTime(text.substr(10), *date) : std::nullopt;
}

} // namespace

ListingForm listingFormOf(std::string_view firstItem) {
  return leftPart(firstItem, 1) == "S" ? ListingForm::SatelliteSchedule : ListingForm::Itpass;
}

std::string_view monthNamesOf(ListingForm form) {
  return form == ListingForm::SatelliteSchedule ? satelliteScheduleMonthNames : itpassMonthNames;
}

ListingDate parseListingDate(std::string_view dateText, std::string_view monthNames) {
  ListingDate date;
  date.day = wholeField(field(dateText, 1, 2));
  const int position = findText(monthNames, field(dateText, 4, 3));
  date.month = toInt32((position + 2) / 3.0);
  date.yearDigit = toInt32(numberValue(dateText.substr(dateText.empty() ? 0 : dateText.size() - 1)));
  return date;
}

void readItpassItems(TextItems& items, std::string_view monthNames, int32_t minimumElevation, const TakePass& take) {
  using namespace itpass_layout;
  while (!items.atEnd()) {
    std::string line = items.next();
    if (leftPart(line, static_cast<int>(keyword.size())) == keyword) {
      // The header and the seven lines after it are skipped unread; the eighth is examined as a pass.
      for (int skipped = 0; skipped < headerLines; ++skipped) {
        line = items.next();
      }
    }
    if (line.empty() || findText(line, notAPass) != 0 || belowMinimum(line, elevation, minimumElevation)) {
      continue;
    }
    take(line, itpassPass(line, monthNames));
  }
}

void readSatelliteScheduleItems(TextItems& items, std::string_view monthNames, int32_t minimumElevation,
                                const TakePass& take) {
  using namespace satellite_schedule_layout;
  std::string satellite;
  while (!items.atEnd()) {
    const std::string line = items.next();
    if (findText(line, keyword) != 0) {
      satellite = middlePart(line, name.first, name.width);
      continue;
    }
    // Column headings; an empty line has the elevation 0 and qualifies when the minimum allows it.
    if (findText(line, headings) != 0 || belowMinimum(line, elevation, minimumElevation)) {
      continue;
    }
    take(line, satelliteSchedulePass(line, satellite, monthNames));
  }
}

ListingReading readListing(std::string_view bytes) {
  ListingReading reading;
  // Past the end the first item is empty: the Itpass form, as drim takes it.
  reading.form = listingFormOf(ByteItems(bytes).next());
  const std::string_view monthNames = monthNamesOf(reading.form);
  ByteItems items(bytes);
  const TakePass take = [&](std::string_view line, ListingPass pass) {
    if (line.empty()) {
      return;
    }
    const std::string_view times = pass.timesText;
    const std::optional<DateTimeFields> aos = timesTextFields(field(times, 1, 18), monthNames);
    const std::optional<DateTimeFields> los = timesTextFields(field(times, 22, 18), monthNames);
    if (aos && los) {
      reading.lines.emplace_back(ListingEntry{std::move(pass), *aos, *los});
    } else {
      reading.lines.emplace_back(UnreadableLine{items.count(), std::string(line), "no AOS and LOS in their columns"});
    }
  };
  if (reading.form == ListingForm::SatelliteSchedule) {
    readSatelliteScheduleItems(items, monthNames, INT32_MIN, take);
  } else {
    readItpassItems(items, monthNames, INT32_MIN, take);
  }
  if (bytes.empty()) {
    reading.lines.emplace_back(UnreadableLine{1, "", "the listing is empty"});
  } else if (items.readPastEnd() != 0) {
    reading.lines.emplace_back(
        UnreadableLine{items.readPastEnd(), "", "the listing ends within the eight lines after ITPASS"});
  }
  return reading;
}

namespace {

constexpr std::string_view lineEnd = "\r\n";
constexpr std::array<std::string_view, 12> listingMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A text for the listing's header: drim reads each line as one item, so commas (which would split it) and
// double quotes (which would start a quoted item) are written as ";" and "'".
std::string headerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == ',')
      c = ';';
    else if (c == '"')
      c = '\'';
    else if (c == '\r' || c == '\n')
      c = ' ';
  }
  return out;
}

// A number as short as it can be written: "52.1", "-0.5", "7".
std::string shortNumber(double value) {
  std::string text = printed("%.4f", value);
  while (text.back() == '0')
    text.pop_back();
  if (text.back() == '.')
    text.pop_back();
  return text == "-0" ? "0" : text;
}

// "horizon 5 deg", or the mask as the settings give it: "horizon mask 0:5 90:12 (azimuth:elevation deg)".
std::string horizonHeader(const orbit::HorizonMask& horizon) {
  if (horizon.isFlat())
    return "horizon " + shortNumber(horizon.points().front().elevationDeg) + " deg";
  return "horizon mask " + orbit::horizonText(horizon) + " (azimuth:elevation deg)";
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width)
    text.resize(width, ' ');
  return text;
}

std::string epochText(orbit::Instant t) {
  const orbit::CalendarTime c = orbit::calendarTime(orbit::Instant{std::round(t.unixSeconds)});
  return printed("%04d-%02d-%02d %02d:%02d:%02d UTC", c.year, c.month, c.day, c.hour, c.minute,
                 static_cast<int>(c.second + 0.5));
}

} // namespace

orbit::CalendarTime TimeBase::calendar(orbit::Instant t) const {
  const double whole = std::round(t.unixSeconds);
  const auto clock = static_cast<std::time_t>(whole);
  std::tm local{};
  localtime_r(&clock, &local);
  // The local clock reading, less the offset: zav takes the hours from the clock's own hour.
  const double shown = whole + static_cast<double>(local.tm_gmtoff) - std::round(hourOffset_ * 3600.0);
  orbit::CalendarTime c = orbit::calendarTime(orbit::Instant{shown});
  c.second = std::round(c.second);
  return c;
}

std::string TimeBase::text(orbit::Instant t) const {
  return listingTimeText(calendar(t));
}

std::string listingTimeText(const orbit::CalendarTime& c) {
  return printed("%02d %s %02d %02d:%02d:%02d", c.day, listingMonthNames[static_cast<std::size_t>(c.month - 1)].data(),
                 ((c.year % 100) + 100) % 100, c.hour, c.minute, static_cast<int>(c.second));
}

std::string formatListing(const ListingFacts& facts, const std::vector<ListedPass>& passes, const TimeBase& base) {
  std::vector<std::string> header;
  header.push_back(std::string(itpass_layout::keyword) + "   pass listing of sked " STATION_VERSION
                                                         " for drim and zav");
  const orbit::Site& site = facts.site;
  header.push_back("Site:       latitude " + shortNumber(std::abs(site.latitudeDeg)) +
                   (site.latitudeDeg < 0.0 ? " S" : " N") + "   longitude " + shortNumber(std::abs(site.longitudeDeg)) +
                   (site.longitudeDeg < 0.0 ? " W" : " E") + "   height " + shortNumber(site.heightM) + " m");
  header.push_back("Window:     " + base.text(facts.start) + " to " + base.text(facts.end) + "   " +
                   shortNumber(facts.days) + " days   minimum elevation " + shortNumber(facts.minimumElevation) +
                   " deg   " + horizonHeader(facts.horizon));
  std::string files;
  for (const std::string& f : facts.elementFiles)
    files += (files.empty() ? "" : "  ") + f;
  header.push_back("Elements:   " + files + "   " + std::to_string(facts.setCount) + " sets read   " +
                   std::to_string(facts.satelliteCount) + " satellites predicted");
  header.push_back("Oldest:     epoch " + epochText(facts.oldestEpoch) + " of " + facts.oldestName);
  if (facts.tooOld.empty()) {
    header.push_back("Age:        every set within the age limit of " + shortNumber(facts.ageLimit) + " days");
  } else {
    std::string list;
    for (std::size_t i = 0; i < facts.tooOld.size() && i < 8; ++i)
      list += (i == 0 ? "" : "; ") + facts.tooOld[i];
    if (facts.tooOld.size() > 8)
      list += "; and " + std::to_string(facts.tooOld.size() - 8) + " more";
    header.push_back("WARNING:    elements older than " + shortNumber(facts.ageLimit) + " days: " + list);
  }
  header.push_back("Times:      local time" +
                   (facts.timeZone.empty() ? std::string() : " (TZ " + facts.timeZone + ")") + " less " +
                   shortNumber(base.hourOffset()) + " h (the hour offset) as zav counts");
  // Column headings over the fields of the pass lines.
  header.push_back(padded("Name", 7) + padded("Catalog", 13) + padded("AOS", 20) + padded("LOS", 22) +
                   "El   Azimuth at AOS and LOS");

  // drim skips the header: the line starting with the keyword and the lines after it.
  std::string listing;
  for (const std::string& line : header) {
    listing += headerText(line);
    listing += lineEnd;
  }
  for (const ListedPass& p : passes) {
    using namespace itpass_layout;
    const auto gap = [](Column before, Column after) { return std::string(after.first - before.end(), ' '); };
    std::string line = padded(p.name, catalogNumber.first - name.first) +
                       padded(std::to_string(p.catalogNumber), aos.first - catalogNumber.first);
    line += base.text(p.pass.aos);
    line += gap(aos, los);
    line += base.text(p.pass.los);
    line += gap(los, elevation);
    line += printed("%2ld", std::lround(p.pass.maxElevationDeg));
    line += printed("   %3ld %3ld", std::lround(p.pass.aosAzimuthDeg) % 360, std::lround(p.pass.losAzimuthDeg) % 360);
    listing += line;
    listing += lineEnd;
  }
  if (passes.empty()) {
    // drim examines the line after the header; this one says "Up" (as in "Update"), so it is passed over.
    std::string closing = "No pass in the window: ";
    for (const std::string& reason : facts.cannotPass)
      closing += reason + "; ";
    if (facts.cannotPass.empty() || facts.othersWithoutPass)
      closing += facts.cannotPass.empty() ? "Update the elements or the settings"
                                          : "Update the elements or the settings for the others";
    else
      closing.resize(closing.size() - 2);
    listing += closing;
    listing += lineEnd;
  }
  return listing;
}

} // namespace station
