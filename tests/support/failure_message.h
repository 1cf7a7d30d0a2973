#pragma once
// The message of the failure an action raises, for tests that check which failure comes.

#include <functional>
#include <string>

#include "runtime/failure.h"

namespace station::test {

// The failure's message, or "no failure" when the action ends normally.
inline std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return std::string(failure.message());
  }
  return "no failure";
}

} // namespace station::test
