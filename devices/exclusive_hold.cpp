// Exclusive locks (flock) and who holds them, as the kernel lists them in /proc/locks.

#include "devices/exclusive_hold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "runtime/failure.h"

namespace station {

bool takeExclusiveLock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

namespace {

// The name of a running process, from /proc; empty when it cannot be read.
std::string processName(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

} // namespace

namespace {

// Who holds a lock on the file `info` describes, from the system's table of locks.
std::string holderOf(const struct stat& info) {
  // A line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 08:01:131074 0 EOF"; a waiting lock has "->".
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, file;
    long pid = 0;
    if (!(fields >> number >> kind >> advisory >> access >> pid >> file) || kind == "->") {
      continue;
    }
    unsigned major = 0, minor = 0;
    unsigned long inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3) {
      continue;
    }
    if (major == ::major(info.st_dev) && minor == ::minor(info.st_dev) && inode == info.st_ino && pid != ::getpid()) {
      const std::string name = processName(pid);
      return (name.empty() ? "process " : name + " (process ") + std::to_string(pid) + (name.empty() ? "" : ")");
    }
  }
  return "another program";
}

} // namespace

std::string lockHolder(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? holderOf(info) : "another program";
}

std::string lockHolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? holderOf(info) : "another program";
}

StationDirectoryHold::StationDirectoryHold(std::string_view programName) {
  fd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    return; // a directory that cannot be opened is the files' affair: each reports its own failure
  }
  if (!takeExclusiveLock(fd_)) {
    char here[PATH_MAX] = ".";
    if (::getcwd(here, sizeof here) == nullptr) {
      here[0] = '.';
      here[1] = '\0';
    }
    std::cerr << programName << ": the station directory " << here << " is in use by " << lockHolder(fd_)
              << "; only one " << programName << " may run in it." << std::endl;
    ::close(fd_);
    fd_ = -1;
    fail(message::permissionDenied);
  }
}

StationDirectoryHold::~StationDirectoryHold() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

} // namespace station
