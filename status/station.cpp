/*
 * Gathers the station's settings, pass listing and logs into one StationView. readStation() must
 * take the settings before the listing, because the hour offset found there is needed to date the
 * passes. A missing or faulty file does not end the reading: it mostly becomes an entry of
 * view.missing or view.warnings, and the rest is still read. listedAos() turns a listing's times
 * into Seconds, from the written date or else from the pass clock. computeTrack() stands apart
 * from the reading and fills in the sky track of a single pass once its elements and the site are
 * known.
 */
#include "status/station.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>

#include "devices/files.h"
#include "orbit/sgp4.h"
#include "runtime/failure.h"
#include "station/next_pass.h"
#include "station/nux_settings.h"
#include "station/pass_clock.h"
#include "station/pass_file.h"
#include "station/satellites.h"
#include "station/settings.h"
#include "station/zav_settings.h"
#include "status/history.h"

namespace status {

namespace {

std::optional<std::string> fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Nothing means the file could not be opened; an empty file gives an empty text. An empty
    // AOS.DMP is thus a listing without passes and is not reported as missing.
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whole seconds only: the fraction of the file time is dropped.
std::optional<Seconds> modified(const std::filesystem::path& path) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) {
    return std::nullopt;
  }
  return static_cast<Seconds>(s.st_mtim.tv_sec);
}

// Three letters a month, so the position divided by three gives the month counted from 0: "MAR"
// stands at 6, which is 2, the third month.
constexpr std::string_view months = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

int32_t passClockAt(Seconds now, double hourOffset) {
  const std::time_t t = static_cast<std::time_t>(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The pass clock runs hourOffset hours behind local time, and listedAos() adds the same offset
  // back. The hour may fall below 0: local 01 with an offset of 2 gives -1, handed on without
  // changing the day.
  const int32_t hour = static_cast<int32_t>(std::nearbyint(tm.tm_hour - hourOffset));
  // The day count takes just the last digit of the year, 6 for 2026, which is why the pass clock
  // repeats after ten years.
  return station::passClockSeconds(station::dayCount((tm.tm_year + 1900) % 10, tm.tm_mon + 1, tm.tm_mday), hour,
                                   tm.tm_min, tm.tm_sec);
}

// The elevation figure at the end of a times text.
std::optional<double> elevationFigure(std::string_view timesText) {
  // Trailing blanks are skipped and the last word is taken, so a text that ends in " 47  " gives
  // 47.
  const auto end = timesText.find_last_not_of(' ');
  if (end == std::string_view::npos) {
    return std::nullopt;
  }
  const auto start = timesText.find_last_of(' ', end);
  const std::string figure(timesText.substr(start == std::string_view::npos ? 0 : start + 1,
                                            end - (start == std::string_view::npos ? 0 : start + 1) + 1));
  // Only one to three digits count as an elevation. A text that ends in its time, such as
  // "04:54:33", gives nothing, and stod() below gets nothing but digits.
  if (figure.empty() || figure.size() > 3 || figure.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stod(figure);
}

// The horizon as the pages draw it: one elevation all round, or the skyline every 5 degrees of azimuth.
std::vector<SkyPoint> horizonPoints(const orbit::HorizonMask& mask) {
  if (mask.isFlat()) {
    // The single point stands for the whole circle; its azimuth of 0 has no meaning of its own.
    return {SkyPoint{0, static_cast<float>(mask.elevationAt(0.0))}};
  }
  std::vector<SkyPoint> points;
  // Gives 72 points, from 0 to 355; the point at 360 would repeat the first.
  for (int az = 0; az < 360; az += 5) {
    points.push_back({static_cast<float>(az), static_cast<float>(mask.elevationAt(az))});
  }
  return points;
}

} // namespace

// Prefers the written date, which needs no guess about the decade, and falls back on the pass
// clock. "21 DEC 26 04:54:33" with an offset of 1 becomes 21 December 2026, 05:54:33 local time.
Seconds listedAos(std::string_view timesText, int32_t aos, double hourOffset, Seconds now, int32_t passClockNow) {
  // "DD MON YY HH:MM:SS"
  if (timesText.size() >= 18 && timesText[2] == ' ' && timesText[6] == ' ' && timesText[9] == ' ' &&
      timesText[12] == ':' && timesText[15] == ':') {
    const auto month = months.find(timesText.substr(3, 3));
    const auto digits = [&](std::size_t at) {
      const char a = timesText[at], b = timesText[at + 1];
      // Anything but two digits gives -1, and a field below its limit sends the whole reading to
      // the pass clock.
      return a >= '0' && a <= '9' && b >= '0' && b <= '9' ? (a - '0') * 10 + (b - '0') : -1;
    };
    const int day = digits(0), year = digits(7), hour = digits(10), minute = digits(13), second = digits(16);
    // The remainder must be 0 so that letters running across two months, such as "ANF" at position
    // 1, are not taken for a month.
    if (month != std::string_view::npos && month % 3 == 0 && day > 0 && year >= 0 && hour >= 0 && minute >= 0 &&
        second >= 0) {
      return localSeconds(2000 + year, static_cast<int>(month / 3) + 1, day,
                          hour + static_cast<int>(std::nearbyint(hourOffset)), minute, second);
    }
  }
  // The pass clock repeats every ten years: the difference is taken the short way round.
  constexpr Seconds cycle = 3652LL * 86400;
  Seconds delta = Seconds{aos} - passClockNow;
  // Brings the difference into the half cycle on either side of now; the first added cycle is
  // there because % keeps the sign of a negative number. With an AOS of 100 and the clock at
  // 315532700, 100 seconds before it turns over, the difference of -315532600 becomes 200 seconds
  // ahead.
  delta = ((delta % cycle) + cycle + cycle / 2) % cycle - cycle / 2;
  return now + delta;
}

// Changes the pass only when each point could be computed; otherwise it keeps what it had, such as
// the elevation figure of the listing. The LOS should lie after the AOS, as the caller checks.
void computeTrack(Pass& pass, const orbit::ElementSet& elements, const orbit::Site& site) {
  const orbit::Propagator propagator(elements);
  if (propagator.initialStatus() != orbit::PropagationStatus::ok) {
    return;
  }
  const orbit::Observer observer(site);
  std::vector<SkyPoint> track;
  double highest = -90;
  // The step is cut at the LOS, so the track always ends on it. If trackStep were 30, a pass of 70
  // seconds would get points at 0, 30, 60 and 70.
  for (Seconds t = pass.aos;; t = std::min(t + trackStep, pass.los)) {
    const orbit::Instant at{static_cast<double>(t)};
    const orbit::Propagation p = propagator.at(at);
    if (p.status != orbit::PropagationStatus::ok) {
      return;
    }
    const orbit::LookAngles look = observer.lookFromTeme(p.state, at);
    track.push_back({static_cast<float>(look.azimuthDeg), static_cast<float>(look.elevationDeg)});
    highest = std::max(highest, look.elevationDeg);
    if (t >= pass.los) {
      break;
    }
  }
  pass.track = std::move(track);
  // The highest of the sampled points, which replaces the figure read from the listing.
  pass.highest = highest;
  // The loop has added at least the point at the AOS, so front() and back() exist.
  pass.aosAzimuth = pass.track.front().azimuth;
  pass.losAzimuth = pass.track.back().azimuth;
}

std::vector<std::filesystem::path> watchedFiles() {
  // The server compares the times and sizes of these files to see that something changed. A file
  // read by readStation() but not named here shows its changes only at the next rewrite. The names
  // are relative to the current directory.
  return {"AOS.DMP",     "ZAV.CFG",   "NUX.CFG",   "STATION.CFG", "LOG.NUX",
          "STATION.LOG", "TRACK.LOG", "ABORT.OLD", "SCHEDULE.DMP"};
}

StationView readStation(Seconds now) {
  StationView view;
  view.now = now;

  // ZAV.CFG: the hour offset of the pass clock and the launch lead.
  {
    station::Channels channels;
    try {
      const station::SchedulerConfig config = station::readSchedulerConfig(channels);
      // Set only after the whole file has been read, so a failure leaves the view's default offset
      // and lead.
      view.hourOffset = config.hourOffset;
      view.launchLead = config.launchLead;
    } catch (const station::Failure& failure) {
      if (!std::filesystem::exists("ZAV.CFG")) {
        view.missing.push_back("ZAV.CFG");
      } else {
        view.warnings.push_back("ZAV.CFG: " + std::string(failure.message()));
      }
    }
  }

  // NUX.CFG: the calls the guard listens for, to say which call a heard pass was heard by. Without it the pages
  // say only at which poll, as LOG.NUX does: no warning, since the pass's record is whole without it.
  {
    station::Channels channels;
    try {
      view.expectedCalls = station::readGuardConfig(channels).expectedCalls;
    } catch (const station::Failure&) {
      view.expectedCalls.clear(); // missing or unreadable: the heard passes keep the poll alone
    }
  }

  // STATION.CFG: the site, the satellites, their elements and frequencies, the keys of the status pages.
  if (std::filesystem::exists("STATION.CFG")) {
    try {
      // If this read fails, none of the settings below are taken; if the satellites fail later,
      // the site, horizon and keys already set remain.
      const station::StationSettings settings = station::readStationSettings("STATION.CFG", station::programs::status);
      view.site = settings.site;
      view.horizon = horizonPoints(settings.horizon);
      view.ageLimitDays = settings.ageLimit;
      view.notifyCommand = settings.notify;
      view.statusPort = settings.statusPort;
      // An existing ZAV.CFG has the say on the offset; this one serves only where there is none.
      if (!std::filesystem::exists("ZAV.CFG")) {
        view.hourOffset = settings.hourOffset;
      }
      for (const station::ElementFileName& file : settings.elementFiles) {
        // Keeps the newest time among the element files; one whose time cannot be had is skipped.
        if (const auto time = modified(file.path); time && (!view.settingsTime || *time > *view.settingsTime)) {
          view.settingsTime = time;
        }
      }
      const station::StationSatellites satellites =
          station::readStationSatellites(settings, orbit::Instant{static_cast<double>(now)});
      for (const station::ElementFileNote& note : satellites.notes) {
        // For a file without a set the note's text is only a part of the sentence, which is
        // completed here; other notes are shown as they are.
        view.warnings.push_back(note.kind == station::ElementFileNote::Kind::noSet
                                    ? "the element file " + note.text + " holds no element set"
                                    : note.text);
      }
      const auto linkText = [](const std::map<std::string, station::Link, std::less<>>& links,
                               const std::string& name) {
        const auto link = links.find(name);
        if (link == links.end()) {
          return std::string();
        }
        char text[64];
        // A link of 145825000 Hz with the mode "FM" becomes "145.8250 MHz FM". A satellite without
        // a link has an empty text.
        std::snprintf(text, sizeof text, "%.4f MHz ", link->second.hz / 1e6);
        return text + link->second.mode;
      };
      for (const station::StationSatellite& worked : satellites.worked) {
        Satellite s;
        s.name = worked.name, s.catalogNumber = worked.elements.catalogNumber, s.elements = worked.elements;
        s.downlink = linkText(settings.downlinks, worked.name);
        s.uplink = linkText(settings.uplinks, worked.name);
        view.satellites.push_back(std::move(s));
      }
      // Satellites without elements are listed all the same, with their links; their elements stay
      // empty, which is what tells later code that no track can be computed.
      for (const station::SatelliteEntry& entry : satellites.missing) {
        Satellite s;
        s.name = entry.name, s.catalogNumber = entry.catalogNumber;
        s.downlink = linkText(settings.downlinks, entry.name);
        s.uplink = linkText(settings.uplinks, entry.name);
        view.satellites.push_back(std::move(s));
        view.warnings.push_back("no element file holds the satellite " + entry.name + " (" +
                                std::to_string(entry.catalogNumber) + ", " + entry.where + ")");
      }
    } catch (const station::Failure& failure) {
      // The page still shows everything else; the settings' fault is one of its warnings.
      view.warnings.push_back(std::string(failure.message()));
    }
  } else {
    view.missing.push_back("STATION.CFG");
  }

  // AOS.DMP through the pass file's reader for pages: the records zav loads, in a table as zav holds them.
  station::PassTable table;
  int32_t count = 0;
  if (const auto text = fileText("AOS.DMP")) {
    for (station::LineReading<station::PassRecord>& record : station::readPassRecords(*text)) {
      if (auto* r = std::get_if<station::PassRecord>(&record)) {
        // The table counts from 1 and only readable records raise the count, so an unreadable line
        // leaves no gap and an index is not a line number.
        table.reserveEntry(++count);
        table[count] = std::move(*r);
      } else {
        view.warnings.push_back(unreadableText({"AOS.DMP", std::get<station::UnreadableLine>(record).number}));
      }
    }
    view.listingTime = modified("AOS.DMP");
  } else {
    view.missing.push_back("AOS.DMP");
  }
  // Must come after both settings files, since either can supply the offset.
  const int32_t passClockNow = passClockAt(now, view.hourOffset);
  const std::vector<std::string> passedOver = passedOverReasons(table, count);
  for (int32_t i = 1; i <= count; ++i) {
    const station::PassRecord& r = table[i];
    Pass p;
    p.satellite = r.satellite;
    p.aos = listedAos(r.timesText, r.aos, view.hourOffset, now, passClockNow);
    // The listing gives a duration and no LOS; it is rounded to whole seconds, 612.4 to 612.
    p.los = p.aos + static_cast<Seconds>(std::llround(static_cast<double>(r.duration)));
    p.status = r.status;
    p.highest = elevationFigure(r.timesText);
    // The reasons count from 0, the table from 1.
    p.passedOverBy = passedOver[static_cast<std::size_t>(i - 1)];
    view.listed.push_back(std::move(p));
  }
  // zav's choice now, and the pass it took that is still up.
  for (int32_t previous = 0; previous < count;) {
    // Each step starts from the entry the last one ended on, until one is taken or the end of the
    // table is reached. The loop ends only if the index grows with each step. The index found is
    // lowered by one for view.listed.
    const station::PassStep step = station::nextPassStep(table, previous, passClockNow);
    if (step.taken && step.index <= count) {
      view.next = static_cast<std::size_t>(step.index - 1);
      break;
    }
    previous = step.index;
  }
  for (std::size_t i = 0; i < view.listed.size(); ++i) {
    const Pass& p = view.listed[i];
    // The AOS belongs to the pass and the LOS does not, so at the LOS itself the pass is over. If
    // two passes overlap, the later one in the listing stays as the current one.
    if (p.aos <= now && now < p.los && p.passedOverBy.empty()) {
      view.current = i;
    }
  }

  // The logs.
  const auto readLog = [&](const char* name, void (*reader)(std::string_view, Logs&)) {
    if (const auto text = fileText(name)) {
      reader(*text, view.logs);
    } else {
      // A log that cannot be opened is named as missing, while ABORT.OLD below is read if it is
      // there and its absence goes unmentioned.
      view.missing.push_back(name);
    }
  };
  readLog("LOG.NUX", readGuardLog);
  readLog("STATION.LOG", readStationLog);
  readLog("TRACK.LOG", readTrackLog);
  if (const auto text = fileText("ABORT.OLD")) {
    readAbortText(*text, view.logs);
  }
  // Stands after all the readers, because they share view.logs and its list of unreadable lines.
  for (const Unreadable& u : view.logs.unreadable) {
    view.warnings.push_back(unreadableText(u));
  }
  return view;
}

} // namespace status
