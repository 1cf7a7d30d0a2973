#pragma once
// The element files of the station's settings, read from disk for the tracker.

#include "orbit/element_file.h"

#include <filesystem>

namespace tracker {

// The sets of one file and the warnings for those skipped; throws the failure when it cannot be read.
orbit::ElementFile readElementFile(const std::filesystem::path& file);

} // namespace tracker
