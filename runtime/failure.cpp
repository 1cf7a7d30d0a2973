/*
 * Builds and throws the suite's failures; the raising functions differ only in the details they
 * attach to the caller's location.
 */
#include "runtime/failure.h"

namespace station {

Failure::Failure(std::string_view message, std::source_location where, int systemError)
    : std::runtime_error(std::string(message)), where_(where), systemError_(systemError) {}

void fail(std::string_view message, std::source_location where) {
  throw Failure(message, where);
}

void failSystem(std::string_view message, int systemError, std::source_location where) {
  throw Failure(message, where, systemError);
}

void failWrongInput(std::string_view message, std::source_location where) {
  // The mark is set before the throw, which copies the temporary.
  throw Failure(message, where).markWrongInput();
}

} // namespace station
