/*
 * Reads an element file whole and parses it, passing its path along.
 */
#include "track/element_files.h"

#include "common/station_settings.h"

namespace tracker {

orbit::ElementFile readElementFile(const std::filesystem::path& file) {
  return orbit::parseElementFile(station::readWholeFile(file), file.string());
}

} // namespace tracker
