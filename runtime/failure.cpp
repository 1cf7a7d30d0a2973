#include "runtime/failure.h"

namespace station {

Failure::Failure(std::string_view message, std::source_location where)
    : std::runtime_error(std::string(message)), where_(where) {}

void fail(std::string_view message, std::source_location where) {
  throw Failure(message, where);
}

} // namespace station
