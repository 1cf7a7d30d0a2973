#pragma once
// The program status: reads the station of the current directory and writes its pages under the output
// directory, hands new events to the notify command, and with --serve serves the pages over HTTP, writing
// them anew when a station file changes.

#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "status/pages.h"

namespace status {

struct StatusOptions {
  std::filesystem::path output = "status";
  std::optional<std::string> serve; // [ADDRESS:]PORT
  std::string loop;                 // "started" or "stopped": the outer loop says so
  std::string update;               // "done" or "failed": UPDATE.BAT says so
  std::string reason;               // why it stopped or failed
  bool help = false;
  bool version = false;
};

extern const char* const statusUsage;

// Throws the failure for a command line it cannot use.
StatusOptions parseStatusOptions(const std::vector<std::string>& arguments);

class StatusProgram {
public:
  StatusProgram(StatusOptions options, std::ostream& errors);

  // One run at `now`: the pages, the store and the calls for help. Returns the overview written.
  Overview run(Seconds now);
  // Serves the pages until a stop signal; rewrites them when a station file changed (at most once a second)
  // and once a minute as passes come and go.
  void serve();

private:
  Overview overview(Seconds now);
  void writePages(const Overview& overview, Seconds now);
  TraceReading traceOf(const Pass& pass);

  StatusOptions options_;
  std::ostream& errors_;
  std::string notifyCommand_;
  std::string port_;
  std::map<std::string, std::filesystem::path> traces_; // by the pass page's path
};

// Writes a file whole: a side file in the same directory, renamed over the target.
void writeAtomically(const std::filesystem::path& file, std::string_view bytes);
// The same, unless the file holds those bytes already (a rename over a file makes the file system write it out).
void writeWhenChanged(const std::filesystem::path& file, std::string_view bytes);

Seconds systemNow();

} // namespace status
