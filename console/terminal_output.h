#pragma once
// Bytes to the terminal or to whatever standard output is.

#include <string_view>

namespace station {

// Writes all of `bytes` to `fd`, going on after interruptions; gives up silently when the file is gone.
void writeAll(int fd, std::string_view bytes);

} // namespace station
