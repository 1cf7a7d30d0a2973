// The outcome of a run: the abort marker for the batch files and the running log.

#include "nux/guard.h"
#include "station/abort_marker.h"
#include "station/guard_log.h"

namespace station {

void Guard::writeAbortMarker() {
  channels_.openTextFile("ABORT.NUX", abortChannel, FileMode::Output);
  channels_.writeText(abortChannel, abortMarkerText(clock_.read(), state_.receivedText), false);
  channels_.closeAllFiles();
}

void Guard::appendLogLine() {
  channels_.openTextFile("LOG.NUX", logChannel, FileMode::Append);
  const float retries = config_.retryCount - state_.lastRetryShown;
  channels_.writeText(logChannel,
                      guardLogLine(state_.logLabel, state_.startStamp, state_.endTime, retries, state_.outcome), true);
  channels_.closeAllFiles();
}

} // namespace station
