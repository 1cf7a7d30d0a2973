#pragma once
// STATION.CFG, the settings file of the predictor and the tracker: one `key = value` per line, "#" starts a
// comment (at the start of a line or after a blank), LF or CR LF line ends, blank lines ignored. Keys are
// compared with their runs of blanks made one blank ("minimum  elevation" is "minimum elevation").

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace station {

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

// Every key a station's settings file may hold, for both programs, so that either one can say a key is unknown.
// Keys that carry a satellite's station name after a word ("downlink NAME") are listed as that word.
bool isKnownStationKey(std::string_view key);

// The bytes of a file read whole; throws the failure "<context><path>: cannot read: <reason>" when it cannot be.
std::string readWholeFile(const std::filesystem::path& path, std::string_view context = {});

// Reads the file whole; throws the failure with "<path>: cannot read: <reason>" when it cannot be read, and
// "<path>:<line>: not a setting" / "<path>:<line>: unknown key \"<key>\"" for a line that is not one it knows.
std::vector<Setting> readStationSettings(const std::filesystem::path& path);

} // namespace station
