#pragma once
// The pages: index.html (the station now, the coming passes with their sky plots and a timeline of the next
// 24 hours, the history of the last days, the satellites), history.html and a page for each month of history,
// one page per pass, and
// status.json with the same facts for scripts. Pure functions of an Overview; every text from a station file
// is escaped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "status/logs.h"
#include "status/model.h"

namespace status {

struct SatelliteSummary {
  std::string name;
  int32_t catalogNumber = 0;
  std::optional<double> elementAgeDays;
  std::optional<Seconds> elementEpoch;
  std::string downlink, uplink;
  int heard7 = 0, passes7 = 0, heard30 = 0, passes30 = 0;
};

struct Overview {
  Seconds now = 0;
  std::string state;     // counting-down, in-progress, stopped, out-of-passes
  std::string stateText; // one readable line
  std::vector<Pass> coming;
  std::optional<std::size_t> next;   // into coming
  std::optional<Pass> current;       // the pass in progress
  std::vector<HistoryEntry> history; // newest first
  std::vector<SatelliteSummary> satellites;
  std::optional<double> listingDaysLeft;
  std::optional<Seconds> lastUpdate;
  bool updateFailed = false;
  std::string updateText;
  std::vector<std::string> warnings;
  std::vector<std::string> missing;
  std::vector<SkyPoint> horizon; // one point: one elevation all round; more: the skyline, azimuth ascending
  double ageLimitDays = 7;
};

// How many days of history the main page shows (the month pages show all), and status.json.
inline constexpr int jsonHistoryDays = 30;
inline constexpr int mainPageHistoryDays = 7;

std::string escapeHtml(std::string_view text);
std::string escapeJson(std::string_view text);

// "passes/SAT1-20261221T045433Z.html": the satellite's name with any byte other than a letter, digit, "-" or "_"
// as "_", so no name reaches outside the directory.
std::string passPagePath(const Pass& pass);

std::string renderIndex(const Overview& overview);
// The month of an AOS in local time, "2026-12".
std::string historyMonth(Seconds t);
// history.html: every month with its passes and how many were heard; history/<month>.html: that month's passes.
std::string renderHistoryIndex(const Overview& overview);
std::string renderHistoryMonth(const Overview& overview, const std::string& month);
// A tracker's trace of a pass as read.
struct TraceReading {
  std::vector<TraceRow> rows;
  std::vector<Unreadable> unreadable;
};
std::string renderPassPage(const Overview& overview, const Pass& pass, const HistoryEntry* outcome,
                           const TraceReading& trace);
std::string renderJson(const Overview& overview);

// The polar sky plot of a pass: north up, azimuth round the circle, elevation from the rim (0) to the centre.
// The horizon is drawn as a circle at its elevation, or a skyline mask of points shaded outside.
std::string skyPlot(const Pass& pass, const std::vector<SkyPoint>& horizon, int size);

} // namespace status
