/*
 * Copies the stream buffer of a file opened in binary mode, so its bytes arrive unchanged; a
 * failed open throws with the system's reason.
 */
#include "common/whole_file.h"

#include "runtime/failure.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace station {

std::string readWholeFile(const std::filesystem::path& path, std::string_view context) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    fail(std::string(context) + path.string() + ": cannot read: " + std::strerror(errno));
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

} // namespace station
