/*
 * Turns the key and value lines of the station file into the settings for one satellite.
 * trackerSettings() first lets the shared reader take the common keys, then goes over the same
 * lines again for the tracker's own keys, wrapping each line in a ValueReader that splits the
 * value into words and checks them. A value that is refused ends the reading with an exception
 * that names file, line and key. Keys that do not appear leave the defaults of TrackerSettings in
 * force.
 */
#include "track/settings.h"

#include "common/failure.h"
#include "sked/settings.h"

#include <hamlib/rig.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>

namespace tracker {

namespace {

std::vector<std::string> splitWords(std::string_view value) {
  std::istringstream in{std::string(value)};
  std::vector<std::string> result;
  for (std::string w; in >> w;)
    result.push_back(w);
  return result;
}

// The whole text must be a number: "12x", "+5" and an empty text all give nullopt. from_chars
// ignores the locale, so the decimal sign is a point everywhere. It also accepts "inf" and "nan",
// hence the isfinite test.
std::optional<double> number(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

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
  // Setting and file are held by reference, so a reader must not outlive either of them. Only the
  // words are its own copy.
  ValueReader(const station::Setting& setting, const std::filesystem::path& file)
      : setting_(setting), file_(file), words_(splitWords(setting.value)) {}

  [[noreturn]] void bad(std::string_view what) const {
    station::fail(file_.string() + ":" + std::to_string(setting_.line) + ": " + setting_.key + ": " +
                  std::string(what));
  }
  const std::vector<std::string>& words() const { return words_; }
  void expectWords(std::size_t least, std::size_t most, std::string_view form) const {
    if (words_.size() < least || words_.size() > most)
      bad("expected " + std::string(form));
  }
  // Both bounds are allowed values. Call expectWords() first: an index past the last word would
  // throw from at() instead of giving the message with file and line.
  double numberAt(std::size_t i, double low, double high, std::string_view what) const {
    const std::optional<double> v = number(words_.at(i));
    if (!v || *v < low || *v > high)
      bad(std::string(what) + " \"" + words_.at(i) + "\" is not a number from " + shortNumber(low) + " to " +
          shortNumber(high));
    return *v;
  }
  // The form also names the value in the range message: "cycle = 90" ends in: SECONDS "90" is not
  // a number from 0.1 to 60.
  double single(double low, double high, std::string_view form) const {
    expectWords(1, 1, form);
    return numberAt(0, low, high, form);
  }

private:
  // Stream output keeps the bounds short, 0.1 and 60, where std::to_string would give 0.100000 and
  // 60.000000.
  static std::string shortNumber(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
  }
  const station::Setting& setting_;
  const std::filesystem::path& file_;
  std::vector<std::string> words_;
};

DeviceSetting deviceSetting(const ValueReader& r) {
  r.expectWords(2, 3, "MODEL DEVICE [SPEED]");
  const std::optional<int> model = wholeNumber(r.words()[0]);
  if (!model || *model <= 0)
    r.bad("the model \"" + r.words()[0] + "\" is not a Hamlib model number");
  // Speed 0 stands for "not given", which is why a written speed of 0 is refused below instead of
  // being stored.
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
  // The file gives MHz and the tracker works in whole hertz: 145.8 becomes 145800000. Rounding
  // removes the small error that the multiplication can leave.
  const double hz = std::round(r.numberAt(0, 0.001, 1e6, "the frequency") * 1e6);
  // Hamlib is asked only whether it knows the mode; the name is stored as text.
  if (rig_parse_mode(r.words()[1].c_str()) == RIG_MODE_NONE)
    r.bad("Hamlib knows no mode \"" + r.words()[1] + "\" (FM, USB, LSB, CW, AM, ...)");
  return Link{hz, r.words()[1]};
}

// Splits a key such as "downlink ISS" into the word and the rest, "ISS". The length test comes
// first, so that key[word.size()] exists and the rest is not empty; "downlink" alone gives false
// and leaves rest untouched. The rest is a view into key and lives no longer than it.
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
  const std::string file = settingsFile.string();
  // The keys the tracker shares with the predictor are read as the predictor reads them, so the file stays one
  // language: the same ranges, the same catalogue numbers and short names, the same messages.
  station::PredictorSettings shared;
  station::applyStationSettings(settings, file, shared);
  if (!shared.site)
    station::fail(file + ": no site line (site = LAT LON HEIGHT)");
  t.site = *shared.site;
  if (shared.elementFiles.empty())
    station::fail(file + ": no elements line (elements = FILE)");
  const std::filesystem::path directory = settingsFile.parent_path();
  // An absolute path in the file replaces the directory when joined with it; a relative one is
  // taken from where the settings file lies.
  for (const station::ElementFileName& f : shared.elementFiles)
    t.elementFiles.push_back(directory / f.path);
  const auto entry = std::find_if(shared.satellites.begin(), shared.satellites.end(),
                                  [&](const station::SatelliteEntry& e) { return e.name == satellite; });
  if (entry == shared.satellites.end())
    station::fail(file + ": no satellite line names " + std::string(satellite) + " (satellite = CATNO NAME)");
  t.catalogNumber = entry->catalogNumber;
  t.minimumElevationDeg = entry->minimumElevation.value_or(shared.minimumElevation);
  t.horizon = shared.horizon;
  t.ageLimitDays = shared.ageLimit;

  // The tracker's own keys, each given once.
  std::map<std::string, int> seen;
  for (const station::Setting& s : settings) {
    const ValueReader r(s, settingsFile);
    // Element files and satellites may be listed several times. Other keys are compared whole, so
    // "downlink A" and "downlink B" can stand together, while a second "downlink A" is refused
    // with the line of the first.
    if (s.key != "elements" && s.key != "satellite") {
      if (const auto [first, inserted] = seen.emplace(s.key, s.line); !inserted)
        station::fail(file + ":" + std::to_string(s.line) + ": \"" + s.key + "\" is given again (first on line " +
                      std::to_string(first->second) + ")");
    }
    std::string_view name;
    if (s.key == "rotator") {
      t.rotator = deviceSetting(r);
    } else if (s.key == "rig") {
      t.rig = deviceSetting(r);
    } else if (s.key == "cycle") {
      t.cycleSeconds = r.single(0.1, 60.0, "SECONDS");
    } else if (s.key == "rotator threshold") {
      t.rotatorThresholdDeg = r.single(0.0, 90.0, "DEG");
    } else if (s.key == "rotator speed") {
      t.rotatorSpeedDegS = r.single(0.1, 360.0, "DEG/S");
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
      // Links of other satellites are passed over unread, so a mistake in one of them does not
      // stop this satellite from being followed.
      if (name == satellite)
        t.downlink = link(r);
    } else if (startsWithWord(s.key, "uplink", name)) {
      if (name == satellite)
        t.uplink = link(r);
    }
    // The shared keys were read above; days, hour offset and elements url are the predictor's alone.
  }
  return t;
}

} // namespace tracker
