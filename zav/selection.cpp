// Next-pass selection and the main cycle: the walk through the pass table by the four pass statuses, and the
// countdown that refreshes the screen, reads a key, sounds the alert and launches.

#include <cstdint>

#include "station/pass_clock.h"
#include "zav/scheduler.h"

namespace station {

namespace {
// A times text without its leading and trailing blanks.
std::string trimmedTimes(std::string_view times) {
  const auto first = times.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return {};
  }
  return std::string(times.substr(first, times.find_last_not_of(' ') - first + 1));
}

// Everything the cycle shows and tests changes with the second of the clock's time text (the alert and the
// launch fall on those seconds too), so an iteration sleeps until the next one begins; a key wakes it at once.
// The time text rounds to the nearest second: its second changes when the system clock's reaches one half.
int millisecondsToNextSecond(Clock& clock) {
  const int hundredths = clock.read().hundredths;
  return (hundredths < 50 ? 50 - hundredths : 150 - hundredths) * 10;
}
} // namespace

const PassRecord& Scheduler::entry(int32_t index) const {
  static const PassRecord empty;
  if (index < 1 || index > tableCapacity()) {
    return empty;
  }
  return passTable[index];
}

int32_t Scheduler::tableCapacity() const {
  return passTable.capacity();
}

Next Scheduler::selectNextPass() {
  for (;;) {
    now = currentPassClock(clock_, config.hourOffset);
    if (nextPass >= tableCapacity()) {
      return showOutOfPasses();
    }
    const PassStep step = nextPassStep(passTable, nextPass, now);
    nextPass = step.index;
    if (!step.taken) {
      continue;
    }
    const PassRecord& pass = entry(nextPass);
    note("Next pass: " + pass.satellite + ", AOS in " + std::to_string(int64_t{pass.aos} - now) + " s (" +
         trimmedTimes(pass.timesText) + ")");
    fillPassRows();
    return Next::CountDown;
  }
}

Next Scheduler::runMainCycle() {
  for (;;) {
    now = currentPassClock(clock_, config.hourOffset);
    showDateTime();
    showTimeUntil();
    showPassesRemaining();
    if (static_cast<double>(passCount - nextPass) < static_cast<double>(config.minimumPasses)) {
      note("Too few passes left: " + std::to_string(passCount - nextPass) + " after the next one");
      return runUpdate();
    }
    showNextPass();
    if (const auto next = handleKey()) {
      return *next;
    }
    if (alertDue()) {
      soundAlert();
    }
    // The sum is made in 64 bits, so no setting can make it wrap round.
    const int64_t launchTime = int64_t{now} + config.launchLead;
    if (launchTime > entry(nextPass).aos) {
      return launchPass();
    }
    console_.idle(millisecondsToNextSecond(clock_));
  }
}

} // namespace station
