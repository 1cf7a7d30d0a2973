#pragma once
// The one failure of the suite. It is thrown where a failure happens and caught only in main, which performs
// the standard error stop (see error_stop.h).

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace station {

class Failure : public std::runtime_error {
public:
  Failure(std::string_view message, std::source_location where, int systemError = 0);
  // The message text of the error stop, one of those in `message` below.
  std::string_view message() const { return what(); }
  const std::source_location& where() const { return where_; }
  // The operating system's error number behind a refused file operation, 0 for every other failure.
  int systemError() const { return systemError_; }
  // The file the operating system refused, as the program opened it; empty when none is known.
  const std::string& file() const { return file_; }
  void setFile(std::string_view file) { file_ = file; }
  // The failure lies in what the program was told (its command line or its settings), not in doing its job.
  bool wrongInput() const { return wrongInput_; }
  Failure& markWrongInput() {
    wrongInput_ = true;
    return *this;
  }

private:
  std::source_location where_;
  int systemError_ = 0;
  std::string file_;
  bool wrongInput_ = false;
};

// Raises a failure at the caller's place.
[[noreturn]] void fail(std::string_view message, std::source_location where = std::source_location::current());
// Raises the failure of a file operation the operating system refused with `systemError` (an errno value).
[[noreturn]] void failSystem(std::string_view message, int systemError,
                             std::source_location where = std::source_location::current());
// Raises a failure of what the program was told: a wrong command line or wrong settings.
[[noreturn]] void failWrongInput(std::string_view message,
                                 std::source_location where = std::source_location::current());

// Every message the programs can stop with.
namespace message {
inline constexpr std::string_view fileNotFound = "File not found";
inline constexpr std::string_view pathNotFound = "Path not found";
inline constexpr std::string_view inputPastEnd = "Input past end of file";
inline constexpr std::string_view illegalFunctionCall = "Illegal function call";
inline constexpr std::string_view typeMismatch = "Type mismatch";
inline constexpr std::string_view badFileMode = "Bad file mode";
inline constexpr std::string_view diskFull = "Disk full";
inline constexpr std::string_view pathFileAccessError = "Path/File access error";
inline constexpr std::string_view permissionDenied = "Permission denied";
inline constexpr std::string_view diskNotReady = "Disk not ready";
inline constexpr std::string_view tooManyFiles = "Too many files";
inline constexpr std::string_view outOfMemory = "Out of memory";
inline constexpr std::string_view outOfStringSpace = "Out of string space";
inline constexpr std::string_view badFileName = "Bad file name";
inline constexpr std::string_view deviceUnavailable = "Device unavailable";
inline constexpr std::string_view communicationBufferOverflow = "Communication-buffer overflow";
inline constexpr std::string_view deviceIoError = "Device I/O error";
} // namespace message

} // namespace station
