#pragma once
// The exit status of sked, track and status, one rule for them all: 0 the job was done (warnings do not change it), 1
// it could not be done (element files without the satellite, no pass, a file it cannot write), 2 the command line or
// the settings are wrong.

#include "runtime/failure.h"

namespace station {

inline constexpr int exitDone = 0;
inline constexpr int exitFailed = 1;
inline constexpr int exitWrongInput = 2;

// The status of a run that ended in this failure.
inline int exitStatusOf(const Failure& failure) {
  return failure.wrongInput() ? exitWrongInput : exitFailed;
}

} // namespace station
