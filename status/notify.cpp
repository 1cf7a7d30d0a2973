#include "status/notify.h"

#include "station/station_log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace status {

namespace {

constexpr Seconds eventAge = 86400;

// How a finished command went: "" when it succeeded.
// A value from a station file as one line: a line break or a control byte in a reason or the TNC's text must not
// reach a header or a line the command writes.
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      c = ' ';
    }
  }
  return text;
}

std::string runCommand(const std::string& command, const Event& event, int limitSeconds) {
  const std::string line = eventLine(event) + "\n";
  int input[2];
  if (::pipe(input) != 0) {
    return "no pipe for its input";
  }
  const std::string aos = event.aos ? isoUtc(event.aos) : std::string();
  // The child's environment is made before the fork: the server's threads may hold a lock of the C library,
  // and after the fork the child does nothing but what is safe there.
  std::vector<std::string> settings = {"STATION_EVENT=" + event.kind, "STATION_SATELLITE=" + oneLine(event.satellite),
                                       "STATION_AOS=" + aos, "STATION_TEXT=" + oneLine(event.text)};
  std::vector<char*> environment;
  for (char** e = environ; *e; ++e) {
    const std::string_view name = std::string_view(*e).substr(0, std::string_view(*e).find('=') + 1);
    if (std::none_of(settings.begin(), settings.end(), [&](const std::string& s) { return s.starts_with(name); })) {
      environment.push_back(*e);
    }
  }
  for (std::string& s : settings) {
    environment.push_back(s.data());
  }
  environment.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(input[0]);
    ::close(input[1]);
    return "could not be started";
  }
  if (child == 0) {
    ::setpgid(0, 0);
    ::dup2(input[0], 0);
    // status ignores SIGPIPE for its own writes; the command's pipelines end as a shell's do.
    ::signal(SIGPIPE, SIG_DFL);
    // Nothing of status reaches the command but its input and output: not the server's sockets, not the store.
    ::close_range(3, ~0U, 0);
    const char* const shell[] = {"sh", "-c", command.c_str(), nullptr};
    ::execve("/bin/sh", const_cast<char* const*>(shell), environment.data());
    ::_exit(127);
  }
  ::setpgid(child, child);
  ::close(input[0]);
  // A command that does not read its input must not stop the run.
  ::signal(SIGPIPE, SIG_IGN);
  [[maybe_unused]] const ssize_t written = ::write(input[1], line.data(), line.size());
  ::close(input[1]);
  const auto deadline = std::chrono::system_clock::now() + std::chrono::seconds(limitSeconds);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) {
      break;
    }
    if (std::chrono::system_clock::now() >= deadline) {
      ::kill(-child, SIGKILL);
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return "still running after " + std::to_string(limitSeconds) + " s: ended";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    return {};
  }
  if (WIFEXITED(status)) {
    return "failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  }
  return "ended by signal " + std::to_string(WTERMSIG(status));
}

// A line in STATION.LOG: date, time, who, what.
void logFailure(const std::string& text, Seconds now) {
  const station::StationLogEntry entry{station::localFields(static_cast<std::time_t>(now)), "status", text};
  std::ofstream log("STATION.LOG", std::ios::binary | std::ios::app);
  log << station::stationLogLine(entry) << "\r\n";
}

} // namespace

std::vector<Event> eventsOf(const Overview& o) {
  std::vector<Event> events;
  for (const HistoryEntry& e : o.history) {
    if (e.pass.los < o.now - eventAge) {
      break;
    }
    std::string kind;
    switch (e.outcome) {
    case Outcome::heard:
      kind = "heard";
      break;
    case Outcome::notHeard:
      kind = "not-heard";
      break;
    case Outcome::fault:
      kind = "fault";
      break;
    case Outcome::missed:
      kind = "missed";
      break;
    default:
      continue;
    }
    events.push_back({kind, e.pass.satellite, e.pass.aos, e.pass.los,
                      "pass of " + e.pass.satellite + " at " + localText(e.pass.aos) + ": " + kind + ", " + e.detail,
                      kind + " " + e.pass.satellite + " " + isoUtc(e.pass.aos)});
  }
  if (o.state == "stopped") {
    events.push_back({"stopped", "", 0, o.now, o.stateText, "stopped " + o.stateText});
  }
  if (o.coming.empty()) {
    events.push_back({"out-of-passes", "", 0, o.now, "the station has no passes to come",
                      "out-of-passes " + (o.history.empty() ? std::string() : isoUtc(o.history.front().pass.aos))});
  } else if (o.listingDaysLeft && *o.listingDaysLeft < 1.0) {
    const Pass& last = o.coming.back();
    events.push_back({"listing-ends", "", 0, o.now,
                      "the listing ends " + localText(last.los) + ": bring new elements or a new listing",
                      "listing-ends " + isoUtc(last.los)});
  }
  for (const SatelliteSummary& s : o.satellites) {
    if (s.elementAgeDays && *s.elementAgeDays > o.ageLimitDays) {
      char text[96];
      std::snprintf(text, sizeof text, " are %.1f days old (the age limit is %.0f days)", *s.elementAgeDays,
                    o.ageLimitDays);
      events.push_back({"elements-old", s.name, 0, o.now, "the elements of " + s.name + text,
                        "elements-old " + s.name + " " + (s.elementEpoch ? isoUtc(*s.elementEpoch) : "")});
    }
  }
  if (o.updateFailed) {
    events.push_back({"update-failed", "", 0, o.now, "the update failed: " + o.updateText,
                      "update-failed " + (o.lastUpdate ? isoUtc(*o.lastUpdate) : std::string()) + " " + o.updateText});
  }
  return events;
}

std::string eventLine(const Event& e) {
  std::string line = e.kind;
  if (!e.satellite.empty()) {
    line += " " + e.satellite;
  }
  if (e.aos) {
    line += " " + isoUtc(e.aos);
  }
  return oneLine(line + ": " + e.text);
}

void notifyEvents(const std::string& command, const std::vector<Event>& events, const std::filesystem::path& stateFile,
                  Seconds now, int limitSeconds) {
  if (command.empty() || events.empty()) {
    return;
  }
  const std::string lockName = stateFile.string() + ".lock";
  const int lock = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
    logFailure("notify: the state file " + stateFile.string() + " could not be locked", now);
    if (lock >= 0) {
      ::close(lock);
    }
    return;
  }
  std::set<std::string> done;
  std::vector<std::string> kept;
  {
    std::ifstream in(stateFile);
    for (std::string line; std::getline(in, line);) {
      if (done.insert(line).second) {
        kept.push_back(line);
      }
    }
  }
  for (const Event& e : events) {
    // Stale keys are the ones no run produces any more; a key is new only when not handed over before.
    if (done.count(e.key)) {
      continue;
    }
    const std::string result = runCommand(command, e, limitSeconds);
    if (!result.empty()) {
      logFailure("notify: the command for the event " + e.kind + (e.satellite.empty() ? "" : " of " + e.satellite) +
                     " " + result,
                 now);
    }
    done.insert(e.key);
    kept.push_back(e.key);
  }
  // The newest keys are kept: a few thousand lines cover far more than the day events reach back.
  if (kept.size() > 5000) {
    kept.erase(kept.begin(), kept.end() - 5000);
  }
  const std::filesystem::path side = stateFile.string() + ".new";
  {
    std::ofstream out(side, std::ios::binary | std::ios::trunc);
    for (const std::string& k : kept) {
      out << k << '\n';
    }
  }
  std::error_code ignored;
  std::filesystem::rename(side, stateFile, ignored);
  ::close(lock);
}

} // namespace status
