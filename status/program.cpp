/*
 * Turns the state of a station directory into web pages, a stored history and notifications. A run
 * goes one way: overview() reads the station files, merges the listing and the logs with the
 * passes of the store and saves the rows that differ, writePages() renders the result, and the
 * events go out last. overview() has to come first because it fills traces_, from which traceOf()
 * feeds the pass pages, and notifyCommand_. Store, listing and history are matched by passKey().
 * Page files are replaced by a rename, so a reader meets the old file or the new one, not a
 * half-written one.
 */
#include "status/program.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <ostream>
#include <set>

#include "runtime/failure.h"
#include "status/history.h"
#include "status/notify.h"
#include "status/station.h"
#include "status/store.h"

namespace status {

const char* const statusUsage =
    "Usage: status [--output DIR] [--serve [ADDRESS:]PORT]\n"
    "       status --loop started|stopped [--reason TEXT]     (the station's outer loop)\n"
    "       status --update done|failed [--reason TEXT]       (after an update of the listing)\n"
    "Reads the station files of the current directory (AOS.DMP, ZAV.CFG, STATION.CFG and its element files,\n"
    "LOG.NUX, STATION.LOG, TRACK.LOG, ABORT.OLD, traces/) and writes the station's pages: DIR/index.html,\n"
    "DIR/history.html, DIR/history/*.html, DIR/passes/*.html and DIR/status.json (DIR is status unless --output says "
    "otherwise),\n"
    "keeping every pass and what became of it in DIR/status.db. Runs the notify command of STATION.CFG once\n"
    "for every new event. --serve serves DIR over HTTP (default address 127.0.0.1) and writes the pages anew\n"
    "when a station file changes.\n";

namespace {

// A pass is known by its satellite and its AOS.
std::string passKey(const Pass& p) {
  // The newline keeps name and time apart: without it "SAT1" at 23 and "SAT12" at 3 would both
  // give "SAT123". The AOS must agree to the second for two passes to be one.
  return p.satellite + '\n' + std::to_string(p.aos);
}

// Outcome and detail are compared beside the pass, so a pass that has merely gained an outcome is
// saved too.
bool sameRow(const StoredPass& a, const StoredPass& b) {
  return a.pass == b.pass && a.outcome == b.outcome && a.detail == b.detail;
}

} // namespace

// A directory of the pages, made when missing; one that cannot be made (a file in its place, no permission) is
// the run's failure, said as such.
void makeDirectory(const std::filesystem::path& directory) {
  // A directory that exists already is no error here, so this can be called on each run; missing
  // parents are made as well.
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) {
    station::fail("cannot make the directory " + directory.string() + ": " + error.message());
  }
}

Seconds systemNow() {
  return static_cast<Seconds>(std::time(nullptr));
}

void writeWhenChanged(const std::filesystem::path& file, std::string_view bytes) {
  {
    // The inner block closes the file before the rename over it. A file that cannot be opened
    // counts as changed.
    std::ifstream in(file, std::ios::binary);
    if (in) {
      // One byte more than the new content is asked for, so that a longer file shows: for 100 new
      // bytes and 150 on disk, gcount() is 101 and the file is written. With a buffer of exactly
      // 100, a file that merely begins with the new bytes would pass as equal.
      std::string held(bytes.size() + 1, '\0');
      in.read(held.data(), static_cast<std::streamsize>(held.size()));
      if (static_cast<std::size_t>(in.gcount()) == bytes.size() &&
          std::string_view(held.data(), bytes.size()) == bytes) {
        return;
      }
    }
  }
  writeAtomically(file, bytes);
}

void writeAtomically(const std::filesystem::path& file, std::string_view bytes) {
  // The side file lies beside its target because a rename cannot cross file systems. The process
  // id in its name keeps two processes that write the same page from sharing one side file.
  const std::filesystem::path side = file.string() + ".new" + std::to_string(::getpid());
  {
    std::ofstream out(side, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings a full disk to light while the stream can still be asked; an error first met
    // in the destructor would be lost. The target has not been touched at this point.
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(side, ignored);
      station::fail("cannot write " + file.string());
    }
  }
  std::error_code error;
  std::filesystem::rename(side, file, error);
  if (error) {
    std::filesystem::remove(side, error);
    station::fail("cannot write " + file.string() + ": " + error.message());
  }
}

// Reads the arguments from left to right; a repeated option overwrites its earlier value. --help
// does not end the reading, so a wrong argument after it still fails.
StatusOptions parseStatusOptions(const std::vector<std::string>& arguments) {
  StatusOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // Moves the loop's own index on, so the value is not read again as an option: with "--output
    // web", i goes from 0 to 1 here and the loop carries on at 2. The next argument is taken
    // whatever it looks like, even when it starts with a dash.
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) {
        station::failWrongInput(a + " needs a value (status --help)");
      }
      return arguments[++i];
    };
    if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--version") {
      options.version = true;
    } else if (a == "--output") {
      options.output = value();
    } else if (a == "--serve") {
      options.serve = value();
    } else if (a == "--loop") {
      options.loop = value();
      if (options.loop != "started" && options.loop != "stopped") {
        station::failWrongInput("--loop takes started or stopped");
      }
    } else if (a == "--update") {
      options.update = value();
      if (options.update != "done" && options.update != "failed") {
        station::failWrongInput("--update takes done or failed");
      }
    } else if (a == "--reason") {
      options.reason = value();
    } else {
      station::failWrongInput("unknown argument \"" + a + "\" (status --help)");
    }
  }
  return options;
}

// Only a reference to the stream is kept, so it must outlive the program object.
StatusProgram::StatusProgram(StatusOptions options, std::ostream& errors)
    : options_(std::move(options)), errors_(errors) {}

Overview StatusProgram::run(Seconds now) {
  Overview o = overview(now);
  writePages(o, now);
  // Comes after the pages: a failure thrown while writing them ends the run before any event is
  // handed on.
  notifyEvents(notifyCommand_, eventsOf(o), options_.output / "notified", now);
  return o;
}

Overview StatusProgram::overview(Seconds now) {
  // Making "passes" also makes the output directory above it, where the store's file is opened
  // next.
  makeDirectory(options_.output / "passes");
  Store store(options_.output / "status.db");
  if (!options_.loop.empty()) {
    // The fact reads "stopped: REASON", or the bare word when no reason was given. The code below
    // cuts the reason off again at fixed offsets, so the ": " must stay as it is.
    store.setFact("loop", {options_.loop + (options_.reason.empty() ? "" : ": " + options_.reason), now});
  }
  if (!options_.update.empty()) {
    store.setFact("update", {options_.update + (options_.reason.empty() ? "" : ": " + options_.reason), now});
  }
  // What the batch files said is said once, not again at each rewrite of the server.
  options_.loop.clear();
  options_.update.clear();
  StationView view = readStation(now);
  // Taken anew at each run, so a changed setting holds from the next run of a serving program.
  notifyCommand_ = view.notifyCommand;
  port_ = view.statusPort;

  // The store's passes, and the listed ones over them: a listed pass keeps the track it was given.
  std::vector<StoredPass> stored = store.passes();
  // Where each pass sits in rows. Rows begins as a copy of stored, so a stored pass has the same
  // index in both; new passes are appended behind them and existing ones must not be moved.
  std::map<std::string, std::size_t> byKey;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    byKey[passKey(stored[i].pass)] = i;
  }
  // Points into view.satellites, which must not change while this map is in use.
  std::map<std::string, const Satellite*> satellites;
  for (const Satellite& s : view.satellites) {
    satellites[s.name] = &s;
  }
  std::vector<StoredPass> rows = stored;
  for (Pass& p : view.listed) {
    const auto known = byKey.find(passKey(p));
    if (known != byKey.end() && !stored[known->second].pass.track.empty()) {
      const Pass& before = stored[known->second].pass;
      // Only what the track yields is carried over; LOS, status and the reason for passing over
      // come from the present listing.
      p.track = before.track, p.highest = before.highest;
      p.aosAzimuth = before.aosAzimuth, p.losAzimuth = before.losAzimuth;
    } else if (const auto s = satellites.find(p.satellite);
               s != satellites.end() && s->second->elements && view.site && p.los > p.aos) {
      // Without elements, a site or an LOS after the AOS, the pass keeps the listing's elevation
      // figure and has no track. An empty track is not taken as known, so the next run tries
      // again.
      computeTrack(p, *s->second->elements, *view.site);
    }
    if (known != byKey.end()) {
      rows[known->second].pass = p;
    } else {
      byKey[passKey(p)] = rows.size();
      rows.push_back(StoredPass{p, {}, {}});
    }
  }
  // Holds stored passes that have left the listing as well, so the history reaches back beyond the
  // present AOS.DMP.
  std::vector<Pass> known;
  known.reserve(rows.size());
  for (const StoredPass& r : rows) {
    known.push_back(r.pass);
  }

  Overview o;
  o.now = now;
  o.history = joinHistory(known, view.logs, now, view.launchLead, view.expectedCalls);
  for (const HistoryEntry& e : o.history) {
    const auto at = byKey.find(passKey(e.pass));
    if (at != byKey.end()) {
      rows[at->second].outcome = std::string(outcomeName(e.outcome));
      rows[at->second].detail = e.detail;
    } else {
      // The history can hold a pass that neither the store nor the listing has; it gets a row of
      // its own and is stored with its outcome.
      byKey[passKey(e.pass)] = rows.size();
      rows.push_back({e.pass, std::string(outcomeName(e.outcome)), e.detail});
    }
  }
  std::vector<StoredPass> changed;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Relies on the shared order of rows and stored. With 3 stored and 5 rows, rows 3 and 4 are
    // new and saved without a comparison, rows 0 to 2 only when they differ.
    if (i >= stored.size() || !sameRow(rows[i], stored[i])) {
      changed.push_back(rows[i]);
    }
  }
  store.save(changed);

  // Coming passes: the listing's passes whose AOS is still to come.
  for (std::size_t i = 0; i < view.listed.size(); ++i) {
    const Pass& p = view.listed[i];
    if (p.aos > now) {
      if (view.next && *view.next == i) {
        // view.next counts in the listing, o.next in the coming passes. With two passes over and
        // view.next at 3, one coming pass has been added when the loop gets there, so o.next
        // becomes 1. It must be set before the push.
        o.next = o.coming.size();
      }
      o.coming.push_back(p);
    }
  }
  if (view.current) {
    o.current = view.listed[*view.current];
  }
  if (!view.listed.empty()) {
    // Looks for the latest LOS instead of taking the last entry, so the listing need not be in
    // order. An LOS 36 hours ahead gives 1.5 days; one in the past gives 0.
    const Seconds last = std::max_element(view.listed.begin(), view.listed.end(), [](const Pass& a, const Pass& b) {
                           return a.los < b.los;
                         })->los;
    o.listingDaysLeft = std::max<double>(0.0, static_cast<double>(last - now) / 86400.0);
  }
  for (const Satellite& s : view.satellites) {
    SatelliteSummary summary;
    summary.name = s.name, summary.catalogNumber = s.catalogNumber;
    if (s.elements) {
      summary.elementEpoch = static_cast<Seconds>(std::llround(s.elements->epoch().unixSeconds));
      summary.elementAgeDays = static_cast<double>(now - *summary.elementEpoch) / 86400.0;
    }
    summary.downlink = s.downlink, summary.uplink = s.uplink;
    for (const HistoryEntry& e : o.history) {
      // Ending the loop here relies on the history being newest first. A pass five days old counts
      // in both sums, one twelve days old only in the 30-day sum, and a pass passed over in
      // neither.
      if (e.pass.aos < now - 30 * 86400) {
        break;
      }
      if (e.pass.satellite != s.name || e.outcome == Outcome::passedOver) {
        continue;
      }
      const bool heard = e.outcome == Outcome::heard;
      ++summary.passes30, summary.heard30 += heard;
      if (e.pass.aos >= now - 7 * 86400) {
        ++summary.passes7, summary.heard7 += heard;
      }
    }
    o.satellites.push_back(std::move(summary));
  }
  o.lastUpdate = view.listingTime;
  if (const auto update = store.fact("update")) {
    // The later of the listing's file time and the recorded update; without a listing the 0 lets
    // the update's time stand.
    o.lastUpdate = std::max(update->time, o.lastUpdate.value_or(0));
    if (update->value.starts_with("failed")) {
      o.updateFailed = true;
      // "failed: " is eight characters long, so "failed: no line" leaves "no line", while the bare
      // "failed" gets the default text.
      o.updateText = update->value.size() > 8 ? update->value.substr(8) : "no reason given";
    }
  }
  o.warnings = view.warnings;
  o.missing = view.missing;
  o.horizon = view.horizon;
  o.ageLimitDays = view.ageLimitDays;

  // What the station does now.
  // The loop's end: the last word of the kit's loop (its line in STATION.LOG, or its --loop stopped), unless it
  // has said it started since.
  std::optional<StationFact> stopped;
  Seconds started = 0;
  if (const auto loop = store.fact("loop")) {
    if (loop->value.starts_with("stopped")) {
      // "stopped: " is nine characters long. In this branch started stays 0, so the log's loop
      // lines are held against the time of the stop alone.
      stopped = StationFact{loop->value.size() > 9 ? loop->value.substr(9) : std::string(), loop->time};
    } else {
      started = loop->time;
    }
  }
  for (const FaultRecord& f : view.logs.faults) {
    // Keeps the latest stop. With a start at 1000, a loop line at 900 is skipped as belonging to
    // an earlier run, and one at 1500 sets the stop.
    if (f.satellite == "loop" && f.time >= started && (!stopped || f.time > stopped->time)) {
      stopped = StationFact{f.reason, f.time};
    }
  }
  // A stop outranks the pass in progress and the countdown: those follow from the listing and the
  // clock, and would go on showing after the loop has ended.
  if (stopped && stopped->time >= started) {
    o.state = "stopped";
    o.stateText = "The station's loop stopped at " + localText(stopped->time) +
                  (stopped->value.empty() ? std::string(".") : ": " + stopped->value);
  } else if (o.current) {
    o.state = "in-progress";
    o.stateText = "Pass of " + o.current->satellite + " in progress, until " + localText(o.current->los) + ".";
  } else if (o.next) {
    o.state = "counting-down";
    o.stateText = "Counting down to " + o.coming[*o.next].satellite + ".";
  } else {
    o.state = "out-of-passes";
    o.stateText = "Out of passes: the listing holds no pass to come.";
  }
  // The traces the tracker left: traces/NAME-YYYYMMDDTHHMMSSZ.csv, begun before the pass's AOS (at the launch or
  // the pre-position), each the trace of the first pass of that name still up when it began.
  std::map<std::string, std::vector<const Pass*>> byName;
  const auto nameOf = [](const Pass& p) {
    // Takes the name from the page path so that it is spelled with the same replaced characters:
    // "passes/SAT1-20261221T045433Z.html" loses the seven characters of "passes/" and all from the
    // last dash, leaving "SAT1". The last dash is sought because a name may hold dashes itself.
    const std::string page = passPagePath(p);
    return page.substr(7, page.rfind('-') - 7);
  };
  for (const Pass& p : o.coming) {
    byName[nameOf(p)].push_back(&p);
  }
  for (const HistoryEntry& e : o.history) {
    byName[nameOf(e.pass)].push_back(&e.pass);
  }
  // The map outlives a run while the program serves, so entries of the previous run are dropped
  // first.
  traces_.clear();
  std::error_code error;
  // With the error code, a missing traces directory ends the loop at once instead of throwing.
  for (std::filesystem::directory_iterator it("traces", error), end; !error && it != end; it.increment(error)) {
    const std::string file = it->path().filename().string();
    const auto dash = file.rfind('-');
    std::tm tm{};
    // From the dash on there must be 21 characters: the dash, 16 of time and 4 of ".csv".
    // "SAT1-20261221T045000Z.csv" has its dash at 4 and is 25 long. Other files are left aside.
    if (dash == std::string::npos || file.size() != dash + 21 || !file.ends_with(".csv") ||
        !strptime(file.substr(dash + 1, 16).c_str(), "%Y%m%dT%H%M%SZ", &tm)) {
      continue;
    }
    // The name's time is UTC, hence timegm() and not mktime(), which would read it as local time.
    const Seconds begun = static_cast<Seconds>(timegm(&tm));
    const Pass* best = nullptr;
    for (const Pass* p : byName[file.substr(0, dash)]) {
      // A trace begun at 04:50 fits a pass from 04:54:33 to 05:05, since it began at most 20
      // minutes before the AOS and not after the LOS. A pass with its AOS at 06:30 takes traces
      // from 06:10 on. If several fit, the one that ends first gets it.
      if (p->los >= begun && begun >= p->aos - 20 * 60 && (!best || p->los < best->los)) {
        best = p;
      }
    }
    if (best) {
      traces_[passPagePath(*best)] = it->path();
    }
  }
  return o;
}

TraceReading StatusProgram::traceOf(const Pass& pass) {
  // Finds only what the latest overview() entered; a pass without a trace gives an empty reading.
  const auto file = traces_.find(passPagePath(pass));
  if (file == traces_.end()) {
    return {};
  }
  std::ifstream in(file->second, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TraceReading reading;
  reading.rows = readTrace(text, "traces/" + file->second.filename().string(), reading.unreadable);
  return reading;
}

void StatusProgram::writePages(const Overview& o, Seconds now) {
  const std::filesystem::path& out = options_.output;
  // Pages of passes: the coming ones and those of the last two days are written anew; an older one only
  // when it is missing (it no longer changes).
  for (const Pass& p : o.coming) {
    // A coming pass has no outcome yet, hence the null pointer.
    writeWhenChanged(out / passPagePath(p), renderPassPage(o, p, nullptr, traceOf(p)));
  }
  // The pages there are, from one reading of the directory: a year of passes is ten thousand of them.
  std::set<std::string> existing;
  std::error_code error;
  for (std::filesystem::directory_iterator it(out / "passes", error), end; !error && it != end; it.increment(error)) {
    // The prefix makes the names comparable with what passPagePath() returns.
    existing.insert("passes/" + it->path().filename().string());
  }
  for (const HistoryEntry& e : o.history) {
    const std::string page = passPagePath(e.pass);
    if (e.pass.aos >= now - 2 * 86400 || !existing.count(page)) {
      writeWhenChanged(out / page, renderPassPage(o, e.pass, &e, traceOf(e.pass)));
    }
  }
  // The history by month: the months of the last two days written anew, an older one only when missing.
  makeDirectory(out / "history");
  std::set<std::string> months, recent;
  for (const HistoryEntry& e : o.history) {
    const std::string month = historyMonth(e.pass.aos);
    // Only the first entry of each month passes the insert, and with the newest first that is the
    // month's latest pass. If January's last pass was on the 31st at 23:00, its page is still
    // rewritten on 2 February at 10:00, 35 hours later, but not a day after that.
    if (months.insert(month).second &&
        (e.pass.aos >= now - 2 * 86400 || !std::filesystem::exists(out / "history" / (month + ".html"), error))) {
      recent.insert(month);
    }
  }
  // The present month gets its page even before its first pass.
  recent.insert(historyMonth(now));
  for (const std::string& month : recent) {
    writeAtomically(out / "history" / (month + ".html"), renderHistoryMonth(o, month));
  }
  writeAtomically(out / "history.html", renderHistoryIndex(o));
  writeAtomically(out / "status.json", renderJson(o));
  // The main page goes last, after the pass and month pages have been written.
  writeAtomically(out / "index.html", renderIndex(o));
}

} // namespace status
