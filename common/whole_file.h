#pragma once
// A file read whole, for the readers that are pure functions over its bytes.

#include <filesystem>
#include <string>
#include <string_view>

namespace station {

// The bytes of a file read whole; throws the failure "<context><path>: cannot read: <reason>" when it cannot be.
std::string readWholeFile(const std::filesystem::path& path, std::string_view context = {});

} // namespace station
