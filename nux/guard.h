#pragma once
// The pass guard: polls the TNC for its heard stations during a pass, shows the polls left and the latest TNC
// lines, and reports the outcome in ABORT.NUX and LOG.NUX.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "console/console.h"
#include "devices/files.h"
#include "devices/serial_port.h"
#include "station/nux_settings.h"

namespace station {

struct GuardState {
  std::string logLabel;
  std::string receivedText; // everything the TNC sent, line feeds removed
  std::string partialLine;  // what arrived since the last carriage return
  std::array<std::string, 4> ringLines;
  int ringIndex = 0; // slot filled last, 1-3; 0 before the first or after slot 4
  float retriesLeft = 0;
  float lastRetryShown = 0;
  bool passHeard = false;
  std::string outcome;
  std::string startStamp;
  std::string endTime;
};

class Guard {
public:
  static constexpr std::string_view title = "NUX  Satellite Pass Guard";
  static constexpr std::string_view fixedText = "Polling TNC for MHeard";
  static constexpr std::string_view prompt = "(A)bort NUX Program or (Z)ap satellite pass";
  static_assert(title.size() == 25 && fixedText.size() == 22 && prompt.size() == 43);

  Guard(Clock& clock, Console& console, Channels& channels, SerialDevices& devices);

  // Configuration and polling cycle.
  void readGuardConfig(); // NUX.CFG into config()
  // The text before the first ";", trailing blanks removed; a line without ";" is "Illegal function call".
  static std::string cutAtSemicolon(std::string_view line);
  // The whole run, from NUX.CFG to the log line and the cleared screen.
  void runGuard();
  void openTncPort(std::string_view portSpec);
  void drainTncPort();
  void pollTnc();
  // Reads what has arrived from the TNC, without waiting, into the received text and the ring of lines.
  void takeArrivedText();
  void matchExpectedCalls();
  void waitBetweenPolls(float waitSeconds);

  // Screen.
  void drawGuardFrame();
  void showRetriesLeft();
  void showRingLines();

  // Log and abort marker.
  void writeAbortMarker();
  void appendLogLine();

  GuardConfig& config() { return config_; }
  GuardState& state() { return state_; }

private:
  static constexpr int tncChannel = 1;
  static constexpr int abortChannel = 1;
  static constexpr int logChannel = 2;

  SerialPort& tnc() { return channels_.serialPort(tncChannel); }

  Clock& clock_;
  Console& console_;
  Channels& channels_;
  SerialDevices& devices_;
  GuardConfig config_;
  GuardState state_;
};

} // namespace station
