/*
 * Turns key and value texts into checked fields of PredictorSettings. applyStationSettings walks
 * the settings in file order, refuses repeats and hands each one to setPredictorKey, which picks
 * the parser for the key. setPredictorKey can also be called alone for a single key, and then no
 * repeat check is made. The parsers report through bad, which does not return, so a failure names
 * the place and quotes the value. Keys handled before a failure stay stored in `into`.
 */
#include "sked/settings.h"

#include "common/failure.h"
#include "orbit/elements.h"

#include <charconv>
#include <cmath>
#include <map>

namespace station {

namespace {

// The pieces are views into `text`, so the characters behind it must outlive them. Runs of blanks
// and tabs count as one separator.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
      ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t')
      ++i;
    // After trailing blanks `start` is already at the end of the text; without this test an empty
    // word would be added and upset the callers' word counts.
    if (i > start)
      out.push_back(text.substr(start, i - start));
  }
  return out;
}

// The whole text must be a number: "7.5" is taken, "7d" and the empty text give nullopt.
// std::from_chars takes no leading plus, hence its removal, but it does accept "inf" and "nan",
// which the isfinite test turns away.
std::optional<double> decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

[[noreturn]] void bad(std::string_view where, std::string_view what, std::string_view value) {
  fail(std::string(where) + ": " + std::string(what) + " (\"" + std::string(value) + "\")");
}

// A number within [low, high].
double ranged(std::string_view value, double low, double high, std::string_view where, std::string_view what) {
  // Both limits are allowed values. A NaN would pass the two comparisons, so this relies on
  // decimal refusing it.
  const std::optional<double> v = decimal(value);
  if (!v || *v < low || *v > high)
    bad(where, what, value);
  return *v;
}

orbit::Site siteOf(std::string_view value, std::string_view where) {
  const std::vector<std::string_view> w = words(value);
  if (w.size() != 3)
    bad(where, "site needs three numbers: latitude north, longitude east (west negative), height in metres", value);
  orbit::Site site;
  // Words are checked in order, so with several wrong numbers the message is about the first.
  site.latitudeDeg = ranged(w[0], -90.0, 90.0, where, "latitude must lie between -90 and 90 degrees");
  site.longitudeDeg = ranged(w[1], -180.0, 360.0, where, "longitude must lie between -180 and 360 degrees east");
  site.heightM = ranged(w[2], -500.0, 9000.0, where, "height must lie between -500 and 9000 metres");
  return site;
}

SatelliteEntry satelliteOf(std::string_view value, std::string_view where) {
  const std::vector<std::string_view> w = words(value);
  if (w.size() < 2 || w.size() > 3)
    bad(where, "satellite needs a catalogue number, a short name and optionally a minimum elevation", value);
  SatelliteEntry entry;
  entry.where = std::string(where);
  // Plain digits are tried first, so "25544" is stored directly. "A0001" has no leading digit, so
  // from_chars fails and the five characters go to decodeCatalogNumber. Zero, negative numbers and
  // digits too large for int32_t are refused.
  int32_t number = 0;
  const auto [end, error] = std::from_chars(w[0].data(), w[0].data() + w[0].size(), number);
  if (error == std::errc{} && end == w[0].data() + w[0].size() && number > 0)
    entry.catalogNumber = number;
  else if (w[0].size() == 5 && orbit::decodeCatalogNumber(w[0]) > 0)
    entry.catalogNumber = orbit::decodeCatalogNumber(w[0]);
  else
    bad(where, "not a catalogue number", w[0]);
  if (!isShortName(w[1]))
    bad(where, "a short name is 1 to 6 capitals, digits and \"-\" (not ITPASS)", w[1]);
  entry.name = std::string(w[1]);
  // Without a third word the field stays empty, which keeps "not given" distinct from an elevation
  // of 0.
  if (w.size() == 3)
    entry.minimumElevation = ranged(w[2], -9.0, 89.0, where, "minimum elevation must lie between -9 and 89 degrees");
  return entry;
}

} // namespace

bool isShortName(std::string_view name) {
  // A pass line beginning "ITPASS" would read as the listing's header.
  if (name.empty() || name.size() > 6 || name == "ITPASS")
    return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
      return false;
  return true;
}

// "elements" and "satellite" append to their lists, while the other keys replace the earlier
// value. A key not named here changes nothing and raises no error.
void setPredictorKey(PredictorSettings& into, std::string_view key, std::string_view value, std::string_view where) {
  if (key == "site") {
    into.site = siteOf(value, where);
  } else if (key == "elements") {
    if (value.empty())
      bad(where, "elements needs a file name", value);
    into.elementFiles.push_back(ElementFileName{std::string(value), std::string(where)});
  } else if (key == "days") {
    // The lower limit of 0.001 day, about 86 seconds, keeps the span above zero.
    into.days = ranged(value, 0.001, 366.0, where, "days must lie above 0 and at most 366");
  } else if (key == "minimum elevation") {
    into.minimumElevation = ranged(value, -9.0, 89.0, where, "minimum elevation must lie between -9 and 89 degrees");
  } else if (key == "horizon") {
    const orbit::HorizonReading read = orbit::readHorizonMask(value);
    if (!read.error.empty())
      bad(where, read.error, read.wrongPart);
    into.horizon = read.mask;
  } else if (key == "hour offset") {
    // A whole number equals its own floor, also below zero: -3 passes, while 5.5 has the floor 5
    // and is refused.
    into.hourOffset = ranged(value, -24.0, 24.0, where, "hour offset must lie between -24 and 24 hours");
    // zav takes whole hours from its clock's hour, so a part of an hour would shift every pass against it.
    if (into.hourOffset != std::floor(into.hourOffset))
      bad(where, "hour offset must be a whole number of hours, as zav counts them", value);
  } else if (key == "age limit") {
    into.ageLimit = ranged(value, 0.0, 3660.0, where, "age limit must be a number of days from 0 to 3660");
  } else if (key == "satellite") {
    into.satellites.push_back(satelliteOf(value, where));
  } else if (key == "elements url") {
    into.elementsUrl = std::string(value);
  }
}

void applyStationSettings(const std::vector<Setting>& settings, std::string_view fileName, PredictorSettings& into) {
  // The three maps live for this call only, so repeats are found among `settings` and not against
  // what `into` already held.
  std::map<std::string, int> seen; // key -> line of its first appearance
  std::map<int32_t, std::string> catalogue;
  std::map<std::string, std::string> names;
  for (const Setting& s : settings) {
    const std::string where = std::string(fileName) + ":" + std::to_string(s.line);
    const bool repeats = s.key == "elements" || s.key == "satellite";
    if (!repeats) {
      const auto [first, inserted] = seen.emplace(s.key, s.line);
      // A failed emplace keeps the earlier entry, so `first` still holds the line to name. Keys
      // outside this list may repeat, since setPredictorKey ignores them.
      if (!inserted && (s.key == "site" || s.key == "days" || s.key == "minimum elevation" || s.key == "horizon" ||
                        s.key == "hour offset" || s.key == "age limit" || s.key == "elements url"))
        fail(where + ": \"" + s.key + "\" is given again (first on line " + std::to_string(first->second) + ")");
    }
    setPredictorKey(into, s.key, s.value, where);
    if (s.key == "satellite") {
      // back() is this line's entry, as setPredictorKey has either just appended it or failed.
      const SatelliteEntry& entry = into.satellites.back();
      // Parsed numbers are compared, not their texts, so "5 AB" and "00005 CD" clash.
      if (const auto [at, inserted] = catalogue.emplace(entry.catalogNumber, where); !inserted)
        fail(where + ": satellite " + std::to_string(entry.catalogNumber) + " is listed again (first at " + at->second +
             ")");
      if (const auto [at, inserted] = names.emplace(entry.name, where); !inserted)
        fail(where + ": the name " + entry.name + " is taken already (at " + at->second + ")");
    }
  }
}

} // namespace station
