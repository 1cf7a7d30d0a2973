#pragma once
// Temporary station directories for tests: a fresh directory with the files a test puts there, read back byte
// for byte, and removed with everything in it at the end.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace station::test {

class StationDirectory {
public:
  // Creates an empty directory under TMPDIR (or /tmp).
  StationDirectory();
  // Removes the directory and everything in it.
  ~StationDirectory();
  StationDirectory(const StationDirectory&) = delete;
  StationDirectory& operator=(const StationDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of a file in the directory; `name` may hold subdirectories ("SAT/TRACK.BAT").
  std::filesystem::path file(std::string_view name) const { return path_ / std::string(name); }

  // Writes `bytes` exactly as given, creating the file and any missing subdirectories.
  void write(std::string_view name, std::string_view bytes) const;
  // Writes a shell script and makes it executable.
  void writeExecutable(std::string_view name, std::string_view script) const;
  // The whole content, byte for byte; a test failure and "" when the file is missing.
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;

private:
  std::filesystem::path path_;
};

// Makes `directory` the current directory for the lifetime of the object, then returns to the one before.
class CurrentDirectory {
public:
  explicit CurrentDirectory(const std::filesystem::path& directory);
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
  std::filesystem::path previous_;
};

// The lines of a DOS text (CR LF line ends; a last line without its end counts too).
std::vector<std::string> linesOf(const std::string& text);

} // namespace station::test
