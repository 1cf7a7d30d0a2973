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
  Failure(std::string_view message, std::source_location where);
  // The message text of the error stop, one of those in `message` below.
  std::string_view message() const { return what(); }
  const std::source_location& where() const { return where_; }

private:
  std::source_location where_;
};

// Raises a failure at the caller's place.
[[noreturn]] void fail(std::string_view message, std::source_location where = std::source_location::current());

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
