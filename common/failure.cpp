/*
 * Throws a message as an exception that carries its source location and whether wrong input caused
 * it; both helpers end in a throw.
 */
#include "common/failure.h"

namespace station {

Failure::Failure(std::string_view message, std::source_location where, bool wrongInput)
    : std::runtime_error(std::string(message)), where_(where), wrongInput_(wrongInput) {}

void fail(std::string_view message, std::source_location where) {
  throw Failure(message, where);
}

void failWrongInput(std::string_view message, std::source_location where) {
  throw Failure(message, where, true);
}

} // namespace station
