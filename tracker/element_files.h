#pragma once
// The element sets of one element file, for the tracker.

#include "orbit/elements.h"

#include <filesystem>
#include <vector>

namespace tracker {

// Every good set of the file; throws the failure when the file cannot be read.
std::vector<orbit::ElementSet> readElementFile(const std::filesystem::path& file);

} // namespace tracker
