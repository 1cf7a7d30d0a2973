/*
 * Turns the text of an element file into element sets and warnings. The text is cut into numbered
 * lines, and the first line that is neither blank nor a comment decides the form: a header holding
 * two telling column names goes to the CSV reader, anything else to the two-line reader. Both
 * append to one ElementFile and carry on after a set or row they cannot read, but a header lacking
 * a required column ends the CSV reading at once. The lines are views into the caller's text,
 * which must stay alive during the parse; the results own their strings.
 */
#include "orbit/element_file.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace orbit {

namespace {

struct Line {
  std::string_view text; // without its line end
  int number = 0;
};

// Blank and comment lines are kept and counted, so that the numbers in warnings match the file. A
// line end closing the text adds no empty line after it: "a\nb\n" gives two lines, numbered 1 and
// 2.
std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a further line end the rest of the text is the last line; end + 1 would wrap round
    // to 0 for npos and the loop would never finish.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(Line{line, ++number});
  }
  return lines;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// Blank lines and comments carry nothing.
bool isSkipped(std::string_view line) {
  const std::string_view t = trimmed(line);
  return t.empty() || t.front() == '#';
}

std::string warning(std::string_view fileName, int line, std::string_view problem) {
  std::string text(fileName);
  text += ':';
  text += std::to_string(line);
  text += ": ";
  text += problem;
  return text;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// --- Two-line and three-line sets ---

void readTwoLineSets(const std::vector<Line>& lines, std::string_view fileName, ElementFile& file) {
  // It is cleared whenever a set is read, refused or reported, so that a name cannot pass to a
  // later set.
  std::optional<Line> name; // the line before a line 1 that may name its set
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (isSkipped(line.text))
      continue;
    if (startsWith(line.text, "2 ")) {
      // A line 2 without its line 1: the line before (taken as a name) was a line 1 with a wrong number when it
      // is as long as one.
      const bool misnumbered = name && name->text.size() >= 69;
      file.warnings.push_back(warning(fileName, misnumbered ? name->number : line.number,
                                      misnumbered ? "wrong line number" : "line 2 without line 1"));
      name.reset();
      continue;
    }
    if (!startsWith(line.text, "1 ")) {
      // Another name is about to replace this one. A line as long as an element line is reported
      // before it is lost; a shorter one is dropped silently.
      if (name && name->text.size() >= 69)
        file.warnings.push_back(warning(fileName, name->number, "wrong line number"));
      name = line;
      continue;
    }
    // Blank lines and comments may stand between the two lines of a set.
    std::size_t next = i + 1;
    while (next < lines.size() && isSkipped(lines[next].text))
      ++next;
    // Only the first character is tested, so a line such as "2x..." still goes to parseTwoLine,
    // which refuses it with the proper problem. At the end of the text the first condition keeps
    // lines[next] from being read.
    if (next == lines.size() || lines[next].text.substr(0, 1) != "2") {
      // The next line is not a line 2; it is looked at again as the start of what follows.
      const bool wrongNumber = next < lines.size() && lines[next].text.size() >= 69;
      file.warnings.push_back(wrongNumber ? warning(fileName, lines[next].number, "wrong line number")
                                          : warning(fileName, line.number, "line 2 missing"));
      name.reset();
      if (wrongNumber)
        i = next;
      continue;
    }
    const Line& second = lines[next];
    i = next;
    TwoLineResult result = parseTwoLine(line.text, second.text);
    if (!result.ok) {
      file.warnings.push_back(warning(fileName, result.problemLine == 1 ? line.number : second.number, result.problem));
      name.reset();
      continue;
    }
    if (name) {
      std::string_view n = trimmed(name->text);
      // The blanks are trimmed again after the prefix, so "0  VANGUARD 1" becomes "VANGUARD 1".
      if (startsWith(n, "0 "))
        n = trimmed(n.substr(2));
      result.elements.name = std::string(n);
    }
    name.reset();
    file.sets.push_back(std::move(result.elements));
  }
  // A long line at the end of the text has no successor to trigger the check in the loop, so it is
  // made once more here.
  if (name && name->text.size() >= 69)
    file.warnings.push_back(warning(fileName, name->number, "wrong line number"));
}

// --- The OMM CSV form ---

// The fields of one CSV line; a quoted field may hold commas and doubled quotes.
std::vector<std::string> csvFields(std::string_view line) {
  // There is always one field more than there are separating commas: an empty line gives one empty
  // field, and "a," gives "a" and "". Blanks inside quotes are kept, while unquoted fields are
  // trimmed.
  std::vector<std::string> fields;
  std::size_t i = 0;
  for (;;) {
    std::string field;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
      ++i;
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      // Whatever stands between the closing quote and the next comma is dropped. A quote that is
      // never closed takes the rest of the line as its field.
      while (i < line.size() && line[i] != ',')
        ++i;
    } else {
      const std::size_t comma = line.find(',', i);
      field =
          std::string(trimmed(line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i)));
      i = comma == std::string_view::npos ? line.size() : comma;
    }
    fields.push_back(std::move(field));
    if (i >= line.size())
      return fields;
    ++i; // the comma
  }
}

// The sign is taken off by hand because from_chars accepts no "+". A second sign is refused, since
// from_chars would otherwise take the minus of "+-5". The whole text must be used up, and the
// finite check turns away "inf" and "nan", which from_chars reads.
std::optional<double> number(std::string_view s) {
  s = trimmed(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() == '+' || s.front() == '-')
    return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc{} || end != s.data() + s.size() || !std::isfinite(value))
    return std::nullopt;
  return negative ? -value : value;
}

// Empty text, trailing characters and values beyond 32 bits give nullopt. A leading "+" is refused
// too, unlike in number().
std::optional<int32_t> wholeNumber(std::string_view s) {
  s = trimmed(s);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || error != std::errc{} || end != s.data() + s.size())
    return std::nullopt;
  return value;
}

// "2008-09-20T12:25:40.104192": the year and the day of the year with its fraction.
bool readEpoch(std::string_view s, ElementSet& e) {
  s = trimmed(s);
  // The length is tested first, which makes the fixed positions up to 16 valid to index.
  if (s.size() < 19 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') || s[13] != ':' || s[16] != ':')
    return false;
  const auto year = wholeNumber(s.substr(0, 4));
  const auto month = wholeNumber(s.substr(5, 2));
  const auto day = wholeNumber(s.substr(8, 2));
  const auto hour = wholeNumber(s.substr(11, 2));
  const auto minute = wholeNumber(s.substr(14, 2));
  std::string_view secondText = s.substr(17);
  if (!secondText.empty() && secondText.back() == 'Z')
    secondText.remove_suffix(1);
  const auto second = number(secondText);
  // Seconds run up to but not including 61, so a leap second such as 23:59:60.5 is accepted.
  if (!year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12 || *day < 1 || *day > 31 ||
      *hour > 23 || *minute > 59 || *second < 0.0 || *second >= 61.0)
    return false;
  // Both instants are midnights, so the difference is a count of whole days: 263 for September 20,
  // 2008. Adding 1 and the time 12:25:40.104192 as a part of the day gives an epochDay of about
  // 264.517825.
  const double dayOfYear =
      (instantFromCalendar(*year, *month, *day, 0, 0, 0.0) - instantFromCalendar(*year, 1, 1, 0, 0, 0.0)) /
      secondsPerDay;
  e.epochYear = *year;
  e.epochDay = 1.0 + dayOfYear + (*hour * 3600.0 + *minute * 60.0 + *second) / secondsPerDay;
  return true;
}

// "1998-067A" as the two-line form writes it: "98067A".
std::string designatorOf(std::string_view id) {
  // The century and the hyphen are dropped by position; an identifier without a hyphen at index 4
  // is passed on as it stands.
  id = trimmed(id);
  if (id.size() > 5 && id[4] == '-')
    return std::string(id.substr(2, 2)) + std::string(id.substr(5));
  return std::string(id);
}

struct Column {
  std::string_view name;
  bool required;
};
// The enumerators index both the columns table and the per-file array of positions. columnCount
// must stay last, because it is the size of both.
enum ColumnIndex {
  objectName,
  objectId,
  epoch,
  meanMotion,
  eccentricity,
  inclination,
  raan,
  argumentOfPericenter,
  meanAnomaly,
  ephemerisType,
  classificationType,
  noradCatId,
  elementSetNo,
  revAtEpoch,
  bstar,
  meanMotionDot,
  meanMotionDdot,
  columnCount
};
// The rows must keep the order of ColumnIndex: columns[c] is looked up by enumerator, so two
// swapped rows would load each field into the other's place.
constexpr std::array<Column, columnCount> columns = {{
    {"OBJECT_NAME", false},
    {"OBJECT_ID", false},
    {"EPOCH", true},
    {"MEAN_MOTION", true},
    {"ECCENTRICITY", true},
    {"INCLINATION", true},
    {"RA_OF_ASC_NODE", true},
    {"ARG_OF_PERICENTER", true},
    {"MEAN_ANOMALY", true},
    {"EPHEMERIS_TYPE", false},
    {"CLASSIFICATION_TYPE", false},
    {"NORAD_CAT_ID", true},
    {"ELEMENT_SET_NO", false},
    {"REV_AT_EPOCH", false},
    {"BSTAR", true},
    {"MEAN_MOTION_DOT", true},
    {"MEAN_MOTION_DDOT", true},
}};

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The row's set, or the problem that stops it.
std::string readOmmRow(const std::vector<std::string>& fields, const std::array<int, columnCount>& at, ElementSet& e) {
  // A column missing from the header (-1) or beyond the end of a short row reads as empty, which
  // lets the optional fields fall back to defaults below.
  auto field = [&](ColumnIndex c) -> std::string_view {
    return at[c] >= 0 && static_cast<std::size_t>(at[c]) < fields.size() ? std::string_view(fields[at[c]]) : "";
  };
  // readOmmCsv has already refused a header without a required column, so at[c] is a real index
  // for these and only a short row stops here.
  for (int c = 0; c < columnCount; ++c)
    if (columns[c].required && static_cast<std::size_t>(at[c]) >= fields.size())
      return "too few fields";
  e.name = std::string(field(objectName));
  e.internationalDesignator = designatorOf(field(objectId));
  if (!readEpoch(field(epoch), e))
    return "unreadable EPOCH";
  struct Real {
    ColumnIndex column;
    double ElementSet::*target;
  };
  static constexpr Real reals[] = {
      {meanMotion, &ElementSet::meanMotion},
      {eccentricity, &ElementSet::eccentricity},
      {inclination, &ElementSet::inclinationDeg},
      {raan, &ElementSet::raanDeg},
      {argumentOfPericenter, &ElementSet::argumentOfPerigeeDeg},
      {meanAnomaly, &ElementSet::meanAnomalyDeg},
      {bstar, &ElementSet::bstar},
      {meanMotionDot, &ElementSet::meanMotionDot},
      {meanMotionDdot, &ElementSet::meanMotionDdot},
  };
  for (const Real& r : reals) {
    const auto value = number(field(r.column));
    if (!value)
      return "unreadable " + std::string(columns[r.column].name);
    e.*r.target = *value;
  }
  const auto catalog = wholeNumber(field(noradCatId));
  if (!catalog || *catalog <= 0)
    return "unreadable NORAD_CAT_ID";
  e.catalogNumber = *catalog;
  struct Whole {
    ColumnIndex column;
    int32_t* target;
  };
  // ElementSet declares this field as int while the table below needs an int32_t pointer, so the
  // value goes through a local.
  int32_t type = 0;
  for (const Whole& w : {Whole{ephemerisType, &type}, Whole{elementSetNo, &e.elementSetNumber},
                         Whole{revAtEpoch, &e.revolutionNumber}}) {
    // An absent or empty optional number leaves its target at 0; one that is present but
    // unreadable rejects the row.
    if (field(w.column).empty())
      continue;
    const auto value = wholeNumber(field(w.column));
    if (!value)
      return "unreadable " + std::string(columns[w.column].name);
    *w.target = *value;
  }
  e.ephemerisType = type;
  const std::string_view classification = trimmed(field(classificationType));
  e.classification = classification.empty() ? 'U' : classification.front();
  return "";
}

void readOmmCsv(const std::vector<Line>& lines, std::size_t header, std::string_view fileName, ElementFile& file) {
  std::array<int, columnCount> at;
  // -1 marks a column that the header does not name. If a name occurs twice, the later position
  // wins.
  at.fill(-1);
  const std::vector<std::string> names = csvFields(lines[header].text);
  for (std::size_t i = 0; i < names.size(); ++i)
    for (int c = 0; c < columnCount; ++c)
      if (upper(trimmed(names[i])) == columns[c].name)
        at[c] = static_cast<int>(i);
  for (int c = 0; c < columnCount; ++c) {
    if (columns[c].required && at[c] < 0) {
      file.warnings.push_back(
          warning(fileName, lines[header].number, "no column " + std::string(columns[c].name) + ": file not read"));
      return;
    }
  }
  for (std::size_t i = header + 1; i < lines.size(); ++i) {
    if (isSkipped(lines[i].text))
      continue;
    ElementSet e;
    // An empty string means success. On a problem the set may be half filled, so it is dropped and
    // only the warning is kept.
    const std::string problem = readOmmRow(csvFields(lines[i].text), at, e);
    if (problem.empty())
      file.sets.push_back(std::move(e));
    else
      file.warnings.push_back(warning(fileName, lines[i].number, problem));
  }
}

} // namespace

ElementFile parseElementFile(std::string_view text, std::string_view fileName) {
  ElementFile file;
  const std::vector<Line> lines = splitLines(text);
  std::size_t first = 0;
  // Leading blank and comment lines must not decide the form. If nothing else follows, the result
  // has neither sets nor warnings.
  while (first < lines.size() && isSkipped(lines[first].text))
    ++first;
  if (first < lines.size()) {
    // The search is made in upper case, as is the matching of column names in readOmmCsv, so a
    // header in small letters is recognised as well.
    const std::string head = upper(lines[first].text);
    if (head.find("NORAD_CAT_ID") != std::string::npos && head.find("MEAN_MOTION") != std::string::npos) {
      readOmmCsv(lines, first, fileName, file);
      return file;
    }
  }
  readTwoLineSets(lines, fileName, file);
  return file;
}

} // namespace orbit
