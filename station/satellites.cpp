#include "station/satellites.h"

#include "common/whole_file.h"
#include "orbit/element_file.h"

#include <algorithm>
#include <map>

namespace station {

const StationSatellite* StationSatellites::find(int32_t catalogNumber) const {
  const auto at = std::find_if(worked.begin(), worked.end(),
                               [&](const StationSatellite& s) { return s.elements.catalogNumber == catalogNumber; });
  return at == worked.end() ? nullptr : &*at;
}

std::string shortNameFromElements(std::string_view elementName) {
  const std::string_view before = elementName.substr(0, elementName.find('('));
  std::string name;
  for (char c : before) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')
      name += c;
    if (name.size() == 6)
      break;
  }
  return name;
}

StationSatellites readStationSatellites(const StationSettings& settings, orbit::Instant at,
                                        const ElementFileReading& reading) {
  StationSatellites result;
  std::vector<orbit::ElementSet> sets; // every set of every element file, in file order
  for (const ElementFileName& f : settings.elementFiles) {
    const std::filesystem::path path =
        reading.directory.empty() ? std::filesystem::path(f.path) : reading.directory / f.path;
    const std::string text = readWholeFile(path, reading.namesItsSetting ? f.where + ": element file " : "");
    orbit::ElementFile file = orbit::parseElementFile(text, path.string());
    for (std::string& w : file.warnings)
      result.notes.push_back({ElementFileNote::Kind::setSkipped, std::move(w)});
    if (file.sets.empty())
      result.notes.push_back({ElementFileNote::Kind::noSet, path.string()});
    for (orbit::ElementSet& set : file.sets)
      sets.push_back(std::move(set));
  }
  result.setCount = static_cast<int>(sets.size());

  // The newest set of each satellite, when several files (or one) hold more than one.
  std::map<int32_t, std::size_t> newest;
  std::vector<int32_t> order;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const auto [found, inserted] = newest.emplace(sets[i].catalogNumber, i);
    if (inserted)
      order.push_back(sets[i].catalogNumber);
    else if (sets[i].epoch() > sets[found->second].epoch())
      found->second = i;
  }
  // Every satellite of the element files gets a name: the station's own from its satellite line, else one made
  // from its set's name, else (no usable name, or another satellite's) its catalogue number's last six digits.
  std::map<int32_t, const SatelliteEntry*> lines;
  std::map<std::string, int> taken;
  for (const SatelliteEntry& entry : settings.satellites) {
    lines[entry.catalogNumber] = &entry;
    ++taken[entry.name];
  }
  for (const int32_t number : order) {
    StationSatellite s;
    s.elements = sets[newest[number]];
    s.minimumElevation = settings.minimumElevation;
    if (const auto line = lines.find(number); line != lines.end()) {
      s.name = line->second->name;
      s.minimumElevation = line->second->minimumElevation.value_or(settings.minimumElevation);
      s.where = line->second->where;
    } else {
      s.name = shortNameFromElements(s.elements.name);
      if (!isShortName(s.name) || taken.count(s.name) != 0) {
        s.name = std::to_string(number);
        if (s.name.size() > 6)
          s.name = s.name.substr(s.name.size() - 6);
      }
      ++taken[s.name];
    }
    s.ageDays = (at - s.elements.epoch()) / orbit::secondsPerDay;
    s.tooOld = s.ageDays > settings.ageLimit;
    result.every.push_back(std::move(s));
  }

  // Only the satellites of the satellite lines are worked when there are any, in their order.
  if (settings.satellites.empty()) {
    result.worked = result.every;
    return result;
  }
  for (const SatelliteEntry& entry : settings.satellites) {
    const auto found = std::find_if(result.every.begin(), result.every.end(), [&](const StationSatellite& s) {
      return s.elements.catalogNumber == entry.catalogNumber;
    });
    if (found == result.every.end())
      result.missing.push_back(entry);
    else
      result.worked.push_back(*found);
  }
  return result;
}

} // namespace station
