/*
 * Reads one environment variable after checking its name; unset and empty give the same result.
 */
#include "runtime/environment.h"

#include <cstdlib>

#include "runtime/failure.h"

namespace station {

std::string environmentValue(std::string_view name) {
  // The length 3 keeps the NUL in the set.
  if (name.empty() || name.find_first_of(std::string_view(" =\0", 3)) != std::string_view::npos) {
    fail(message::illegalFunctionCall);
  }
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : std::string(value);
}

} // namespace station
