#pragma once

#include <string>
#include <string_view>

namespace station {

// The value of an environment variable (exact case), empty when unset. An empty name or one holding a blank
// or "=" is "Illegal function call".
std::string environmentValue(std::string_view name);

} // namespace station
