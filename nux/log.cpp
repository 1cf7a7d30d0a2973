// The outcome of a run: the abort marker for the batch files and the running log.

#include "nux/guard.h"
#include "runtime/formatted_field.h"

namespace station {

void Guard::writeAbortMarker() {
  channels_.openTextFile("ABORT.NUX", abortChannel, FileMode::Output);
  ClockReading now = clock_.read();
  channels_.writeText(abortChannel, dateText(now) + " - " + timeText(now), true);
  channels_.writeText(abortChannel, state_.receivedText, true);
  channels_.closeAllFiles();
}

void Guard::appendLogLine() {
  channels_.openTextFile("LOG.NUX", logChannel, FileMode::Append);
  channels_.writeText(logChannel, formatText("\\     \\ ", state_.logLabel), false);
  channels_.writeText(logChannel, state_.startStamp + " - " + state_.endTime + " : Retries =", false);
  float retries = config_.retryCount - state_.lastRetryShown;
  channels_.writeText(logChannel, formatNumber("###", static_cast<double>(retries)), false);
  channels_.writeText(logChannel, " : Status = " + state_.outcome, true);
  channels_.closeAllFiles();
}

} // namespace station
