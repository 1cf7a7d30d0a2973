// Byte access to a binary file that belongs to another program: read and written in place at any position,
// never truncated, created empty when missing.

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devices/files.h"
#include "runtime/failure.h"

namespace station {

namespace {

// The message of an operating-system refusal. EBADF is a write to a file that could only be opened for reading.
[[noreturn]] void failWithErrno(int errnoValue, std::string_view path) {
  Failure failure(errnoValue == EBADF ? message::permissionDenied : fileErrorMessage(errnoValue),
                  std::source_location::current(), errnoValue);
  failure.setFile(path);
  throw failure;
}
} // namespace

ByteFile::ByteFile(std::string_view dosPath) : path_(hostPath(dosPath)) {
  const std::string& path = path_;
  if (path.empty()) {
    fail(message::badFileName);
  }
  // O_NONBLOCK keeps a FIFO in the file's place from holding the program at the open; it is no orbit file and is
  // refused below.
  constexpr int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0666);
  if (fd_ < 0) {
    const int openError = errno;
    // A write-protected file can still be read: the run then stops only at a write, if one is needed at all.
    if (openError == EACCES || openError == EPERM || openError == EROFS) {
      fd_ = ::open(path.c_str(), O_RDONLY | flags);
    }
    if (fd_ < 0) {
      failWithErrno(openError, path_);
    }
  }
  struct stat status {};
  if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
    close();
    fail(message::pathFileAccessError);
  }
}

ByteFile::~ByteFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

int64_t ByteFile::size() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    failWithErrno(errno, path_);
  }
  return status.st_size;
}

std::string ByteFile::readAt(int64_t position, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd_, bytes.data() + done, count - done, position + static_cast<int64_t>(done));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      failWithErrno(errno, path_);
    }
    if (got == 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

void ByteFile::writeAt(int64_t position, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, position + static_cast<int64_t>(done));
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      failWithErrno(errno, path_);
    }
    if (put == 0) {
      fail(message::diskFull);
    }
    done += static_cast<std::size_t>(put);
  }
}

void ByteFile::close() {
  if (fd_ < 0) {
    return;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    failWithErrno(errno, path_);
  }
}

} // namespace station
