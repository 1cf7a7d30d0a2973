/*
 * Turns the text of a settings file, and the command-line options laid over it, into one
 * StationSettings by way of a single table of keys. parseSettingsText cuts the text into keys and
 * values, findKey picks the row of each key, and the row's parser reads the value through a
 * SettingValue, which puts the value's place into any failure message. applyOptions runs the same
 * parsers on the options and has to come after the file is parsed, because it overwrites or clears
 * what the file set. The first failure ends the reading, so a caller gets complete settings or
 * none.
 */
#include "station/settings.h"

#include "common/whole_file.h"
#include "orbit/elements.h"
#include "runtime/failure.h"
#include "station/value_text.h"

#include <hamlib/rig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace station {

namespace {

// The line without its comment: "#" at the start or after a blank.
std::string_view withoutComment(std::string_view line) {
  // A "#" inside a word stays part of the value: "run#1" is kept whole, while "days = 7 # week" is
  // cut to "days = 7 ", whose last blank the caller trims.
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
      return line.substr(0, i);
  }
  return line;
}

// Default stream format, at most six significant digits and no trailing zeros, so a limit reads
// "360" or "0.1" in a message where std::to_string would give "360.000000". A limit of 1e6 comes
// out as "1e+06".
std::string shortNumber(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// A minimum elevation, the station's or one satellite's own: the same range for both.
double minimumElevation(const SettingValue& v, std::string_view text) {
  return v.ranged(text, -9.0, 89.0, "minimum elevation must lie between -9 and 89 degrees");
}

// A satellite line: CATNO NAME [MINIMUM-ELEVATION]. Neither its number nor its name may be taken already.
void satelliteLine(const SettingValue& v, StationSettings& s) {
  const std::vector<std::string_view>& w = v.words();
  if (w.size() < 2 || w.size() > 3)
    v.bad("satellite needs a catalogue number, a short name and optionally a minimum elevation", v.text());
  SatelliteEntry entry;
  entry.where = std::string(v.where());
  // A positive whole number is taken as it stands. Only a word that fails this and is exactly five
  // characters long is tried with decodeCatalogNumber, where a result of 0 or less counts as no
  // number.
  if (const std::optional<int32_t> number = wholeNumber(w[0]); number && *number > 0)
    entry.catalogNumber = *number;
  else if (w[0].size() == 5 && orbit::decodeCatalogNumber(w[0]) > 0)
    entry.catalogNumber = orbit::decodeCatalogNumber(w[0]);
  else
    v.bad("not a catalogue number", w[0]);
  if (!isShortName(w[1]))
    v.bad("a short name is 1 to 6 capitals, digits and \"-\" (not ITPASS)", w[1]);
  entry.name = std::string(w[1]);
  if (w.size() == 3)
    entry.minimumElevation = minimumElevation(v, w[2]);
  // The entry is compared before it is added, so the earlier line is the one named as first. Both
  // forms of a catalogue number have become the same integer by now, so a satellite written in two
  // ways is still caught.
  for (const SatelliteEntry& other : s.satellites) {
    if (other.catalogNumber == entry.catalogNumber)
      failWrongInput(entry.where + ": satellite " + std::to_string(entry.catalogNumber) +
                     " is listed again (first at " + other.where + ")");
    if (other.name == entry.name)
      failWrongInput(entry.where + ": the name " + entry.name + " is taken already (at " + other.where + ")");
  }
  s.satellites.push_back(std::move(entry));
}

// Longitude takes both customs, -180 to 180 and 0 to 360, so 13 degrees west may be given as -13
// or 347; the value is stored as given. s.site is set only after all three numbers have passed.
void siteLine(const SettingValue& v, StationSettings& s) {
  const std::vector<std::string_view>& w = v.words();
  if (w.size() != 3)
    v.bad("site needs three numbers: latitude north, longitude east (west negative), height in metres", v.text());
  orbit::Site site;
  site.latitudeDeg = v.ranged(w[0], -90.0, 90.0, "latitude must lie between -90 and 90 degrees");
  site.longitudeDeg = v.ranged(w[1], -180.0, 360.0, "longitude must lie between -180 and 360 degrees east");
  site.heightM = v.ranged(w[2], -500.0, 9000.0, "height must lie between -500 and 9000 metres");
  s.site = site;
}

// Reads the rotator and the rig alike. Without a third word the speed stays 0, which stands for
// the model's default; that is why a written speed must be above 0. The options member is left
// empty here, since they come from a line of their own.
DeviceSetting deviceLine(const SettingValue& v) {
  v.expectWords(2, 3, "MODEL DEVICE [SPEED]");
  const std::vector<std::string_view>& w = v.words();
  const std::optional<int32_t> model = wholeNumber(w[0]);
  if (!model || *model <= 0)
    v.wrong("the model \"" + std::string(w[0]) + "\" is not a Hamlib model number");
  DeviceSetting d{*model, std::string(w[1]), 0, std::string(v.where()), {}};
  if (w.size() == 3) {
    const std::optional<int32_t> speed = wholeNumber(w[2]);
    if (!speed || *speed <= 0)
      v.wrong("the speed \"" + std::string(w[2]) + "\" is not a serial speed");
    d.speed = *speed;
  }
  return d;
}

DeviceOptions optionsLine(const SettingValue& v) {
  if (v.words().empty())
    v.wrong("expected NAME=VALUE ...");
  DeviceOptions d{{}, std::string(v.where())};
  for (std::string_view word : v.words()) {
    // The first "=" divides the word, so a value may hold further ones: "a=b=c" is the name "a"
    // with the value "b=c". An empty name or an empty value is refused. Words are split at blanks,
    // so a value cannot contain one.
    const std::size_t equals = word.find('=');
    if (equals == 0 || equals == std::string_view::npos || equals + 1 == word.size())
      v.wrong("\"" + std::string(word) + "\" is not NAME=VALUE");
    d.options.push_back(DeviceOption{std::string(word.substr(0, equals)), std::string(word.substr(equals + 1))});
  }
  return d;
}

Link linkLine(const SettingValue& v) {
  v.expectWords(2, 2, "MHZ MODE");
  // Megahertz become whole hertz: 435.3505 gives 435350500. The rounding removes the small error
  // that a decimal fraction picks up in binary when it is multiplied.
  const double hz = std::round(v.numberAt(0, 0.001, 1e6, "the frequency") * 1e6);
  const std::string mode(v.words()[1]);
  // Hamlib traces its calls on standard error unless told not to: no line of it is a message of the settings.
  rig_set_debug(RIG_DEBUG_NONE);
  // The mode is checked here so that a misspelt one fails with its line in the settings, and not
  // later when the rig is to be tuned. The name is kept as text.
  if (rig_parse_mode(mode.c_str()) == RIG_MODE_NONE)
    v.wrong("Hamlib knows no mode \"" + mode + "\" (FM, USB, LSB, CW, AM, ...)");
  return Link{hz, mode};
}

// A zone of the time zone database (TZDIR, else /usr/share/zoneinfo): a name such as Europe/Berlin or UTC.
std::string timeZoneName(const SettingValue& v) {
  const std::string_view name = v.text();
  // The name is appended to the database directory below, so it must stay inside it: a leading "/"
  // would make the path operator drop the directory, and ".." would climb out of it.
  const bool plain =
      !name.empty() && name.front() != '/' && name.find("..") == std::string_view::npos &&
      std::all_of(name.begin(), name.end(), [](char c) {
        // The cast is needed because isalnum is undefined for the negative values a plain char can
        // have with bytes above 127.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' || c == '+';
      });
  // TZDIR counts only when it is set and not empty. The error_code form of is_regular_file returns
  // false where the other form would throw, so an unreadable path gives the same message as an
  // unknown zone.
  const char* database = std::getenv("TZDIR");
  std::error_code error;
  if (!plain || !std::filesystem::is_regular_file(
                    std::filesystem::path(database != nullptr && *database != 0 ? database : "/usr/share/zoneinfo") /
                        std::string(name),
                    error))
    v.bad("time zone must name a zone of the time zone database, such as Europe/Berlin or UTC", name);
  return std::string(name);
}

// The table of keys. Each row: key, option, the option value's form, whether it repeats, the programs that use
// it, its parser with its range, its help line.
using namespace programs;
// findKey and findOption search from the top and return the first match, and optionHelp prints in
// this order. The parsers are lambdas without captures, as only those convert to the plain
// function pointer KeyParser; all they produce must go into the StationSettings they are given. A
// row with an empty option can be set from the file only.
constexpr KeyRow keyTable[] = {
    {"site", "--site", "\"LAT LON HEIGHT\"", once, sked | track | status, siteLine,
     "degrees north, degrees east (west negative), metres"},
    {"elements", "--elements", "FILE", repeats, sked | track | status,
     [](const SettingValue& v, StationSettings& s) {
       if (v.text().empty())
         v.bad("elements needs a file name", v.text());
       s.elementFiles.push_back(ElementFileName{std::string(v.text()), std::string(v.where())});
     },
     "an element file (repeatable; replaces those of STATION.CFG)"},
    {"days", "--days", "N", once, sked,
     [](const SettingValue& v, StationSettings& s) {
       s.days = v.ranged(v.text(), 0.001, 366.0, "days must lie above 0 and at most 366");
     },
     "length of the window in days (default 7)"},
    {"minimum elevation", "--minimum-elevation", "DEG", once, sked | track,
     [](const SettingValue& v, StationSettings& s) { s.minimumElevation = minimumElevation(v, v.text()); },
     "passes must reach this elevation (default 0)"},
    {"horizon", "--horizon", "DEG|AZ:EL...", once, sked | track | status,
     [](const SettingValue& v, StationSettings& s) {
       // readHorizonMask reports a problem through its error text instead of failing itself; bad
       // does not return, so the mask is taken over only when that text is empty.
       orbit::HorizonReading read = orbit::readHorizonMask(v.text());
       if (!read.error.empty())
         v.bad(read.error, read.wrongPart);
       s.horizon = std::move(read.mask);
     },
     "AOS and LOS are the crossings of this elevation or mask (default 0)"},
    {"hour offset", "--hour-offset", "H", once, sked | status,
     [](const SettingValue& v, StationSettings& s) {
       s.hourOffset = v.ranged(v.text(), -24.0, 24.0, "hour offset must lie between -24 and 24 hours");
       // zav takes whole hours from its clock's hour, so a part of an hour would shift every pass against it.
       if (s.hourOffset != std::floor(s.hourOffset))
         v.bad("hour offset must be a whole number of hours, as zav counts them", v.text());
       // Tells a written "hour offset = 0" from the default 0, which the value alone cannot do.
       s.hourOffsetGiven = true;
     },
     "hours taken from the local time, as in ZAV.CFG (default: ZAV.CFG's, else 0)"},
    {"time zone", "--time-zone", "ZONE", once, sked,
     [](const SettingValue& v, StationSettings& s) { s.timeZone = timeZoneName(v); },
     "the station's time zone, e.g. Europe/Berlin (default: the machine's)"},
    {"age limit", "--age-limit", "DAYS", once, sked | track | status,
     [](const SettingValue& v, StationSettings& s) {
       s.ageLimit = v.ranged(v.text(), 0.0, 3660.0, "age limit must be a number of days from 0 to 3660");
     },
     "warn about elements older than this (default 7)"},
    {"satellite", "", "", repeats, sked | track | status, satelliteLine,
     "a satellite the station works: CATNO NAME [MINIMUM-ELEVATION]"},
    {"elements url", "", "", once, sked,
     [](const SettingValue& v, StationSettings& s) { s.elementsUrl = std::string(v.text()); },
     "where sked --fetch fetches the first element file from"},
    {"rotator", "", "", once, track, [](const SettingValue& v, StationSettings& s) { s.rotator = deviceLine(v); },
     "the Hamlib rotator: MODEL DEVICE [SPEED]"},
    {"rig", "", "", once, track, [](const SettingValue& v, StationSettings& s) { s.rig = deviceLine(v); },
     "the Hamlib rig: MODEL DEVICE [SPEED]"},
    {"rotator options", "", "", once, track,
     [](const SettingValue& v, StationSettings& s) { s.rotatorOptions = optionsLine(v); },
     "Hamlib's configuration parameters of the rotator's model: NAME=VALUE ..."},
    {"rig options", "", "", once, track,
     [](const SettingValue& v, StationSettings& s) { s.rigOptions = optionsLine(v); },
     "Hamlib's configuration parameters of the rig's model: NAME=VALUE ..."},
    {"cycle", "", "", once, track,
     [](const SettingValue& v, StationSettings& s) { s.cycleSeconds = v.number(0.1, 60.0, "SECONDS"); },
     "seconds between two cycles of the tracker (default 1)"},
    {"rotator threshold", "", "", once, track,
     [](const SettingValue& v, StationSettings& s) { s.rotatorThresholdDeg = v.number(0.0, 90.0, "DEG"); },
     "degrees the antenna must be off before it is turned (default 2)"},
    {"rotator speed", "", "", once, track,
     [](const SettingValue& v, StationSettings& s) { s.rotatorSpeedDegS = v.number(0.1, 360.0, "DEG/S"); },
     "degrees a second the rotator turns, for the pre-position (default 6)"},
    {"pre-position", "", "", once, track,
     [](const SettingValue& v, StationSettings& s) { s.prePositionSeconds = v.number(0.0, 3600.0, "SECONDS"); },
     "seconds before AOS the antenna turns to the AOS point, or earlier for a long turn (default 60)"},
    {"park", "", "", once, track,
     [](const SettingValue& v, StationSettings& s) {
       // This must come before expectWords, which would refuse "none" for being a single word.
       // Resetting leaves park without a value, meaning no rest position.
       if (v.text() == "none") {
         s.park.reset();
         return;
       }
       v.expectWords(2, 2, "AZ EL or none");
       s.park = ParkPosition{v.numberAt(0, -360.0, 720.0, "the azimuth"), v.numberAt(1, -90.0, 180.0, "the elevation")};
     },
     "where the rotator rests after LOS: AZ EL or none (default none)"},
    {"doppler threshold", "", "", once, track,
     [](const SettingValue& v, StationSettings& s) { s.dopplerThresholdHz = v.number(0.0, 1e6, "HZ"); },
     "hertz a frequency must be off before it is tuned again (default 10)"},
    {"flip", "", "", once, track,
     [](const SettingValue& v, StationSettings& s) {
       // The comparison is exact, so "Yes" or "1" is refused and not silently read as no.
       if (v.text() != "yes" && v.text() != "no")
         v.wrong("expected yes or no");
       s.flip = v.text() == "yes";
     },
     "the rotator may point over the zenith (elevation above 90): yes or no (default no)"},
    {"vfo", "", "", once, track,
     [](const SettingValue& v, StationSettings& s) {
       if (v.text() == "none")
         s.vfo = VfoChoice::none;
       else if (v.text() == "main-sub")
         s.vfo = VfoChoice::mainSub;
       else if (v.text() == "a-b")
         s.vfo = VfoChoice::aB;
       else
         v.wrong("expected main-sub, a-b or none");
     },
     "which VFOs carry the downlink and the uplink: main-sub, a-b or none (default none)"},
    {"downlink *", "", "", once, track | status,
     [](const SettingValue& v, StationSettings& s) { s.downlinks[std::string(v.satelliteName())] = linkLine(v); },
     "a satellite's downlink: MHZ MODE"},
    {"uplink *", "", "", once, track | status,
     [](const SettingValue& v, StationSettings& s) { s.uplinks[std::string(v.satelliteName())] = linkLine(v); },
     "a satellite's uplink: MHZ MODE"},
    {"status port", "", "", once, status,
     [](const SettingValue& v, StationSettings& s) {
       // [ADDRESS:]PORT: the service starts status --serve with it.
       const std::string_view text = v.text();
       // The port is what follows the last colon, so colons within an address do no harm:
       // "HOST:8080" gives "8080". Without a colon the whole text is the port.
       const std::string_view port = text.substr(text.rfind(':') == std::string_view::npos ? 0 : text.rfind(':') + 1);
       // The order matters: std::stoi is reached only with one to five digits, so it can neither
       // throw nor overflow. "99999" gets that far and is then refused by the limit of 65535.
       if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
           std::stoi(std::string(port)) > 65535 || std::stoi(std::string(port)) < 1)
         v.wrong("expected [ADDRESS:]PORT, a port from 1 to 65535");
       s.statusPort = std::string(text);
     },
     "where status --serve serves the station's pages: [ADDRESS:]PORT (default none)"},
    {"notify", "", "", once, status,
     [](const SettingValue& v, StationSettings& s) { s.notify = std::string(v.text()); },
     "a command status runs once for every new event of the station (default none)"},
};

// The word of a key of one satellite ("downlink" of "downlink *"); empty for a plain key.
std::string_view satelliteKeyWord(std::string_view rowKey) {
  // The last two characters, the blank and the star, are cut off. The empty result for a plain key
  // is what findKey uses to choose between comparing whole keys and comparing the word.
  return rowKey.ends_with(" *") ? rowKey.substr(0, rowKey.size() - 2) : std::string_view();
}

} // namespace

// Nothing is copied: key, text, place and words are views of the caller's strings. Those must
// outlive this object, and a parser has to make a std::string of whatever it stores.
SettingValue::SettingValue(std::string_view key, std::string_view text, std::string_view where)
    : key_(key), text_(text), where_(where), words_(wordsOf(text)) {}

// Takes all that follows the first blank, so it has a meaning only for keys such as "downlink
// AO-91". For "minimum elevation" it would return "elevation".
std::string_view SettingValue::satelliteName() const {
  const std::size_t blank = key_.find(' ');
  return blank == std::string_view::npos ? std::string_view() : key_.substr(blank + 1);
}

// The key is not added to the message, unlike in wrong, so the text passed as `what` has to say
// which setting is meant.
void SettingValue::bad(std::string_view what, std::string_view value) const {
  failWrongInput(std::string(where_) + ": " + std::string(what) + " (\"" + std::string(value) + "\")");
}

// Both limits are allowed values. Text that is no number gets the same message as a number out of
// range.
double SettingValue::ranged(std::string_view text, double low, double high, std::string_view what) const {
  const std::optional<double> v = decimalNumber(text);
  if (!v || *v < low || *v > high)
    bad(what, text);
  return *v;
}

void SettingValue::wrong(std::string_view what) const {
  failWrongInput(std::string(where_) + ": " + std::string(key_) + ": " + std::string(what));
}

void SettingValue::expectWords(std::size_t least, std::size_t most, std::string_view form) const {
  if (words_.size() < least || words_.size() > most)
    wrong("expected " + std::string(form));
}

// Call expectWords first: with too few words, at() throws std::out_of_range, which carries no
// place in the settings file.
double SettingValue::numberAt(std::size_t i, double low, double high, std::string_view what) const {
  const std::optional<double> v = decimalNumber(words_.at(i));
  if (!v || *v < low || *v > high)
    wrong(std::string(what) + " \"" + std::string(words_.at(i)) + "\" is not a number from " + shortNumber(low) +
          " to " + shortNumber(high));
  return *v;
}

// `form` serves twice, as the expected form when the word count is wrong and as the name of the
// value when the range is: SECONDS "99" is not a number from 0.1 to 60.
double SettingValue::number(double low, double high, std::string_view form) const {
  expectWords(1, 1, form);
  return numberAt(0, low, high, form);
}

SettingsText parseSettingsText(std::string_view text) {
  SettingsText result;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view rawLine = text.substr(0, end);
    // A last line without a line end is taken whole and empties the text, which ends the loop. An
    // empty text gives no settings and a badLine of 0.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before blank and comment lines are skipped, so the number agrees with the line in
    // the file.
    ++lineNumber;
    const std::string_view line = trimmedBlanks(withoutComment(rawLine));
    if (line.empty())
      continue;
    // Only the first "=" separates key from value, which lets "rotator options = NAME=VALUE" keep
    // its second one.
    const std::size_t equals = line.find('=');
    std::string key = equals == std::string_view::npos ? std::string() : collapsedBlanks(line.substr(0, equals));
    // Covers both a line without "=" and one that starts with it. The settings found so far are
    // returned as well, so a caller must look at badLine before using them.
    if (key.empty()) {
      result.badLine = lineNumber;
      return result;
    }
    // An empty value is accepted here; whether it makes sense is left to the key's parser.
    result.settings.push_back(Setting{std::move(key), std::string(trimmedBlanks(line.substr(equals + 1))), lineNumber});
  }
  return result;
}

std::span<const KeyRow> stationKeys() {
  return keyTable;
}

// The pointer leads into the constant table, so it stays valid and the same row always has the
// same address; applyOptions relies on that when it compares rows.
const KeyRow* findKey(std::string_view key) {
  for (const KeyRow& row : keyTable) {
    const std::string_view word = satelliteKeyWord(row.key);
    // A plain key must match in full, so "rotator options" is never taken for "rotator". A
    // satellite key needs its word, a blank and at least one more character: "downlink" alone
    // finds no row. The size test comes first and keeps the index within the key.
    if (word.empty() ? key == row.key
                     : key.size() > word.size() + 1 && key.starts_with(word) && key[word.size()] == ' ')
      return &row;
  }
  return nullptr;
}

const KeyRow* findOption(std::string_view option) {
  for (const KeyRow& row : keyTable) {
    // Without the test for an empty option, an empty argument would match the first row that has
    // none.
    if (!row.option.empty() && row.option == option)
      return &row;
  }
  return nullptr;
}

StationSettings parseStationSettings(std::string_view text, std::string_view fileName, Programs checked) {
  const SettingsText parsed = parseSettingsText(text);
  const std::string file(fileName);
  if (parsed.badLine != 0)
    failWrongInput(file + ":" + std::to_string(parsed.badLine) + ": not a setting (key = value)");
  // A separate pass over every key, those of other programs included, so a misspelt key is
  // reported before any value is parsed.
  for (const Setting& s : parsed.settings) {
    if (findKey(s.key) == nullptr)
      failWrongInput(file + ":" + std::to_string(s.line) + ": unknown key \"" + s.key + "\"");
  }
  StationSettings into;
  std::map<std::string, int, std::less<>> seen; // key -> line of its first appearance
  for (const Setting& s : parsed.settings) {
    const KeyRow* row = findKey(s.key);
    // Keys of programs not asked for are skipped before the duplicate check, so for them neither a
    // bad value nor a repetition fails.
    if (row == nullptr || (row->programs & checked) == 0)
      continue;
    const std::string where = file + ":" + std::to_string(s.line);
    if (row->repeat == once) {
      // The whole key is remembered, satellite name included, so "downlink AO-91" and "downlink
      // AO-92" do not clash. emplace leaves an existing entry alone, which keeps the line of the
      // first appearance for the message.
      if (const auto [first, inserted] = seen.emplace(s.key, s.line); !inserted)
        failWrongInput(where + ": \"" + s.key + "\" is given again (first on line " + std::to_string(first->second) +
                       ")");
    }
    row->parse(SettingValue(s.key, s.value, where), into);
  }
  return into;
}

std::string readSettingsText(const std::filesystem::path& path) {
  try {
    return readWholeFile(path);
  } catch (const Failure& failure) {
    // Turns the reader's failure into one of wrong input and keeps its message. Exceptions of
    // other types pass through.
    failWrongInput(failure.message());
  }
}

StationSettings readStationSettings(const std::filesystem::path& path, Programs checked) {
  return parseStationSettings(readSettingsText(path), path.string(), checked);
}

// Each row must be non-null, so an unknown option, for which findOption returns null, has to be
// dealt with before. There is no check for repetition: of "--days 3 --days 5" the last one counts.
void applyOptions(StationSettings& settings, const std::vector<std::pair<const KeyRow*, std::string>>& options) {
  std::vector<const KeyRow*> replaced;
  for (const auto& [row, value] : options) {
    // The list is cleared only at the first option of a repeatable row; later ones add to it. With
    // A and B in the file, "--elements C --elements D" leaves C and D. Without such an option the
    // file's list stays.
    if (row->repeat == repeats && std::find(replaced.begin(), replaced.end(), row) == replaced.end()) {
      // The command line's values of a repeatable key take the place of the file's (of the keys with an
      // option, only "elements" repeats).
      if (row->key == "elements")
        settings.elementFiles.clear();
      replaced.push_back(row);
    }
    // The option's name stands in for the place, so a message starts with "--days:" where one from
    // the file starts with the file name and line.
    row->parse(SettingValue(row->key, value, row->option), settings);
  }
}

std::string optionHelp(Programs program) {
  std::string out;
  for (const KeyRow& row : keyTable) {
    if (row.option.empty() || (row.programs & program) == 0)
      continue;
    std::string left = "  " + std::string(row.option) + " " + std::string(row.form);
    // The help texts start in one column, 29 characters in: "  --days N" has 10 and gets 19
    // blanks. An entry longer than 27 characters pushes its help text to the right but still keeps
    // two blanks before it.
    left.resize(std::max<std::size_t>(left.size() + 2, 29), ' ');
    out += left + std::string(row.help) + "\n";
  }
  return out;
}

// Six characters is the width of the name field in an Itpass line. With that limit, the one name
// that could begin with "ITPASS" is the word itself, so comparing for equality is enough.
bool isShortName(std::string_view name) {
  // A pass line beginning "ITPASS" would read as the listing's header.
  if (name.empty() || name.size() > 6 || name == "ITPASS")
    return false;
  // Plain character ranges, not isupper or isalnum, so the answer does not depend on the locale
  // and lower-case letters are refused.
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
      return false;
  return true;
}

} // namespace station
