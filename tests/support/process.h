#pragma once
// Runs a program of the suite (or any program) as its own process for an end-to-end test: in a station
// directory, with extra environment variables, bytes on standard input, optionally under libfaketime, killed
// when it outlives its deadline.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace station::test {

// The path of a built program: STATION_BIN_DIR/name ("zav", "drim", ...).
std::filesystem::path programPath(std::string_view name);
// The same program copied where any user may run it, for tests that run it as another user: the build tree
// may lie in a directory only its owner can enter. The copies go when the test program ends.
std::filesystem::path programPathForAnyUser(std::string_view name);

struct ProcessOptions {
  std::filesystem::path directory;    // the current directory of the run; empty: the test's own
  std::vector<std::string> arguments; // after the program name
  // Set (name, value) or, with no value, removed from the inherited environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  std::string input;                    // standard input; it ends after these bytes
  std::optional<std::string> fakeStart; // runs under `faketime` from this local time ("2026-12-20 10:00:00")
  bool freezeClock = false;             // with fakeStart: the clock stands still (monotonic time still runs)
  std::chrono::milliseconds deadline{10'000};
};

struct ProcessResult {
  std::string output;      // everything written to standard output
  std::string errorOutput; // everything written to standard error
  int exitStatus = -1;     // -1 when it ended by a signal
  int signal = 0;          // the signal that ended it, 0 when it exited
  bool timedOut = false;   // killed at the deadline
};

// The faketime command keeps a semaphore and a shared-memory file named by its process id in /dev/shm and
// removes them when it ends; one killed (a test's deadline, a tmux session ended) leaves them behind, and a later
// faketime given the same process id then refuses to start (exit status 1, "File exists"). Removes those whose
// process is gone; runProcess and TmuxSession call it before they start a program.
void removeStaleFaketimeFiles();

// Runs `program` (a path) and waits for it, at most until the deadline; TZ is UTC unless the options set it.
ProcessResult runProcess(const std::filesystem::path& program, const ProcessOptions& options);

} // namespace station::test
