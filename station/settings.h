#pragma once
// STATION.CFG, the station's settings file, read once through one table of keys.
//
// The file: one `key = value` per line, "#" starts a comment (at the start of a line or after a blank), LF or
// CR LF line ends, blank lines ignored. Keys are compared with their runs of blanks made one blank ("minimum
// elevation" is "minimum elevation"). A key of one satellite carries the satellite's station name after its
// word ("downlink AO-91").
//
// Every key is one row of the table in settings.cpp: its name, its command-line option (where it has one) and
// the form of the option's value, the parser that reads the value into StationSettings with its range, whether
// it may be given more than once, the programs that use it, and its one-line help. The unknown-key and
// duplicate-key failures, the options and their --help lines all come from the table.
//
// To add a key:
//   1. add the member it sets (with its default) to StationSettings below;
//   2. add one row to `keyTable` in settings.cpp, e.g.
//        {"rotator speed", "", "", once, programs::track,
//         [](const SettingValue& v, StationSettings& s) { s.rotatorSpeed = v.number(0.1, 100.0, "DEG/S"); },
//         "the rotator's speed in degrees a second"},
//      Rows with an option are listed in sked's --help in the table's order, so put them where the line belongs.
// A program reads the file with readStationSettings(path, programs): the keys of those programs are parsed
// and checked (range, given twice); any other key of the table is only known, and a key the table does not
// hold is refused.

#include "orbit/frames.h"
#include "orbit/horizon_mask.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace station {

// The programs that read STATION.CFG, as bits of a set.
using Programs = unsigned;
namespace programs {
inline constexpr Programs sked = 1u;   // the predictor
inline constexpr Programs track = 2u;  // the tracker
inline constexpr Programs status = 4u; // the station's page
} // namespace programs

// One line of a settings text.
struct Setting {
  std::string key;   // blanks collapsed, e.g. "minimum elevation", "downlink AO-91"
  std::string value; // trimmed; may be empty
  int line = 0;      // 1-based line of the file
};

// What a settings text holds, in file order, or the first line that is not a setting.
struct SettingsText {
  std::vector<Setting> settings;
  int badLine = 0; // the first line without "=" or with an empty key; 0 when every line is good
};
SettingsText parseSettingsText(std::string_view text);

// One satellite the station works: its catalogue number and the station's short name for it (the name of its
// batch file), optionally with its own minimum elevation.
struct SatelliteEntry {
  int32_t catalogNumber = 0;
  std::string name;
  std::optional<double> minimumElevation;
  std::string where; // "STATION.CFG:12", for messages
};

// An element file and where it was named ("STATION.CFG:4", "--elements").
struct ElementFileName {
  std::string path;
  std::string where;
};

// One of Hamlib's configuration parameters of a model (`civaddr=0x5c`, `serial_handshake=Hardware`, ...).
struct DeviceOption {
  std::string name;
  std::string value;
};

// `rotator options = NAME=VALUE ...` or `rig options = NAME=VALUE ...`.
struct DeviceOptions {
  std::vector<DeviceOption> options;
  std::string where; // "STATION.CFG:12", for messages
};

// A Hamlib device: `rotator = MODEL DEVICE [SPEED]` or `rig = MODEL DEVICE [SPEED]`, with the options of its
// own line once the tracker has joined them to it.
struct DeviceSetting {
  int model = 0;
  std::string device; // a serial device, or HOST:PORT for the network model 2
  int speed = 0;      // serial speed; 0: the model's default
  std::string where;  // of the device's line
  DeviceOptions options;
};

// Which VFOs carry the downlink and the uplink.
enum class VfoChoice {
  none,    // the downlink on the current VFO, the uplink as the rig's split transmit frequency
  mainSub, // the downlink on Main, the uplink on Sub
  aB,      // the downlink on VFO A, the uplink on VFO B, split on
};

// A satellite's downlink or uplink.
struct Link {
  double hz = 0.0;
  std::string mode; // a Hamlib mode name: FM, USB, LSB, CW, ...
};

// Where the rotator rests between passes.
struct ParkPosition {
  double azimuth = 0.0;
  double elevation = 0.0;
};

// Every key's value, with its default.
struct StationSettings {
  // The station: sked and track.
  std::optional<orbit::Site> site;
  std::vector<ElementFileName> elementFiles;
  double minimumElevation = 0.0; // degrees; a satellite line may give its own
  orbit::HorizonMask horizon;    // one elevation all round, or a mask of AZ:EL points
  double ageLimit = 7.0;         // days
  std::vector<SatelliteEntry> satellites;
  // The predictor.
  double days = 7.0;
  double hourOffset = 0.0; // hours taken from the local time, as zav takes them
  bool hourOffsetGiven = false;
  std::string timeZone; // the station's time zone (a zone of the time zone database); empty: the machine's
  std::string elementsUrl;
  // The tracker.
  std::optional<DeviceSetting> rotator;
  std::optional<DeviceSetting> rig;
  std::optional<DeviceOptions> rotatorOptions;
  std::optional<DeviceOptions> rigOptions;
  double cycleSeconds = 1.0;
  double rotatorThresholdDeg = 2.0;
  double rotatorSpeedDegS = 6.0; // how fast the rotator turns, for the pre-position
  double prePositionSeconds = 60.0;
  std::optional<ParkPosition> park;
  double dopplerThresholdHz = 10.0;
  bool flip = false;
  VfoChoice vfo = VfoChoice::none;
  std::map<std::string, Link, std::less<>> downlinks; // by the satellite's station name
  std::map<std::string, Link, std::less<>> uplinks;
  // The station's pages.
  std::string statusPort; // [ADDRESS:]PORT for status --serve; empty: not served
  std::string notify;     // the command status runs for each new event; empty: none
};

// What a row's parser is handed: one value, where it came from, and the ways to read it that fail with that
// place in the message.
class SettingValue {
public:
  SettingValue(std::string_view key, std::string_view text, std::string_view where);

  std::string_view key() const { return key_; }   // as given: "days", "downlink AO-91"
  std::string_view text() const { return text_; } // the value, trimmed
  std::string_view where() const { return where_; }
  // The satellite name after the word of a key of one satellite ("AO-91" of "downlink AO-91").
  std::string_view satelliteName() const;
  const std::vector<std::string_view>& words() const { return words_; }

  // "<where>: <what> ("<value>")"; the form of the predictor's keys.
  [[noreturn]] void bad(std::string_view what, std::string_view value) const;
  // A number within [low, high], else bad(what, text).
  double ranged(std::string_view text, double low, double high, std::string_view what) const;

  // "<where>: <key>: <what>"; the form of the tracker's keys.
  [[noreturn]] void wrong(std::string_view what) const;
  // Between least and most words, else wrong("expected <form>").
  void expectWords(std::size_t least, std::size_t most, std::string_view form) const;
  // Word i as a number within [low, high], else wrong("<what> "<word>" is not a number from <low> to <high>").
  double numberAt(std::size_t i, double low, double high, std::string_view what) const;
  // The value as one such number.
  double number(double low, double high, std::string_view form) const;

private:
  std::string_view key_, text_, where_;
  std::vector<std::string_view> words_;
};

using KeyParser = void (*)(const SettingValue& value, StationSettings& into);

// Whether a key may be given more than once (each line adds to a list).
enum Repeat : bool { once = false, repeats = true };

// One key of STATION.CFG.
struct KeyRow {
  std::string_view key;    // "minimum elevation"; a key of one satellite is its word followed by " *": "downlink *"
  std::string_view option; // "--minimum-elevation"; empty when the key has none
  std::string_view form;   // the option value's form in --help: "DEG"
  Repeat repeat;           // a repeatable key given on the command line replaces the file's values
  Programs programs;       // the programs that use it
  KeyParser parse;         // reads and checks the value
  std::string_view help;   // one line
};

// Every key, in the order of sked's --help.
std::span<const KeyRow> stationKeys();
// The row of a key as the file gives it ("downlink AO-91" is the row "downlink *"); null for an unknown key.
const KeyRow* findKey(std::string_view key);
// The row of a command-line option ("--days"); null when no key has it.
const KeyRow* findOption(std::string_view option);

// The settings of a settings text, named `fileName` in the failures: "<fileName>:<line>: not a setting (key =
// value)" or "<fileName>:<line>: unknown key "<key>"" for the first such line before any value is read; then
// every key of the programs `checked` parsed and checked in file order, keys of other programs passed over. A
// key of `checked` other than a repeatable one given twice fails with "<fileName>:<line>: "<key>" is given again
// (first on line <n>)". Every failure of the settings is one of wrong input (failWrongInput).
StationSettings parseStationSettings(std::string_view text, std::string_view fileName, Programs checked);

// The settings file's bytes; a file that cannot be read fails as wrong input: "<path>: cannot read: <reason>".
std::string readSettingsText(const std::filesystem::path& path);
// The file read and parsed.
StationSettings readStationSettings(const std::filesystem::path& path, Programs checked);

// Options of the command line, (row, value) in command-line order, applied over the file's settings: each
// failure names its option. The --elements options replace the file's element files.
void applyOptions(StationSettings& settings, const std::vector<std::pair<const KeyRow*, std::string>>& options);

// The --help lines of the options of the keys that the programs use: "  --days N      length of ...\n".
std::string optionHelp(Programs program);

// A short name the station may use: 1 to 6 capitals, digits and "-", but not "ITPASS" (the listing's header mark).
bool isShortName(std::string_view name);

} // namespace station
