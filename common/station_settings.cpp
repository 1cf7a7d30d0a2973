/*
 * Loads a settings file whole, splits it into keys and values with their line numbers, then checks
 * each key against the known ones. Parsing reports a bad line by number in its result, and the
 * reader turns that number or an unknown key into a failure naming the file and line. Parsing ends
 * before keys are checked, so a malformed line is reported even when an unknown key stands above
 * it.
 */
#include "common/station_settings.h"

#include "common/failure.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace station {

namespace {

std::string_view trimmedBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::string collapsedBlanks(std::string_view s) {
  std::string out;
  for (char c : trimmedBlanks(s)) {
    const bool blank = c == ' ' || c == '\t';
    // Drops a blank that follows another, so a tab and two spaces become one space.
    if (blank && (out.empty() || out.back() == ' '))
      continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// The line without its comment: "#" at the start or after a blank.
std::string_view withoutComment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A "#" inside a word is kept: "a#1" stays whole, "a #1" becomes "a ".
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
      return line.substr(0, i);
  }
  return line;
}

constexpr std::array<std::string_view, 19> plainKeys = {
    // The predictor.
    "site", "elements", "days", "minimum elevation", "horizon", "hour offset", "age limit", "satellite", "elements url",
    // The tracker.
    "rotator", "rig", "cycle", "rotator threshold", "rotator speed", "pre-position", "park", "doppler threshold",
    "flip", "vfo"};
constexpr std::array<std::string_view, 2> satelliteKeys = {"downlink", "uplink"};

} // namespace

SettingsText parseSettingsText(std::string_view text) {
  SettingsText result;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view rawLine = text.substr(0, end);
    // A last line without a line feed takes the rest of the text, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    const std::string_view line = trimmedBlanks(withoutComment(rawLine));
    if (line.empty())
      continue;
    const std::size_t equals = line.find('=');
    std::string key = equals == std::string_view::npos ? std::string() : collapsedBlanks(line.substr(0, equals));
    if (key.empty()) {
      result.badLine = lineNumber;
      return result;
    }
    // Splitting at the first "=" leaves later ones in the value: "a = b=c" gives "b=c".
    result.settings.push_back(Setting{std::move(key), std::string(trimmedBlanks(line.substr(equals + 1))), lineNumber});
  }
  return result;
}

bool isKnownStationKey(std::string_view key) {
  for (std::string_view k : plainKeys) {
    if (key == k)
      return true;
  }
  for (std::string_view k : satelliteKeys) {
    // At least one character must follow the blank: "downlink X" passes, a bare "downlink" does
    // not.
    if (key.size() > k.size() + 1 && key.substr(0, k.size()) == k && key[k.size()] == ' ')
      return true;
  }
  return false;
}

std::string readWholeFile(const std::filesystem::path& path, std::string_view context) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    fail(std::string(context) + path.string() + ": cannot read: " + std::strerror(errno));
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

std::vector<Setting> readStationSettings(const std::filesystem::path& path) {
  SettingsText parsed = parseSettingsText(readWholeFile(path));
  if (parsed.badLine != 0)
    fail(path.string() + ":" + std::to_string(parsed.badLine) + ": not a setting (key = value)");
  for (const Setting& s : parsed.settings) {
    if (!isKnownStationKey(s.key))
      fail(path.string() + ":" + std::to_string(s.line) + ": unknown key \"" + s.key + "\"");
  }
  // A member is not moved out implicitly on return, so the move avoids a copy.
  return std::move(parsed.settings);
}

} // namespace station
