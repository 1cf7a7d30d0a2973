#pragma once
// A TNC for end-to-end tests of the guard: a pseudo-terminal pair whose slave path is given to the program as
// COM1 and whose master the test drives, reading what the program sends (with a deadline) and writing answers.
// And the simulated TNC (tnc-sim) run as its own process.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace station::test {

class PtyTnc {
public:
  // Opens the pair. The slave is held open here too and set raw, so the program may open and close it freely.
  PtyTnc();
  ~PtyTnc();
  PtyTnc(const PtyTnc&) = delete;
  PtyTnc& operator=(const PtyTnc&) = delete;

  const std::string& slavePath() const { return slavePath_; }

  // Reads what the program sends until everything it has sent holds `wanted` `count` times, or the deadline
  // passes; false then.
  bool waitFor(std::string_view wanted, int count = 1,
               std::chrono::milliseconds deadline = std::chrono::milliseconds(5000));
  // Reads whatever the program has sent and not yet been read, without waiting.
  void readAvailable();
  // Everything the program has sent so far (as far as waitFor has read it).
  const std::string& received() const { return received_; }
  // Writes bytes to the program, as the TNC sends them.
  void send(std::string_view bytes);

private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  std::string received_;
};

// tnc-sim run as a process with the given options; killed when the object goes.
class TncSimulator {
public:
  explicit TncSimulator(const std::vector<std::string>& options);
  ~TncSimulator();
  TncSimulator(const TncSimulator&) = delete;
  TncSimulator& operator=(const TncSimulator&) = delete;

  // The slave path it printed; empty when it did not start.
  const std::string& slavePath() const { return slavePath_; }

private:
  int pid_ = -1;
  int output_ = -1;
  std::string slavePath_;
};

// Occurrences of `wanted` in `text`.
int countOf(std::string_view text, std::string_view wanted);

} // namespace station::test
