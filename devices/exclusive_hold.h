#pragma once
// One at a time: a program that must be alone with a file (zav with its station directory, nux with the TNC's
// port) holds an exclusive lock on it for as long as it runs. The lock goes with the program, however it ends.

#include <string>
#include <string_view>

namespace station {

// Takes the exclusive lock of the open file `fd` without waiting; false when another process holds a lock on it.
bool takeExclusiveLock(int fd);

// Who holds a lock on the file that `fd` has open, as "zav (process 1234)"; "another program" when the system
// does not tell.
std::string lockHolder(int fd);
// The same for the file at `path`, for a program that could not even open it.
std::string lockHolder(const std::string& path);

// The station directory (the current directory), held by zav while it runs. A second zav there stops with a
// line on standard error naming the holder and "Permission denied".
class StationDirectoryHold {
public:
  explicit StationDirectoryHold(std::string_view programName);
  ~StationDirectoryHold();
  StationDirectoryHold(const StationDirectoryHold&) = delete;
  StationDirectoryHold& operator=(const StationDirectoryHold&) = delete;

private:
  int fd_ = -1;
};

} // namespace station
