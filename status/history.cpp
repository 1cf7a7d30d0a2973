#include "status/history.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "station/next_pass.h"

namespace status {

namespace {

// How far before AOS (beyond the launch lead) and after LOS a record may lie and still belong to the pass.
constexpr Seconds earlyMargin = 15 * 60;
constexpr Seconds lateMargin = 10 * 60;
// How far the tracker's own AOS may lie from the listing's.
constexpr Seconds trackerAosMargin = 5 * 60;

struct Joined {
  explicit Joined(Pass p) : pass(std::move(p)) {}
  Pass pass;
  const GuardRecord* guard = nullptr;
  const FaultRecord* fault = nullptr;
  const TrackRecord* track = nullptr;
  std::string trackerFault;
};

} // namespace

std::vector<std::string> passedOverReasons(const station::PassTable& table, int32_t count) {
  std::vector<std::string> reasons(static_cast<std::size_t>(std::max(count, 0)));
  if (count < 1) {
    return reasons;
  }
  int32_t previous = 0;
  int32_t now = table[1].aos - 1;
  while (previous < count) {
    const station::PassStep step = station::nextPassStep(table, previous, now);
    const int32_t last = std::min(step.index, count);
    const bool firstPast = now > table[previous + 1].aos;
    if (!firstPast) {
      for (int32_t i = previous + 1; i < last; ++i) {
        reasons[static_cast<std::size_t>(i - 1)] =
            "zav took the " + statusWord(table[last].status) + " pass of " + table[last].satellite + " instead";
      }
      if (!step.taken && step.index <= count) {
        reasons[static_cast<std::size_t>(step.index - 1)] = "marked Delete";
      }
    }
    if (step.taken && step.index <= count) {
      // The loop starts zav again once the pass's AOS has gone by.
      now = std::max(now, table[step.index].aos + 1);
    }
    previous = step.index;
  }
  return reasons;
}

bool guardLabelMatches(std::string_view label, std::string_view satellite) {
  return label == satellite.substr(0, 7);
}

namespace {
// The known passes by the three ways the logs name a satellite, each list in AOS order, so that a record is
// matched among the few passes near its time.
class PassIndex {
public:
  enum Naming { exact, guardLabel, batchName };
  explicit PassIndex(std::vector<Joined>& passes) : passes_(passes) {}

  void add(std::size_t index) {
    const std::string& s = passes_[index].pass.satellite;
    insert(byName_[exact][s], index);
    insert(byName_[guardLabel][s.substr(0, 7)], index);
    insert(byName_[batchName][station::batchFileName(s)], index);
  }

  // The pass named so whose window [AOS - before, LOS + after] holds `time`, its AOS nearest to `aosGuess`.
  std::optional<std::size_t> nearest(Naming naming, const std::string& name, Seconds time, Seconds aosGuess,
                                     Seconds before, Seconds after) const {
    const auto list = byName_[naming].find(name);
    if (list == byName_[naming].end()) {
      return std::nullopt;
    }
    const std::vector<std::size_t>& v = list->second;
    auto it = std::lower_bound(v.begin(), v.end(), time - after - longestPass,
                               [&](std::size_t i, Seconds t) { return passes_[i].pass.aos < t; });
    std::optional<std::size_t> best;
    for (; it != v.end() && passes_[*it].pass.aos <= time + before; ++it) {
      const Pass& p = passes_[*it].pass;
      if (time < p.aos - before || time > p.los + after) {
        continue;
      }
      if (!best || std::llabs(p.aos - aosGuess) < std::llabs(passes_[*best].pass.aos - aosGuess)) {
        best = *it;
      }
    }
    return best;
  }

private:
  static constexpr Seconds longestPass = 6 * 3600;
  void insert(std::vector<std::size_t>& v, std::size_t index) {
    const Seconds aos = passes_[index].pass.aos;
    v.insert(
        std::upper_bound(v.begin(), v.end(), aos, [&](Seconds t, std::size_t i) { return t < passes_[i].pass.aos; }),
        index);
  }
  std::vector<Joined>& passes_;
  std::map<std::string, std::vector<std::size_t>> byName_[3];
};

std::string pollText(int retries) {
  return "poll " + std::to_string(retries + 1);
}

// The calls of NUX.CFG a pass can have been heard by: the guard matches each line's text, and an empty line
// matches nothing. Blanks around a call are dropped for reading, and a call listed twice is named once.
std::vector<std::string> callsToName(const std::vector<std::string>& expectedCalls) {
  std::vector<std::string> calls;
  for (const std::string& line : expectedCalls) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) {
      continue;
    }
    std::string call = line.substr(first, line.find_last_not_of(" \t") + 1 - first);
    if (std::find(calls.begin(), calls.end(), call) == calls.end()) {
      calls.push_back(std::move(call));
    }
  }
  return calls;
}

// " (W1AW)", " (one of W1AW, AO16)", or "" when NUX.CFG is not known.
std::string callsText(const std::vector<std::string>& calls) {
  if (calls.empty()) {
    return "";
  }
  std::string text = calls.size() == 1 ? " (" : " (one of ";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    text += (i ? ", " : "") + calls[i];
  }
  return text + ")";
}
} // namespace

std::vector<HistoryEntry> joinHistory(const std::vector<Pass>& passes, const Logs& logs, Seconds now,
                                      Seconds launchLead, const std::vector<std::string>& expectedCalls) {
  const std::vector<std::string> calls = callsToName(expectedCalls);
  std::vector<Joined> joined;
  joined.reserve(passes.size() + logs.guard.size());
  for (const Pass& p : passes) {
    if (p.aos <= now) {
      joined.emplace_back(p);
    }
  }
  PassIndex index(joined);
  for (std::size_t i = 0; i < joined.size(); ++i) {
    index.add(i);
  }
  const auto added = [&](Pass p) {
    joined.emplace_back(std::move(p));
    index.add(joined.size() - 1);
    return joined.size() - 1;
  };
  const Seconds before = launchLead + earlyMargin;
  // The tracker's pass lines: the tracker found the pass itself, so its AOS is near the listing's.
  for (const TrackRecord& t : logs.track) {
    if (!t.isPass) {
      continue;
    }
    auto j = index.nearest(PassIndex::exact, t.satellite, t.aos, t.aos, trackerAosMargin, 0);
    if (!j) {
      Pass p = passOf(t.satellite, t.aos, t.los);
      p.highest = t.highest;
      j = added(std::move(p));
    }
    joined[*j].track = &t;
  }
  for (const GuardRecord& g : logs.guard) {
    auto j = index.nearest(PassIndex::guardLabel, g.label, g.start, g.start + launchLead, before, 0);
    if (!j) {
      j = added(passOf(g.label, std::min(g.start + launchLead, g.end), g.end));
    }
    if (!joined[*j].guard) {
      joined[*j].guard = &g;
    }
  }
  for (const FaultRecord& f : logs.faults) {
    if (f.satellite == "status" || f.satellite == "loop") {
      continue; // a call for help that failed, or the loop's end: no pass's fault
    }
    auto j = index.nearest(PassIndex::exact, f.satellite, f.time, f.time + launchLead, before, lateMargin);
    if (!j) {
      j = index.nearest(PassIndex::batchName, f.satellite, f.time, f.time + launchLead, before, lateMargin);
    }
    if (!j) {
      j = added(passOf(f.satellite, f.time, f.time));
    }
    if (!joined[*j].fault) {
      joined[*j].fault = &f;
    }
  }
  for (const TrackRecord& t : logs.track) {
    if (t.isPass) {
      continue;
    }
    if (const auto j = index.nearest(PassIndex::exact, t.satellite, t.time, t.time, before, lateMargin);
        j && joined[*j].trackerFault.empty()) {
      joined[*j].trackerFault = t.text;
    }
  }

  std::vector<HistoryEntry> history;
  history.reserve(joined.size());
  for (Joined& j : joined) {
    HistoryEntry e;
    e.pass = std::move(j.pass);
    if (j.fault) {
      e.outcome = Outcome::fault;
      e.detail = j.fault->reason;
    } else if (j.guard) {
      const GuardRecord& g = *j.guard;
      if (g.outcome == "Pass OK") {
        e.outcome = Outcome::heard;
        e.detail = "heard at " + pollText(g.retries) + callsText(calls);
        e.calls = calls;
      } else if (g.outcome == "Zapped") {
        e.outcome = Outcome::zapped;
        e.detail = "zapped by the operator at " + pollText(g.retries);
      } else if (g.outcome == "Aborted") {
        e.outcome = Outcome::aborted;
        e.detail = "aborted by the operator at " + pollText(g.retries);
      } else if (g.outcome == "No MHeard") {
        e.outcome = Outcome::notHeard;
        e.detail = "not heard in " + std::to_string(g.retries + 1) + " polls";
        if (logs.abort && logs.abort->time >= g.start - 60 && logs.abort->time <= g.end + 60) {
          std::string tnc = logs.abort->received;
          std::replace(tnc.begin(), tnc.end(), '\r', ' ');
          if (tnc.size() > 200) {
            tnc = tnc.substr(0, 200) + "...";
          }
          e.detail += tnc.empty() ? "; the TNC sent nothing" : "; the TNC sent: " + tnc;
        }
      } else {
        e.outcome = Outcome::fault;
        e.detail = "the guard ended with \"" + g.outcome + "\"";
      }
    } else if (!e.pass.passedOverBy.empty()) {
      e.outcome = Outcome::passedOver;
      e.detail = e.pass.passedOverBy;
    } else if (now < e.pass.los + lateMargin) {
      continue; // in progress or just over: the guard writes its line when it ends, after LOS
    } else {
      e.outcome = Outcome::missed;
      e.detail = "no record of the pass in LOG.NUX, TRACK.LOG or STATION.LOG";
    }
    if (j.track && j.track->faults > 0) {
      e.detail += "; tracker: " + std::to_string(j.track->faults) + " faults " + j.track->text;
    } else if (!j.trackerFault.empty() && e.outcome != Outcome::fault) {
      e.detail += "; tracker: " + j.trackerFault;
    }
    history.push_back(std::move(e));
  }
  std::stable_sort(history.begin(), history.end(), [](const HistoryEntry& a, const HistoryEntry& b) {
    return a.pass.aos != b.pass.aos ? a.pass.aos > b.pass.aos : a.pass.satellite < b.pass.satellite;
  });
  return history;
}

} // namespace status
