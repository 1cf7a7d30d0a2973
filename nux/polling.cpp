// Configuration and the polling cycle of the guard.

#include <algorithm>
#include <cmath>

#include "nux/guard.h"
#include "runtime/environment.h"
#include "runtime/failure.h"
#include "runtime/number_text.h"
#include "runtime/text.h"

namespace station {

Guard::Guard(Clock& clock, Console& console, Channels& channels, SerialDevices& devices)
    : clock_(clock), console_(console), channels_(channels), devices_(devices) {}

void Guard::readGuardConfig() {
  config_ = station::readGuardConfig(channels_);
}

std::string Guard::cutAtSemicolon(std::string_view line) {
  return settingText(line);
}

void Guard::runGuard() {
  state_.logLabel = environmentValue("NUX");
  readGuardConfig();
  drawGuardFrame();
  openTncPort(config_.portSpec);
  tnc().sendText("\r", false);
  tnc().sendText(config_.initCommand, true);
  drainTncPort();
  ClockReading start = clock_.read();
  state_.startStamp = dateText(start) + "  " + timeText(start);
  console_.screen().setColours(14);

  bool aborted = false;
  for (state_.retriesLeft = config_.retryCount; state_.retriesLeft >= 1; state_.retriesLeft -= 1) {
    showRetriesLeft();
    state_.lastRetryShown = state_.retriesLeft;
    std::string key = console_.pollKey();
    if (key == "A" || key == "a") {
      state_.outcome = "Aborted";
      aborted = true;
      break;
    }
    if (key == "Z" || key == "z") {
      state_.outcome = "Zapped";
      break;
    }
    pollTnc();
    showRingLines();
    matchExpectedCalls();
    waitBetweenPolls(config_.waitSeconds);
  }
  // The polls are used up: the answer to the last one arrived during its wait, and is read and searched as a
  // poll reads and searches, before the port is closed.
  if (state_.outcome.empty() && state_.lastRetryShown >= 1) {
    takeArrivedText();
    showRingLines();
    matchExpectedCalls();
  }

  if (!aborted) {
    channels_.closeAllFiles();
    if (!state_.passHeard) {
      writeAbortMarker();
    }
    if (state_.outcome.empty()) {
      state_.outcome = "No MHeard";
    }
  }
  state_.endTime = timeText(clock_);
  appendLogLine();
  console_.screen().clearScreen();
  console_.present();
}

void Guard::openTncPort(std::string_view portSpec) {
  std::string specWithOptions(portSpec);
  specWithOptions += fixedPortOptions;
  channels_.attachSerialPort(tncChannel, openSerialPort(devices_, specWithOptions));
}

void Guard::drainTncPort() {
  SerialPort& port = tnc();
  while (!port.receiveBufferEmpty()) {
    state_.receivedText.assign(1, static_cast<char>(port.receiveCharacter()));
  }
}

void Guard::pollTnc() {
  tnc().sendText(config_.heardCommand, true);
  takeArrivedText();
}

void Guard::takeArrivedText() {
  SerialPort& port = tnc();
  while (!port.receiveBufferEmpty()) {
    char c = static_cast<char>(port.receiveCharacter());
    if (c == '\n') {
      continue; // line feeds are dropped: they take no part in the text or its lines
    }
    appendText(state_.receivedText, std::string_view(&c, 1));
    if (c != '\r') {
      state_.partialLine += c;
    } else {
      state_.ringIndex += 1;
      state_.ringLines[static_cast<std::size_t>(state_.ringIndex - 1)] = std::move(state_.partialLine);
      state_.partialLine.clear();
    }
    if (state_.ringIndex == 4) {
      state_.ringIndex = 0;
    }
  }
}

void Guard::matchExpectedCalls() {
  for (const std::string& call : config_.expectedCalls) {
    if (findText(state_.receivedText, call) > 1) {
      state_.retriesLeft = 1;
      state_.passHeard = true;
      state_.outcome = "Pass OK";
    }
  }
}

void Guard::waitBetweenPolls(float waitSeconds) {
  // The screen is brought up to date before the processor is given up; then the wait sleeps for what is left
  // (a second at most, so a clock set meanwhile is noticed) and tests its end by the clock, so a wait across
  // midnight ends there.
  console_.present();
  float t0 = secondsSinceMidnight(clock_);
  while (true) {
    float passed = std::fabs(secondsSinceMidnight(clock_) - t0);
    double left = static_cast<double>(waitSeconds) - static_cast<double>(passed);
    if (left <= 0) {
      return;
    }
    // Never past midnight, where the wait ends by the midnight rule.
    const double untilMidnight = 86400.0 - static_cast<double>(secondsSinceMidnight(clock_));
    const double slice = std::min(left, untilMidnight);
    clock_.sleepFor(static_cast<int>(std::clamp(std::ceil(slice * 1000), 1.0, 1000.0)));
    // A program stopped and continued, or a window resized, during a long wait is answered within a second.
    console_.present();
  }
}

} // namespace station
