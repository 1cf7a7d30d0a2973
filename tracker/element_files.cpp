/*
 * An element file is read whole, its bytes unaltered, and parsed by the orbit library; one that
 * cannot be opened ends in a failure naming it.
 */
#include "tracker/element_files.h"

#include "common/failure.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tracker {

orbit::ElementFile readElementFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    station::fail(file.string() + ": cannot read: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return orbit::parseElementFile(text.str(), file.string());
}

} // namespace tracker
