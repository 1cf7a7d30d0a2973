#include "sked/listing.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace station {

namespace {

constexpr std::string_view lineEnd = "\r\n";
constexpr std::array<std::string_view, 12> monthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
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

template <typename... Args> std::string printed(const char* format, Args... args) {
  char buffer[160];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  return std::string(buffer, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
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

std::string utcText(orbit::Instant t) {
  const orbit::CalendarTime c = orbit::calendarTime(orbit::Instant{std::round(t.unixSeconds)});
  return printed("%04d-%02d-%02d %02d:%02d:%02d UTC", c.year, c.month, c.day, c.hour, c.minute,
                 static_cast<int>(c.second + 0.5));
}

// The decay rate as the two-line form writes it, a sign and eight decimals without the 0 (" .00001234",
// "-.00001234"): every digit the form carries, in ten characters. Rates of 1 and more (which no real orbit has)
// are written in exponent form.
std::string decayRateText(double rate) {
  const auto hundredMillionths = std::llround(std::abs(rate) * 1e8);
  if (hundredMillionths >= 100000000)
    return printed("%10.3E", rate);
  return printed("%c.%08lld", rate < 0.0 && hundredMillionths > 0 ? '-' : ' ', hundredMillionths);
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
  return printed("%02d %s %02d %02d:%02d:%02d", c.day, monthNames[static_cast<std::size_t>(c.month - 1)].data(),
                 ((c.year % 100) + 100) % 100, c.hour, c.minute, static_cast<int>(c.second));
}

std::string formatListing(const ListingFacts& facts, const std::vector<ListedPass>& passes, const TimeBase& base) {
  std::vector<std::string> header;
  header.push_back("ITPASS   pass listing of sked " STATION_VERSION " for drim and zav");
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
  header.push_back("Oldest:     epoch " + utcText(facts.oldestEpoch) + " of " + facts.oldestName);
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

  std::string listing;
  for (const std::string& line : header) {
    listing += headerText(line);
    listing += lineEnd;
  }
  for (const ListedPass& p : passes) {
    std::string line = padded(p.name, 7) + padded(std::to_string(p.catalogNumber), 13);
    line += base.text(p.pass.aos);
    line += "  ";
    line += base.text(p.pass.los);
    line += "    ";
    line += printed("%2ld", std::lround(p.pass.maxElevationDeg));
    line += printed("   %3ld %3ld", std::lround(p.pass.aosAzimuthDeg) % 360, std::lround(p.pass.losAzimuthDeg) % 360);
    listing += line;
    listing += lineEnd;
  }
  if (passes.empty()) {
    // drim examines the line after the header; this one says "Up" (as in "Update"), so it is passed over.
    listing += "No pass in the window: Update the elements or the settings";
    listing += lineEnd;
  }
  return listing;
}

namespace {

struct BulletinLine {
  std::string_view label;
  std::size_t width; // the piece teb reads the value from, ending in column 26
};
constexpr std::array<BulletinLine, 11> bulletinLines = {{{"Catalog number:", 6},
                                                         {"Epoch time:", 14},
                                                         {"Element set:", 10},
                                                         {"Inclination:", 8},
                                                         {"RA of node:", 8},
                                                         {"Eccentricity:", 9},
                                                         {"Arg of perigee:", 8},
                                                         {"Mean anomaly:", 8},
                                                         {"Mean motion:", 11},
                                                         {"Decay rate:", 10},
                                                         {"Epoch rev:", 5}}};

std::array<std::string, 11> bulletinValues(const orbit::ElementSet& e) {
  // The epoch as YYDDD.FFFFFFFF, rounded to the last digit with the carry into the day.
  const auto hundredMillionths = std::llround(e.epochDay * 1e8);
  return {std::to_string(e.catalogNumber),
          printed("%02d%03lld.%08lld", e.epochYear % 100, hundredMillionths / 100000000, hundredMillionths % 100000000),
          std::to_string(e.elementSetNumber),
          printed("%8.4f", e.inclinationDeg),
          printed("%8.4f", e.raanDeg),
          printed("%9.7f", e.eccentricity),
          printed("%8.4f", e.argumentOfPerigeeDeg),
          printed("%8.4f", e.meanAnomalyDeg),
          printed("%11.8f", e.meanMotion),
          decayRateText(e.meanMotionDot),
          std::to_string(e.revolutionNumber % 100000)};
}

} // namespace

bool fitsBulletin(const orbit::ElementSet& elements) {
  const std::array<std::string, 11> values = bulletinValues(elements);
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i].size() > bulletinLines[i].width)
      return false;
  return elements.epochDay >= 0.0 && elements.epochDay < 999.0;
}

std::string bulletinZeroValue(const orbit::ElementSet& elements) {
  const std::array<std::string, 11> values = bulletinValues(elements);
  // Every value but the element set number and the decay rate.
  for (const std::size_t i : {0, 1, 3, 4, 5, 6, 7, 8, 10}) {
    if (std::strtod(values[i].c_str(), nullptr) == 0.0) {
      std::string_view label = bulletinLines[i].label;
      label.remove_suffix(1); // its colon
      return std::string(label);
    }
  }
  return {};
}

std::string formatBulletin(const std::vector<BulletinEntry>& entries, std::string_view heading) {
  std::string out;
  out += heading;
  out += lineEnd;
  out += lineEnd;
  for (const BulletinEntry& entry : entries) {
    if (!fitsBulletin(entry.elements))
      continue;
    out += "Satellite: " + entry.name;
    out += lineEnd;
    const std::array<std::string, 11> values = bulletinValues(entry.elements);
    for (std::size_t i = 0; i < values.size(); ++i) {
      out += padded(std::string(bulletinLines[i].label), 26 - values[i].size()) + values[i];
      out += lineEnd;
    }
    out += lineEnd;
  }
  return out;
}

} // namespace station
