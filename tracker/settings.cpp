/*
 * Turns the settings already split into keys and values into the tracker's own settings for one
 * satellite, and stops at the first bad line with a failure naming file, line and key. Each
 * setting gets a ValueReader, which splits the value into words and checks their count and ranges;
 * the helpers for devices and links build on it. Lines may come in any order, since what must be
 * present and which minimum elevation wins are settled after the last one. Keys that are absent
 * keep the defaults of TrackerSettings.
 */
#include "tracker/settings.h"

#include "common/failure.h"

#include <hamlib/rig.h>

#include <charconv>
#include <cmath>
#include <map>
#include <sstream>

namespace tracker {

namespace {

// Runs of blanks count as one separator, and an empty value gives no words, which expectWords then
// refuses.
std::vector<std::string> splitWords(std::string_view value) {
  std::istringstream in{std::string(value)};
  std::vector<std::string> result;
  for (std::string w; in >> w;)
    result.push_back(w);
  return result;
}

// The whole text must be a number: "12.5" passes, "12.5x" and "+12.5" do not. from_chars also
// reads "inf" and "nan", hence the test for finite; a NaN would slip through the range comparisons
// in numberAt.
std::optional<double> number(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// A fraction such as "9600.5" stops at the point and is refused, and so is a value too large for
// an int.
std::optional<int> wholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Reads one setting's value, failing with its file and line.
class ValueReader {
public:
  // Setting and file are held by reference, so both must outlive the reader; the words are its own
  // copies.
  ValueReader(const station::Setting& setting, const std::filesystem::path& file)
      : setting_(setting), file_(file), words_(splitWords(setting.value)) {}

  [[noreturn]] void bad(std::string_view what) const {
    station::fail(file_.string() + ":" + std::to_string(setting_.line) + ": " + setting_.key + ": " +
                  std::string(what));
  }
  const std::vector<std::string>& words() const { return words_; }
  // Call this before numberAt or words()[i]: it is what guarantees that the word exists.
  void expectWords(std::size_t least, std::size_t most, std::string_view form) const {
    if (words_.size() < least || words_.size() > most)
      bad("expected " + std::string(form));
  }
  // Both ends of the range are allowed.
  double numberAt(std::size_t i, double low, double high, std::string_view what) const {
    const std::optional<double> v = number(words_.at(i));
    if (!v || *v < low || *v > high)
      bad(std::string(what) + " \"" + words_.at(i) + "\" is not a number from " + shortNumber(low) + " to " +
          shortNumber(high));
    return *v;
  }
  double single(double low, double high, std::string_view form) const {
    expectWords(1, 1, form);
    return numberAt(0, low, high, form);
  }

private:
  static std::string shortNumber(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
  }
  const station::Setting& setting_;
  const std::filesystem::path& file_;
  std::vector<std::string> words_;
};

// The model is only checked to be a positive number here, not looked up in Hamlib. A speed of 0 in
// the result means that the line gave none.
DeviceSetting deviceSetting(const ValueReader& r) {
  r.expectWords(2, 3, "MODEL DEVICE [SPEED]");
  const std::optional<int> model = wholeNumber(r.words()[0]);
  if (!model || *model <= 0)
    r.bad("the model \"" + r.words()[0] + "\" is not a Hamlib model number");
  DeviceSetting d{*model, r.words()[1], 0};
  if (r.words().size() == 3) {
    const std::optional<int> speed = wholeNumber(r.words()[2]);
    if (!speed || *speed <= 0)
      r.bad("the speed \"" + r.words()[2] + "\" is not a serial speed");
    d.speed = *speed;
  }
  return d;
}

Link link(const ValueReader& r) {
  r.expectWords(2, 2, "MHZ MODE");
  // MHz in the file, whole Hz in the result: 145.8 becomes 145800000, the rounding removing what
  // the multiplication may leave behind the point.
  const double hz = std::round(r.numberAt(0, 0.001, 1e6, "the frequency") * 1e6);
  if (rig_parse_mode(r.words()[1].c_str()) == RIG_MODE_NONE)
    r.bad("Hamlib knows no mode \"" + r.words()[1] + "\" (FM, USB, LSB, CW, AM, ...)");
  return Link{hz, r.words()[1]};
}

// Splits a key such as "downlink NAME" at the blank after the word. At least one character must
// follow it, so "downlink " does not match. `rest` points into the key and is left alone when
// there is no match.
bool startsWithWord(std::string_view key, std::string_view word, std::string_view& rest) {
  if (key.size() <= word.size() + 1 || key.substr(0, word.size()) != word || key[word.size()] != ' ')
    return false;
  rest = key.substr(word.size() + 1);
  return true;
}

} // namespace

TrackerSettings trackerSettings(const std::vector<station::Setting>& settings, std::string_view satellite,
                                const std::filesystem::path& settingsFile) {
  TrackerSettings t;
  bool haveSite = false, haveSatellite = false;
  std::optional<double> ownMinimum;
  const std::filesystem::path directory = settingsFile.parent_path();
  // The file is one language with the predictor's: a key is given once, except those that list things.
  std::map<std::string, int> seen;
  int satelliteLine = 0;
  for (const station::Setting& s : settings) {
    const ValueReader r(s, settingsFile);
    const std::string where = settingsFile.string() + ":" + std::to_string(s.line);
    if (s.key != "elements" && s.key != "satellite") {
      // emplace keeps the earlier entry when the key is there already, so the message can name its
      // line. Keys the tracker does not use are held to this as well, and "downlink A" and
      // "downlink B" are different keys.
      if (const auto [first, inserted] = seen.emplace(s.key, s.line); !inserted)
        station::fail(where + ": \"" + s.key + "\" is given again (first on line " + std::to_string(first->second) +
                      ")");
    }
    std::string_view name;
    if (s.key == "site") {
      r.expectWords(3, 3, "LAT LON HEIGHT");
      t.site = orbit::Site{r.numberAt(0, -90.0, 90.0, "the latitude"), r.numberAt(1, -180.0, 360.0, "the longitude"),
                           r.numberAt(2, -500.0, 9000.0, "the height")};
      haveSite = true;
    } else if (s.key == "elements") {
      if (s.value.empty())
        r.bad("expected FILE");
      // The whole value is the path, blanks included. It is taken from the settings file's
      // directory, not the working directory; an absolute path replaces that directory.
      t.elementFiles.push_back(directory / s.value);
    } else if (s.key == "satellite") {
      r.expectWords(2, 3, "CATNO NAME [MINIMUM-ELEVATION]");
      // Other satellites' lines have only their word count checked; their numbers are not looked
      // at.
      if (r.words()[1] != satellite)
        continue;
      if (satelliteLine != 0)
        station::fail(where + ": the name " + std::string(satellite) + " is taken already (at " +
                      settingsFile.string() + ":" + std::to_string(satelliteLine) + ")");
      satelliteLine = s.line;
      const std::optional<int> catalog = wholeNumber(r.words()[0]);
      if (!catalog || *catalog <= 0 || *catalog > 999999999)
        r.bad("the catalogue number \"" + r.words()[0] + "\" is not one");
      t.catalogNumber = *catalog;
      // Kept aside, because a `minimum elevation` line further down would otherwise overwrite it.
      if (r.words().size() == 3)
        ownMinimum = r.numberAt(2, -90.0, 90.0, "the minimum elevation");
      haveSatellite = true;
    } else if (s.key == "minimum elevation") {
      t.minimumElevationDeg = r.single(-90.0, 90.0, "DEG");
    } else if (s.key == "horizon") {
      t.horizonDeg = r.single(-10.0, 45.0, "DEG");
    } else if (s.key == "age limit") {
      t.ageLimitDays = r.single(0.0, 3650.0, "DAYS");
    } else if (s.key == "rotator") {
      t.rotator = deviceSetting(r);
    } else if (s.key == "rig") {
      t.rig = deviceSetting(r);
    } else if (s.key == "cycle") {
      t.cycleSeconds = r.single(0.1, 60.0, "SECONDS");
    } else if (s.key == "rotator threshold") {
      t.rotatorThresholdDeg = r.single(0.0, 90.0, "DEG");
    } else if (s.key == "pre-position") {
      t.prePositionSeconds = r.single(0.0, 3600.0, "SECONDS");
    } else if (s.key == "park") {
      if (s.value == "none") {
        t.park.reset();
      } else {
        r.expectWords(2, 2, "AZ EL or none");
        t.park = Pointing{r.numberAt(0, -360.0, 720.0, "the azimuth"), r.numberAt(1, -90.0, 180.0, "the elevation")};
      }
    } else if (s.key == "doppler threshold") {
      t.dopplerThresholdHz = r.single(0.0, 1e6, "HZ");
    } else if (s.key == "flip") {
      if (s.value != "yes" && s.value != "no")
        r.bad("expected yes or no");
      t.flip = s.value == "yes";
    } else if (s.key == "vfo") {
      if (s.value == "none")
        t.vfo = VfoChoice::none;
      else if (s.value == "main-sub")
        t.vfo = VfoChoice::mainSub;
      else if (s.value == "a-b")
        t.vfo = VfoChoice::aB;
      else
        r.bad("expected main-sub, a-b or none");
    } else if (startsWithWord(s.key, "downlink", name)) {
      // Another satellite's link is not parsed, so a wrong mode there does not stop this run.
      if (name == satellite)
        t.downlink = link(r);
    } else if (startsWithWord(s.key, "uplink", name)) {
      if (name == satellite)
        t.uplink = link(r);
    }
    // The predictor's other keys (days, hour offset, elements url) do not concern the tracker.
  }
  const std::string file = settingsFile.string();
  if (!haveSite)
    station::fail(file + ": no site line (site = LAT LON HEIGHT)");
  if (t.elementFiles.empty())
    station::fail(file + ": no elements line (elements = FILE)");
  if (!haveSatellite)
    station::fail(file + ": no satellite line names " + std::string(satellite) + " (satellite = CATNO NAME)");
  // The satellite's own minimum wins wherever its line stands: with 10 for the station and 5 on
  // the satellite line, the result is 5.
  if (ownMinimum)
    t.minimumElevationDeg = *ownMinimum;
  return t;
}

} // namespace tracker
