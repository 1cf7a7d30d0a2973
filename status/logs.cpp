#include "status/logs.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace status {

namespace {

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return {};
  }
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::optional<int> number(std::string_view s) {
  s = trimmed(s);
  int value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc{} || end != s.data() + s.size() || s.empty()) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> real(std::string_view s) {
  s = trimmed(s);
  double value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc{} || end != s.data() + s.size() || s.empty()) {
    return std::nullopt;
  }
  return value;
}

// "HH:MM:SS" as hours, minutes, seconds.
bool clockParts(std::string_view time, int& h, int& m, int& s) {
  if (time.size() != 8 || time[2] != ':' || time[5] != ':') {
    return false;
  }
  const auto hh = number(time.substr(0, 2)), mm = number(time.substr(3, 2)), ss = number(time.substr(6, 2));
  if (!hh || !mm || !ss || *hh > 24 || *mm > 59 || *ss > 59) {
    return false;
  }
  h = *hh, m = *mm, s = *ss;
  return true;
}

Seconds utcSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
  tm.tm_hour = hour, tm.tm_min = minute, tm.tm_sec = second;
  return static_cast<Seconds>(timegm(&tm));
}

// "2026-12-21 10:01:00 UTC" at the start of `s`.
std::optional<Seconds> utcStamp(std::string_view s) {
  if (s.size() < 23 || s.substr(19, 4) != " UTC" || s[4] != '-' || s[7] != '-' || s[10] != ' ') {
    return std::nullopt;
  }
  const auto y = number(s.substr(0, 4)), mo = number(s.substr(5, 2)), d = number(s.substr(8, 2));
  int h = 0, mi = 0, se = 0;
  if (!y || !mo || !d || *mo < 1 || *mo > 12 || *d < 1 || *d > 31 || !clockParts(s.substr(11, 8), h, mi, se)) {
    return std::nullopt;
  }
  return utcSeconds(*y, *mo, *d, h, mi, se);
}

} // namespace

std::string unreadableText(const Unreadable& u) {
  return "unreadable line " + std::to_string(u.line) + " of " + u.file;
}

std::vector<std::string_view> textLines(std::string_view text) {
  if (const auto end = text.find('\x1a'); end != std::string_view::npos) {
    text = text.substr(0, end);
  }
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::optional<Seconds> localDateTime(std::string_view date, std::string_view time) {
  if (date.size() != 10 || date[2] != '-' || date[5] != '-') {
    return std::nullopt;
  }
  const auto month = number(date.substr(0, 2)), day = number(date.substr(3, 2)), year = number(date.substr(6, 4));
  int h = 0, m = 0, s = 0;
  if (!month || !day || !year || *month < 1 || *month > 12 || *day < 1 || *day > 31 || !clockParts(time, h, m, s)) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = *year - 1900, tm.tm_mon = *month - 1, tm.tm_mday = *day;
  tm.tm_hour = h, tm.tm_min = m, tm.tm_sec = s;
  tm.tm_isdst = -1;
  return static_cast<Seconds>(std::mktime(&tm));
}

void readGuardLog(std::string_view text, Logs& into) {
  int lineNumber = 0;
  for (const std::string_view line : textLines(text)) {
    ++lineNumber;
    if (trimmed(line).empty()) {
      continue;
    }
    // label(7) blank date(10) 2 blanks time(8) " - " end(8) " : Retries =" ### " : Status = " outcome
    const auto retriesAt = line.find(" : Retries =");
    const auto statusAt = line.find(" : Status = ");
    std::optional<Seconds> start, endClock;
    std::optional<int> retries;
    if (line.size() >= 39 && retriesAt != std::string_view::npos && statusAt != std::string_view::npos &&
        statusAt > retriesAt && line.substr(28, 3) == " - ") {
      start = localDateTime(line.substr(8, 10), line.substr(20, 8));
      int h = 0, m = 0, s = 0;
      if (clockParts(line.substr(31, 8), h, m, s) && start) {
        // The end time has no date of its own: it is the first such time at or after the start.
        std::time_t startTime = static_cast<std::time_t>(*start);
        std::tm tm{};
        localtime_r(&startTime, &tm);
        const int startOfDay = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
        int delta = h * 3600 + m * 60 + s - startOfDay;
        if (delta < 0) {
          delta += 86400;
        }
        endClock = *start + delta;
      }
      std::string_view retriesText = trimmed(line.substr(retriesAt + 12, statusAt - retriesAt - 12));
      if (!retriesText.empty() && retriesText.front() == '%') {
        retriesText.remove_prefix(1);
      }
      retries = number(retriesText);
    }
    if (!start || !endClock || !retries) {
      into.unreadable.push_back({"LOG.NUX", lineNumber});
      continue;
    }
    into.guard.push_back({std::string(trimmed(line.substr(0, 7))), *start, *endClock, *retries,
                          std::string(trimmed(line.substr(statusAt + 12)))});
  }
}

void readStationLog(std::string_view text, Logs& into) {
  int lineNumber = 0;
  for (const std::string_view line : textLines(text)) {
    ++lineNumber;
    if (trimmed(line).empty()) {
      continue;
    }
    // "MM-DD-YYYY  HH:MM:SS  SATELLITE  reason"
    std::optional<Seconds> time;
    if (line.size() >= 22 && line.substr(10, 2) == "  " && line.substr(20, 2) == "  ") {
      time = localDateTime(line.substr(0, 10), line.substr(12, 8));
    }
    if (!time) {
      into.unreadable.push_back({"STATION.LOG", lineNumber});
      continue;
    }
    const std::string_view rest = line.substr(22);
    const auto gap = rest.find("  ");
    into.faults.push_back({*time, std::string(trimmed(rest.substr(0, gap))),
                           gap == std::string_view::npos ? std::string() : std::string(trimmed(rest.substr(gap)))});
  }
}

void readTrackLog(std::string_view text, Logs& into) {
  int lineNumber = 0;
  for (const std::string_view line : textLines(text)) {
    ++lineNumber;
    if (trimmed(line).empty()) {
      continue;
    }
    TrackRecord record;
    bool good = false;
    if (const auto stamp = utcStamp(line)) {
      // "<utc> SATELLITE message"
      const std::string_view rest = line.substr(24);
      const auto blank = rest.find(' ');
      record.time = *stamp;
      record.satellite = std::string(rest.substr(0, blank));
      record.text = blank == std::string_view::npos ? std::string() : std::string(rest.substr(blank + 1));
      good = !record.satellite.empty();
    } else if (const auto aosAt = line.find(" AOS "); aosAt != std::string_view::npos) {
      // "SATELLITE AOS <utc> LOS <utc> highest H positions N frequencies N faults N[ (first: ...)][; ending]"
      const std::string_view rest = line.substr(aosAt + 5);
      const auto aos = utcStamp(rest);
      const auto los = rest.size() > 28 && rest.substr(23, 5) == " LOS " ? utcStamp(rest.substr(28)) : std::nullopt;
      int faults = 0;
      double highest = 0;
      const std::string tail(rest.size() > 51 ? rest.substr(51) : std::string_view{});
      int consumed = 0;
      int positions = 0, frequencies = 0;
      if (aos && los &&
          std::sscanf(tail.c_str(), " highest %lf positions %d frequencies %d faults %d%n", &highest, &positions,
                      &frequencies, &faults, &consumed) == 4) {
        record.isPass = true;
        record.satellite = std::string(line.substr(0, aosAt));
        record.aos = *aos, record.los = *los, record.highest = highest, record.faults = faults;
        record.text = std::string(trimmed(std::string_view(tail).substr(static_cast<std::size_t>(consumed))));
        good = true;
      }
    }
    if (!good) {
      into.unreadable.push_back({"TRACK.LOG", lineNumber});
      continue;
    }
    into.track.push_back(std::move(record));
  }
}

void readAbortText(std::string_view text, Logs& into) {
  const auto lines = textLines(text);
  if (lines.empty()) {
    return;
  }
  // "MM-DD-YYYY - HH:MM:SS", then the TNC's text (its lines joined by bare carriage returns).
  const std::string_view first = lines[0];
  const auto time = first.size() == 21 && first.substr(10, 3) == " - "
                        ? localDateTime(first.substr(0, 10), first.substr(13, 8))
                        : std::nullopt;
  if (!time) {
    into.unreadable.push_back({"ABORT.OLD", 1});
    return;
  }
  const auto second = text.find('\n');
  std::string received(second == std::string_view::npos ? std::string_view{} : text.substr(second + 1));
  while (!received.empty() && (received.back() == '\n' || received.back() == '\r')) {
    received.pop_back();
  }
  into.abort = AbortText{*time, received};
}

std::vector<TraceRow> readTrace(std::string_view text, std::string_view fileName, std::vector<Unreadable>& unreadable) {
  std::vector<TraceRow> rows;
  int lineNumber = 0;
  for (const std::string_view line : textLines(text)) {
    ++lineNumber;
    if (lineNumber == 1 && line.starts_with("time,")) {
      continue;
    }
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
      const auto comma = line.find(',', start);
      fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (comma == std::string_view::npos) {
        break;
      }
      start = comma + 1;
    }
    // 2026-12-21T10:01:00.000Z
    TraceRow row;
    bool good = fields.size() >= 9 && fields[0].size() == 24 && fields[0][10] == 'T' && fields[0].back() == 'Z';
    if (good) {
      const std::string_view t = fields[0];
      const auto y = number(t.substr(0, 4)), mo = number(t.substr(5, 2)), d = number(t.substr(8, 2));
      const auto ms = number(t.substr(20, 3));
      int h = 0, mi = 0, s = 0;
      const auto az = real(fields[1]), el = real(fields[2]), rate = real(fields[4]);
      const auto rotAz = real(fields[7]), rotEl = real(fields[8]);
      good = y && mo && d && ms && clockParts(t.substr(11, 8), h, mi, s) && az && el && rate && rotAz && rotEl;
      if (good) {
        row.time = utcSeconds(*y, *mo, *d, h, mi, s);
        row.fraction = *ms / 1000.0;
        row.azimuth = *az, row.elevation = *el, row.rangeRate = *rate;
        row.rotatorAzimuth = *rotAz, row.rotatorElevation = *rotEl;
        row.downlinkHz = real(fields[5]);
        row.uplinkHz = real(fields[6]);
      }
    }
    if (!good) {
      unreadable.push_back({std::string(fileName), lineNumber});
      continue;
    }
    rows.push_back(row);
  }
  return rows;
}

} // namespace status
