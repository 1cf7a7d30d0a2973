/*
 * Repeats write(2) on the unsent rest until nothing remains or an error ends it.
 */
#include "console/terminal_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace station {

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      // A non-blocking descriptor is full: waiting here, at most 100 ms per try, avoids a busy
      // loop.
      pollfd waitForRoom{fd, POLLOUT, 0};
      ::poll(&waitForRoom, 1, 100);
    } else {
      return;
    }
  }
}

} // namespace station
