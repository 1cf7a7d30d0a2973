/*
 * Turns the command line, STATION.CFG and the element files into a pass listing and, on request,
 * an element bulletin. Predictor::run drives the steps in a fixed order, and they hand their
 * results on in members: settings and window first, then the satellites, the passes and at last
 * the output. The station's time zone has to be in force before a local time is read or printed,
 * which is why the settings step sets it. Input or output that makes a listing impossible ends the
 * run through a Failure; lesser trouble goes to the warnings stream and the run goes on.
 */
#include "sked/predictor.h"

#include "runtime/number_text.h"
#include "common/whole_file.h"
#include "devices/files.h"
#include "runtime/failure.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp, so curl runs with this process's environment, including the TZ that
// useStationTimeZone has set or removed.
extern char** environ;

namespace station {

namespace {

// A bare name, so the file is looked for in the current directory.
constexpr std::string_view settingsFile = "STATION.CFG";

// "YYYY-MM-DD hh:mm:ss" of the machine's local time.
orbit::Instant localInstant(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char extra = 0;
  const std::string s(text);
  // The closing %c catches text after the seconds: "2026-12-21 09:05:03" converts 6 fields, while
  // the same text with an "x" behind it converts 7 and is refused below.
  const int n =
      std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &extra);
  if (n != 6 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 ||
      year < 1970 || year > 2099)
    failWrongInput("--start: not a local time \"YYYY-MM-DD hh:mm:ss\" (\"" + s + "\")");
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value lets mktime decide from the zone's rules whether summer time is in force at
  // that date. With 0, a summer time would be read as standard time.
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  return orbit::Instant{static_cast<double>(t)};
}

std::string oneDecimal(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

std::string named(const std::string& name, int32_t catalogNumber) {
  return name + " (" + std::to_string(catalogNumber) + ")";
}

// Writes a file whole through a side file renamed over it, so a failure leaves the old one as it was.
void writeWhole(const std::string& path, const std::string& bytes) {
  // The close is inside the try as well, so a failure reported only when the file is closed still
  // gets the path in front of its message.
  try {
    Channels channels;
    channels.openTextFile(path, 1, FileMode::Output);
    channels.writeText(1, bytes, false);
    channels.closeAllFiles();
  } catch (const Failure& failure) {
    fail(path + ": cannot write: " + std::string(failure.message()));
  }
}

// Fails as writeWhole would when the directory of `path` cannot take a new file, so that a listing and a
// bulletin are both checked before either is written.
void checkWritable(const std::string& path) {
  // A plain file name such as "SCHEDULE.DMP" has an empty parent path, which stands for the
  // current directory. Creating an entry in a directory takes both write and search permission,
  // hence the two flags.
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (::access(parent.empty() ? "." : parent.c_str(), W_OK | X_OK) != 0)
    fail(path + ": cannot write: " + std::string(fileErrorMessage(errno)));
}

// When the time cannot be read, for whatever reason, `exists` becomes false and the returned time
// means nothing, so callers test `exists` first.
std::filesystem::file_time_type modified(const std::string& path, bool& exists) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(path, error);
  exists = !error;
  return time;
}

// Why the propagator stopped, in words.
std::string stopReason(orbit::PropagationStatus status) {
  // The switch has no default; ok and values outside the enumeration leave it and are reported by
  // number.
  switch (status) {
  case orbit::PropagationStatus::meanEccentricity:
    return "mean eccentricity out of range";
  case orbit::PropagationStatus::meanMotion:
    return "mean motion below zero";
  case orbit::PropagationStatus::perturbedEccentricity:
    return "perturbed eccentricity out of range";
  case orbit::PropagationStatus::semiLatusRectum:
    return "semi-latus rectum below zero";
  case orbit::PropagationStatus::decayed:
    return "decayed";
  case orbit::PropagationStatus::ok:
    break;
  }
  return "propagation error " + std::to_string(static_cast<int>(status));
}

} // namespace

std::string predictorUsage() {
  return "Usage: sked [OPTION]...\n"
         "Predicts the passes of the station's satellites over its site from current element sets and writes the\n"
         "pass listing SCHEDULE.DMP for drim. Reads STATION.CFG in the current directory (the station directory).\n"
         "\n" +
         optionHelp(programs::sked) +
         "  --start \"YYYY-MM-DD hh:mm:ss\"  start of the window, local time (default: now)\n"
         "  --output FILE              the listing (default SCHEDULE.DMP)\n"
         "  --bulletin FILE            also write every satellite's elements as a bulletin for teb\n"
         "  --fetch                    first fetch the \"elements url\" of STATION.CFG (when set) with curl into\n"
         "                             the first element file\n"
         "  --when-newer               predict only when an element file or STATION.CFG is newer than the listing\n"
         "  --print-setting KEY        print the value STATION.CFG gives KEY (nothing when it gives none) and end\n"
         "  --help, --version\n"
         "\n"
         "Wrong settings or options stop it with exit status 2, a listing it cannot make (no element set of its\n"
         "satellites, a file it cannot write) with exit status 1; a message says why, and nothing is written then.\n";
}

// Accepts "--name value" and "--name=value". Options that stand for settings keys are collected in
// command-line order in options.keys and applied later over the file by predictorSettings; the
// others fill fields of their own. When a single-valued option such as --output is repeated, the
// last one counts.
PredictorOptions parsePredictorOptions(const std::vector<std::string>& arguments) {
  PredictorOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string option = arguments[i];
    std::optional<std::string> value;
    // The cut is at the first "=", so "--output=a=b" gives the option "--output" and the value
    // "a=b". Words without the leading "--" are left whole and end as unknown options.
    if (const std::size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = option.substr(equals + 1);
      option.resize(equals);
    }
    // Taking the next argument advances the loop's index, so that word is not examined as an
    // option afterwards. It is taken as it stands, even with a "-" in front, so a value may start
    // with a negative number.
    auto takeValue = [&]() -> std::string {
      if (value)
        return *value;
      if (i + 1 >= arguments.size())
        failWrongInput(option + ": a value is missing");
      return arguments[++i];
    };
    // Refuses "--fetch=yes" rather than ignoring the value.
    auto flag = [&](bool& target) {
      if (value)
        failWrongInput(option + ": takes no value");
      target = true;
    };
    // The settings keys are looked up first. A key that exists but is not marked for sked falls
    // through the names below and is reported as unknown.
    if (const KeyRow* row = findOption(option); row != nullptr && (row->programs & programs::sked) != 0)
      options.keys.emplace_back(row, takeValue());
    else if (option == "--start")
      options.start = takeValue();
    else if (option == "--output")
      options.output = takeValue();
    else if (option == "--bulletin")
      options.bulletin = takeValue();
    else if (option == "--fetch")
      flag(options.fetch);
    else if (option == "--when-newer")
      flag(options.whenNewer);
    else if (option == "--print-setting")
      options.printSetting = takeValue();
    else if (option == "--help")
      flag(options.help);
    else if (option == "--version")
      flag(options.version);
    else
      failWrongInput(option + ": unknown option (sked --help lists them)");
  }
  // Checked after the loop because "--output=" supplies an empty value that takeValue accepts.
  if (options.output.empty())
    failWrongInput("--output: a file name is missing");
  if (options.bulletin && options.bulletin->empty())
    failWrongInput("--bulletin: a file name is missing");
  return options;
}

// Both streams are kept by reference and have to outlive the predictor.
Predictor::Predictor(PredictorOptions options, orbit::Instant now, std::ostream& report, std::ostream& warnings)
    : options_(std::move(options)), now_(now), report_(report), warnings_(warnings) {}

// Warnings go to a stream of their own, so the report stream carries just results, and writing one
// does not stop the run.
void Predictor::warn(const std::string& text) {
  warnings_ << "sked: " << text << "\n";
}

// The order matters: fetching needs the URL and target from the settings, and the freshness test
// comes after the fetch so that a newly fetched element file counts as newer than the listing.
// Printing a setting comes before readSettings, so it works without a site or element files being
// given.
void Predictor::run() {
  if (options_.printSetting) {
    printSetting();
    return;
  }
  readSettings();
  if (options_.fetch)
    fetchElements();
  if (options_.whenNewer && listingIsCurrent()) {
    report_ << "sked: " << options_.output << " is newer than its element files and settings: not predicted again\n";
    return;
  }
  readElementFiles();
  chooseSatellites();
  predictPasses();
  writeListing();
}

// Builds the settings in layers: defaults, then the file's text when there is one, then the
// command line. The two checks come last, so either source may supply the site and the element
// files.
StationSettings predictorSettings(const std::optional<std::string>& settingsText, const PredictorOptions& options) {
  StationSettings settings;
  if (settingsText)
    settings = parseStationSettings(*settingsText, settingsFile, programs::sked);
  // The command line overrides the file; its element files replace the file's.
  applyOptions(settings, options.keys);
  // predictPasses and writeListing dereference settings_.site without a test, and fetchElements
  // takes the first element file; both rely on these checks.
  if (!settings.site)
    failWrongInput(std::string(settingsFile) + ": no site (site = LAT LON HEIGHT), nor a --site option");
  if (settings.elementFiles.empty())
    failWrongInput(std::string(settingsFile) + ": no element file (elements = FILE), nor an --elements option");
  return settings;
}

// Puts the station's zone into the environment for the C library's time functions; an empty zone
// removes TZ, which leaves the machine's own. Returns the former TZ when it was set and named
// another zone, otherwise an empty text, so that readSettings can tell the user.
std::string useStationTimeZone(const std::string& zone) {
  const char* started = std::getenv("TZ");
  // Copied before TZ is changed, because setenv and unsetenv may invalidate the text getenv points
  // to. Afterwards `started` is just compared with null.
  const std::string before = started != nullptr ? started : "";
  if (zone.empty())
    ::unsetenv("TZ");
  else
    ::setenv("TZ", zone.c_str(), 1);
  ::tzset();
  // TZ=:Europe/Berlin and TZ=Europe/Berlin name the same zone.
  const std::string given = !before.empty() && before.front() == ':' ? before.substr(1) : before;
  return started != nullptr && given != zone ? before : std::string();
}

// Makes the listing count hours as zav does by taking the offset from zav's own configuration.
// Without that file the settings keep the offset they have; with it, an offset given in the
// settings must agree, and a default one is replaced.
void takeZavHourOffset(StationSettings& settings, const std::string& zavConfig) {
  std::error_code unreadable;
  if (!std::filesystem::exists(zavConfig, unreadable))
    return;
  double zavOffset = 0.0;
  try {
    Channels channels;
    channels.openTextFile(zavConfig, 1, FileMode::Input);
    // Three items are read and dropped, which leaves the fourth as the offset. By the
    // leading-number rule, an item that does not begin with a number reads as 0.
    for (int line = 1; line < 4; ++line)
      channels.readItem(1);
    zavOffset = numberValue(channels.readItem(1));
    channels.closeAllFiles();
  } catch (const Failure& failure) {
    failWrongInput(zavConfig + ": cannot read its hour offset (line 4): " + std::string(failure.message()));
  }
  const auto text = [](double hours) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", hours);
    return std::string(buffer);
  };
  // hourOffsetGiven separates an offset the user wrote from the default, so a default of another
  // value is no conflict.
  if (settings.hourOffsetGiven && settings.hourOffset != zavOffset)
    failWrongInput(std::string(settingsFile) + ": hour offset " + text(settings.hourOffset) + " differs from " +
                   zavConfig + "'s " + text(zavOffset) +
                   " (its line 4), which zav counts with: give the same in both files, or leave it out of " +
                   std::string(settingsFile));
  // A fraction shows as a difference from its floor: -5.5 has the floor -6 and is refused, while
  // -5 passes.
  if (zavOffset != std::floor(zavOffset) || zavOffset < -24.0 || zavOffset > 24.0)
    failWrongInput(zavConfig + ": hour offset " + text(zavOffset) +
                   " (line 4) is not a whole number of hours from -24 to 24, which the listing needs");
  settings.hourOffset = zavOffset;
}

// A --start text is read as local time, so the station's time zone must be set before this is
// called; `now` is an instant already and does not depend on it.
orbit::Instant windowStart(const PredictorOptions& options, orbit::Instant now) {
  return options.start ? localInstant(*options.start) : now;
}

void Predictor::readSettings() {
  std::error_code unreadable; // a file that cannot even be looked at counts as missing; reading it says why
  haveSettingsFile_ = std::filesystem::exists(std::string(settingsFile), unreadable);
  // Notes whether the command line supplies both things predictorSettings insists on. If it does,
  // a missing settings file is acceptable.
  bool siteOption = false, elementsOption = false;
  for (const auto& [row, value] : options_.keys) {
    siteOption = siteOption || row->key == "site";
    elementsOption = elementsOption || row->key == "elements";
  }
  std::optional<std::string> text;
  // When the file is missing and an option is lacking too, it is read all the same, so that the
  // failure names the file and the cause. With both options and no file, `text` stays empty and
  // the defaults apply.
  if (haveSettingsFile_ || !siteOption || !elementsOption)
    text = readSettingsText(std::string(settingsFile));
  settings_ = predictorSettings(text, options_);
  takeZavHourOffset(settings_, "ZAV.CFG");
  // A differing TZ is worth a note but no failure, since the station's zone is already in force by
  // now.
  if (const std::string other = useStationTimeZone(settings_.timeZone); !other.empty())
    warn("note: TZ=" + other + " of the environment is not the station's time zone (" +
         (settings_.timeZone.empty() ? std::string("the machine's") : settings_.timeZone) +
         "): the listing is made in the station's");
  // Must stay after useStationTimeZone: mktime turns the same --start text into another instant in
  // another zone.
  start_ = windowStart(options_, now_);
  // The window is a stretch of elapsed time, not of calendar days, so across a change of the
  // clocks it ends at a different local time of day than it started.
  end_ = start_ + settings_.days * orbit::secondsPerDay;
}

// Answers from the file alone; values given as options and built-in defaults are not shown. An
// unknown key fails even when there is no file, so a misspelt key is not mistaken for an unset
// one.
void Predictor::printSetting() {
  const std::string key = *options_.printSetting;
  if (findKey(key) == nullptr)
    failWrongInput("--print-setting: unknown key \"" + key + "\"");
  std::error_code unreadable;
  if (!std::filesystem::exists(std::string(settingsFile), unreadable))
    return; // no file gives it a value
  const std::string text = readSettingsText(std::string(settingsFile));
  parseStationSettings(text, settingsFile, programs::sked); // a wrong file fails as every run does
  // Goes through the raw settings in file order, so a key that occurs twice prints two lines.
  for (const Setting& s : parseSettingsText(text).settings) {
    if (s.key == key)
      report_ << s.value << "\n";
  }
}

// Downloads into a side file, checks what came, and only then renames it over the first element
// file. A failed download, a file without sets or one without the station's satellites gives a
// warning, and the run goes on with the old elements.
void Predictor::fetchElements() {
  if (settings_.elementsUrl.empty())
    return; // nothing to fetch: the element files are kept up to date otherwise
  const std::string target = settings_.elementFiles.front().path;
  // The side file lies in the target's directory, so the rename stays within one directory. The
  // process number keeps two runs at the same time from writing to the same side file.
  const std::string side = target + ".fetch." + std::to_string(::getpid());
  // curl is started directly (no shell), limited to the web's protocols and local files (file://); the URL
  // cannot become an option.
  std::vector<std::string> words = {
      "curl",    "--fail",           "--silent", "--show-error", "--location", "--max-time",         "120",
      "--proto", "=http,https,file", "--output", side,           "--url",      settings_.elementsUrl};
  // The pointers lead into the strings of `words`, so that vector must not change or go away
  // before curl is started. The closing null pointer marks the end of the arguments.
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  // posix_spawnp returns its error number instead of setting errno, which is why the warning below
  // passes spawnError to strerror. The "p" form looks curl up in PATH.
  const int spawnError = ::posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ);
  if (spawnError == 0) {
    // A signal may interrupt the wait before curl has ended; EINTR then means waiting again. The
    // empty body is intended.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  std::error_code ignored;
  // `status` is looked at only when curl was started. A curl ended by a signal has no exit status,
  // and the warning shows -1 for it.
  if (spawnError != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::filesystem::remove(side, ignored);
    warn("warning: fetching " + settings_.elementsUrl + " failed" +
         (spawnError != 0
              ? std::string(" (curl: ") + std::strerror(spawnError) + ")"
              : " (curl exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")") +
         ": " + target + " stays as it was");
    return;
  }
  // Parsed before the target is touched, because a successful download may still be something
  // other than elements, such as a web page.
  const orbit::ElementFile fetched =
      orbit::parseElementFile(readWholeFile(side, "--fetch: element file "), settings_.elementsUrl);
  if (fetched.sets.empty()) {
    std::filesystem::remove(side, ignored);
    warn("warning: " + settings_.elementsUrl + " holds no element set: " + target + " stays as it was");
    return;
  }
  // Sets of other satellites only (a wrong URL, a catalogue file's other group) would leave the station
  // without its satellites' elements.
  const bool holdsOne =
      settings_.satellites.empty() ||
      std::any_of(fetched.sets.begin(), fetched.sets.end(), [&](const orbit::ElementSet& set) {
        return std::any_of(settings_.satellites.begin(), settings_.satellites.end(),
                           [&](const SatelliteEntry& entry) { return entry.catalogNumber == set.catalogNumber; });
      });
  // With no satellites named in the settings a single set of whatever satellite is enough;
  // otherwise at least one catalogue number has to match.
  if (!holdsOne) {
    std::filesystem::remove(side, ignored);
    warn("warning: " + settings_.elementsUrl + " holds " + std::to_string(fetched.sets.size()) +
         " element sets but none of the satellites of " + std::string(settingsFile) + ": " + target +
         " stays as it was");
    return;
  }
  // From here on the error code is no longer ignored: the rename sets it, and on failure the side
  // file is removed and the old target remains.
  std::filesystem::rename(side, target, ignored);
  if (ignored) {
    std::filesystem::remove(side, ignored);
    warn("warning: cannot replace " + target + ": it stays as it was");
    return;
  }
  report_ << "sked: fetched " << fetched.sets.size() << " element sets into " << target << "\n";
}

// Tells whether the listing is at least as new as its settings file and element files. A missing
// listing is not current, and neither is one with an input whose time cannot be read, so the run
// then goes on and the reading step deals with that file.
bool Predictor::listingIsCurrent() const {
  bool exists = false;
  const auto listing = modified(options_.output, exists);
  if (!exists)
    return false;
  std::vector<std::string> inputs;
  // Runs may do without a settings file; listing it here regardless would make such a listing look
  // outdated on each run.
  if (haveSettingsFile_)
    inputs.emplace_back(settingsFile);
  for (const ElementFileName& f : settings_.elementFiles)
    inputs.push_back(f.path);
  for (const std::string& input : inputs) {
    const auto time = modified(input, exists);
    // Equal times count as current; an input has to be strictly newer to cause a new prediction.
    if (!exists || time > listing)
      return false;
  }
  return true;
}

// Fills satellites_, from which the later steps take their work. The start of the window goes
// along because the ages of the elements are stated for that moment.
void Predictor::readElementFiles() {
  satellites_ = readStationSatellites(settings_, start_);
  for (const ElementFileNote& note : satellites_.notes) {
    if (note.kind == ElementFileNote::Kind::setSkipped)
      warn("warning: " + note.text + ": set skipped");
    else if (note.kind == ElementFileNote::Kind::moreSetsSkipped)
      warn("warning: " + note.text + ": " + std::to_string(note.count) + " more skipped, not named one by one");
    else
      warn("warning: " + note.text + ": no element set in it");
  }
  // Tested after the notes are written, so the warnings that explain the lack of sets come before
  // the failure.
  if (satellites_.setCount == 0)
    fail("no element set in any element file");
}

// Satellites without elements are warned about and left out, and the run stops only when none
// remains. writeListing relies on that stop, since it looks for the oldest set without testing for
// an empty list.
void Predictor::chooseSatellites() {
  for (const SatelliteEntry& entry : satellites_.missing)
    warn("warning: " + entry.where + ": satellite " + named(entry.name, entry.catalogNumber) +
         " is in no element file: not predicted");
  if (satellites_.worked.empty())
    fail("none of the satellites of " + std::string(settingsFile) + " is in the element files");
  for (const StationSatellite& s : satellites_.worked) {
    // Old elements are still used for prediction. The satellite is named in a warning and, through
    // tooOld_, in the listing's header.
    if (s.tooOld) {
      tooOld_.push_back(s.name + " " + oneDecimal(s.ageDays) + " days");
      warn("warning: the elements of " + named(s.name, s.elements.catalogNumber) + " are " + oneDecimal(s.ageDays) +
           " days old at the start of the window (age limit " + oneDecimal(settings_.ageLimit) + " days)");
    }
  }
}

// Searches the window satellite by satellite, appends the passes to passes_ and sorts them at the
// end. Satellites that stay up or stay down have no rise and set to list, so they are named in a
// warning and in cannotPass_ instead.
void Predictor::predictPasses() {
  const orbit::Observer site(*settings_.site);
  const TimeBase base(settings_.hourOffset);
  for (const StationSatellite& s : satellites_.worked) {
    const orbit::Propagator propagator(s.elements);
    // The station's horizon is shared, while the minimum elevation comes from the satellite, so
    // two satellites may be held to different limits.
    const orbit::PassSearchResult found =
        orbit::findPasses(propagator, site, start_, end_, {settings_.horizon, s.minimumElevation});
    const std::string who = named(s.name, s.elements.catalogNumber);
    // About one revolution a day: a geostationary satellite, which keeps its place in the sky.
    const bool geostationary = std::abs(s.elements.meanMotion - 1.0027) < 0.01;
    if (found.alwaysUp) {
      warn(who + " stays above the horizon for the whole window: no pass listed");
      cannotPass_.push_back(s.name + (geostationary ? " is geostationary and stays Up" : " stays Up all the window"));
    } else if (found.neverUp) {
      warn(who + " never rises above the horizon in the window: no pass listed");
      cannotPass_.push_back(s.name + (geostationary ? " is geostationary and never comes Up here"
                                                    : " never comes Up above the horizon here"));
    }
    // Set for whatever reason the propagator stopped, not for decay alone; stopStatus tells the
    // two messages apart. A stop at or before the start of the window leaves nothing to list, a
    // later one keeps the passes found before it.
    if (found.decayed) {
      const std::string listed = found.stoppedAt <= start_ ? ": no pass listed" : ": passes listed up to then";
      if (found.stopStatus == orbit::PropagationStatus::decayed)
        warn("warning: " + who + " decays at " + base.text(found.stoppedAt) + listed);
      else
        warn("warning: " + who + ": its elements give no orbit from " + base.text(found.stoppedAt) + " on (" +
             stopReason(found.stopStatus) + ")" + listed);
    }
    for (const orbit::Pass& pass : found.passes)
      passes_.push_back(ListedPass{s.name, s.elements.catalogNumber, pass});
  }
  // formatListing writes the passes in the order given, so they have to be in AOS order here. The
  // stable sort keeps passes with the same AOS in the order of the satellites.
  std::stable_sort(passes_.begin(), passes_.end(),
                   [](const ListedPass& a, const ListedPass& b) { return a.pass.aos < b.pass.aos; });
}

// Composes the listing and the bulletin in memory, checks both directories and only then writes,
// so trouble found up to that point leaves the old files alone.
void Predictor::writeListing() {
  const TimeBase base(settings_.hourOffset);
  ListingFacts facts;
  facts.site = *settings_.site;
  facts.start = start_;
  facts.end = end_;
  facts.days = settings_.days;
  facts.minimumElevation = settings_.minimumElevation;
  facts.horizon = settings_.horizon;
  for (const ElementFileName& f : settings_.elementFiles)
    facts.elementFiles.push_back(f.path);
  facts.setCount = satellites_.setCount;
  facts.satelliteCount = static_cast<int>(satellites_.worked.size());
  // Compares epochs, not ages; the list is not empty after chooseSatellites, so `oldest` can be
  // dereferenced.
  const auto oldest =
      std::min_element(satellites_.worked.begin(), satellites_.worked.end(),
                       [](const auto& a, const auto& b) { return a.elements.epoch() < b.elements.epoch(); });
  facts.oldestEpoch = oldest->elements.epoch();
  facts.oldestName = named(oldest->name, oldest->elements.catalogNumber);
  facts.ageLimit = settings_.ageLimit;
  facts.tooOld = tooOld_;
  facts.cannotPass = cannotPass_;
  // A satellite adds at most one text to cannotPass_, so the comparison is true when at least one
  // worked satellite is not named there: 1 text for 3 satellites gives true.
  facts.othersWithoutPass = cannotPass_.size() < satellites_.worked.size();
  // This is the TZ that useStationTimeZone left behind, so the header names the zone the times are
  // really in; when unset, the field stays empty.
  if (const char* tz = std::getenv("TZ"))
    facts.timeZone = tz;
  const std::string listing = formatListing(facts, passes_, base);

  std::string bulletin;
  if (options_.bulletin) {
    std::vector<BulletinEntry> entries;
    // Takes satellites_.every, not the worked ones that the passes are predicted for.
    for (const StationSatellite& s : satellites_.every) {
      // formatBulletin leaves such a set out without a word, so the test is made here too in order
      // to warn.
      if (!fitsBulletin(s.elements)) {
        warn("warning: the elements of " + named(s.name, s.elements.catalogNumber) +
             " do not fit the bulletin's columns (a catalogue number of more than six digits?): left out of it");
        continue;
      }
      // The set is still written. The test looks at the printed digits: an eccentricity of
      // 0.00000004 is printed as 0.0000000 and counts as zero.
      if (const std::string zero = bulletinZeroValue(s.elements); !zero.empty())
        warn("warning: the bulletin's set of " + named(s.name, s.elements.catalogNumber) + " has a zero " + zero +
             ", and teb passes such a set over");
      entries.push_back({s.name, s.elements});
    }
    bulletin = formatBulletin(entries, "Keplerian elements written by sked " STATION_VERSION " (one value per line)");
    checkWritable(*options_.bulletin);
  }
  // Comes after the bulletin's check and before the first write, so an unwritable listing
  // directory does not leave a new bulletin beside an old listing.
  checkWritable(options_.output);
  // The bulletin goes first; if writing it fails, the old listing is still in place.
  if (options_.bulletin)
    writeWhole(*options_.bulletin, bulletin);
  writeWhole(options_.output, listing);
  // Only the satellites that have passes are counted: those without are named in the warnings above.
  std::set<int32_t> withPasses;
  // The set holds a catalogue number once however many passes it has: 5 passes of 2 satellites are
  // reported as "5 passes of 2 satellites".
  for (const ListedPass& p : passes_)
    withPasses.insert(p.catalogNumber);
  const auto counted = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  report_ << "sked: " << counted(passes_.size(), "pass", "passes");
  // Without passes the satellite count is left out, and the line reads "0 passes from ... to ...".
  if (!passes_.empty())
    report_ << " of " << counted(withPasses.size(), "satellite", "satellites");
  report_ << " from " << base.text(start_) << " to " << base.text(end_) << " written to " << options_.output << "\n";
}

} // namespace station
