/*
 * Gives a test a scratch directory and, if it wants, makes it the current one; both are undone by
 * destructors that ignore errors instead of throwing. File names are resolved against the scratch
 * directory, and files are opened in binary mode so that CR LF line ends survive unchanged. Failed
 * writes and missing files are reported as test failures, and the test goes on.
 */
#include "station_directory.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include <gtest/gtest.h>

namespace station::test {

StationDirectory::StationDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/station-test-XXXXXX";
  // mkdtemp replaces the six X in place, so `pattern` holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
}

StationDirectory::~StationDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void StationDirectory::write(std::string_view name, std::string_view bytes) const {
  const auto target = file(name);
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open shows up here as well, since the stream stays in its failed state.
  if (!out) {
    ADD_FAILURE() << "cannot write " << target;
  }
}

void StationDirectory::writeExecutable(std::string_view name, std::string_view script) const {
  write(name, script);
  // Sets mode 0755 whatever the umask was, so other users can run the script too.
  std::filesystem::permissions(file(name), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
}

std::string StationDirectory::read(std::string_view name) const {
  std::ifstream in(file(name), std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "missing file " << file(name);
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool StationDirectory::exists(std::string_view name) const {
  return std::filesystem::exists(file(name));
}

// The current directory belongs to the whole process, so the old one is saved before the change;
// nested objects must end in reverse order.
CurrentDirectory::CurrentDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(directory);
}

CurrentDirectory::~CurrentDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    // Without a further CR LF, `end` is npos and substr stops at the end of the text. "A\r\n\r\nB"
    // gives "A", "" and "B"; "A\r\n" gives only "A".
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

} // namespace station::test
