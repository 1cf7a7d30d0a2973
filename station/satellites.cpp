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

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isCapital(char c) {
  return c >= 'A' && c <= 'Z';
}

// Capitals, digits and "-" of the text, letters made capitals; blanks and the rest left out.
std::string nameCharacters(std::string_view text) {
  std::string name;
  for (char c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    if (isCapital(c) || isDigit(c) || c == '-')
      name += c;
  }
  return name;
}

// Letters, "-", then a digit and what follows: SO-50, FOX-1B, AO-7.
bool isDesignation(std::string_view name) {
  const auto hyphen = name.find('-');
  if (hyphen == std::string_view::npos || hyphen == 0 || hyphen + 1 >= name.size() || !isDigit(name[hyphen + 1]))
    return false;
  return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(hyphen), isCapital) &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(hyphen) + 1, name.end(),
                     [](char c) { return isCapital(c) || isDigit(c); });
}

// The runs of letters and digits of a text, letters made capitals.
std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words(1);
  for (const char c : text) {
    const char capital = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (isCapital(capital) || isDigit(capital))
      words.back() += capital;
    else if (!words.back().empty())
      words.emplace_back();
  }
  if (words.back().empty())
    words.pop_back();
  return words;
}

// "2015-049G": four digits of the year, "-", three of the launch, one to three letters of the piece.
std::string internationalDesignator(std::string_view name) {
  if (name.size() >= 9 && name.size() <= 11 && name[4] == '-' && std::all_of(name.begin(), name.begin() + 4, isDigit) &&
      std::all_of(name.begin() + 5, name.begin() + 8, isDigit) && std::all_of(name.begin() + 8, name.end(), isCapital))
    return std::string(name.substr(2, 2)) + std::string(name.substr(5));
  return {};
}

// The name of a satellite known by its catalogue number alone: its last six digits; when another satellite
// already has that name (a set named by digits), the last five after the first letter that makes it free.
std::string numberName(int32_t number, const std::map<std::string, int>& taken) {
  const std::string digits = std::to_string(number);
  std::string name = digits.substr(digits.size() > 6 ? digits.size() - 6 : 0);
  const std::string tail = digits.substr(digits.size() > 5 ? digits.size() - 5 : 0);
  for (char letter = 'A'; taken.count(name) != 0 && letter <= 'Z'; ++letter)
    name = letter + tail;
  return name;
}

} // namespace

std::vector<std::string> shortNamesFromElements(std::string_view elementName) {
  std::vector<std::string> candidates;
  const auto offer = [&](std::string name) {
    while (!name.empty() && name.back() == '-')
      name.pop_back();
    while (!name.empty() && name.front() == '-')
      name.erase(0, 1);
    if (isShortName(name) && std::find(candidates.begin(), candidates.end(), name) == candidates.end())
      candidates.push_back(std::move(name));
  };
  const auto open = elementName.find('(');
  if (open != std::string_view::npos) {
    const std::string_view inside = elementName.substr(open + 1, elementName.find(')', open) - open - 1);
    if (const std::string designation = nameCharacters(inside); isDesignation(designation) && designation.size() <= 6)
      offer(designation);
  }
  const std::string_view before = elementName.substr(0, open);
  const std::string whole = nameCharacters(before);
  if (whole.size() <= 6)
    offer(whole);
  const std::string_view firstWord = before.substr(0, before.find_first_of(" \t"));
  if (const std::string first = nameCharacters(firstWord); isDesignation(first))
    offer(first);
  std::string unhyphened = whole;
  std::erase(unhyphened, '-');
  if (unhyphened.size() <= 6)
    offer(unhyphened);
  offer(internationalDesignator(whole));
  if (const std::vector<std::string> words = wordsOf(before); words.size() >= 2 && words.back().size() <= 4) {
    std::string head;
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
      head += words[i];
    offer(head.substr(0, 6 - words.back().size()) + words.back());
  }
  offer(whole.substr(0, 6));
  return candidates;
}

std::string shortNameFromElements(std::string_view elementName) {
  const std::vector<std::string> names = shortNamesFromElements(elementName);
  return names.empty() ? std::string() : names.front();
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
    const std::size_t named = std::min(file.warnings.size(), static_cast<std::size_t>(setsSkippedNamed));
    for (std::size_t i = 0; i < named; ++i)
      result.notes.push_back({ElementFileNote::Kind::setSkipped, std::move(file.warnings[i])});
    if (file.warnings.size() > named)
      result.notes.push_back(
          {ElementFileNote::Kind::moreSetsSkipped, path.string(), static_cast<int>(file.warnings.size() - named)});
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
      // The best name no other satellite has; the catalogue number only when every one is taken.
      s.name.clear();
      for (const std::string& name : shortNamesFromElements(s.elements.name)) {
        if (taken.count(name) == 0) {
          s.name = name;
          break;
        }
      }
      if (s.name.empty())
        s.name = numberName(number, taken);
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
