// Text-file channels. Output replaces a file whole or not at all: it writes a side file next to the target
// and renames it over the target when the channel closes. Append writes in place.

#include "devices/files.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "devices/serial_port.h"
#include "runtime/failure.h"

namespace station {

std::string hostPath(std::string_view dosPath) {
  if (dosPath.size() >= 2 && dosPath[1] == ':' &&
      ((dosPath[0] >= 'A' && dosPath[0] <= 'Z') || (dosPath[0] >= 'a' && dosPath[0] <= 'z'))) {
    dosPath.remove_prefix(2);
  }
  std::string path(dosPath);
  for (char& c : path) {
    if (c == '\\') {
      c = '/';
    }
  }
  return path;
}

std::string_view fileErrorMessage(int errnoValue) {
  switch (errnoValue) {
  case ENOENT:
  case ENOTDIR:
    return message::pathNotFound;
  case EACCES:
  case EPERM:
  case EROFS:
    return message::permissionDenied;
  case ENOSPC:
  case EDQUOT:
  case EFBIG:
    return message::diskFull;
  case EMFILE:
  case ENFILE:
    return message::tooManyFiles;
  case EIO:
    return message::diskNotReady;
  case ENAMETOOLONG:
    return message::badFileName;
  default:
    return message::pathFileAccessError;
  }
}

namespace {

[[noreturn]] void failWith(int errnoValue, std::source_location where = std::source_location::current()) {
  failSystem(fileErrorMessage(errnoValue), errnoValue, where);
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// ENOENT on an input file: the file is missing when its directory is there, otherwise the path is.
[[noreturn]] void failMissing(const std::string& path) {
  struct stat info {};
  const bool directoryThere = ::stat(directoryOf(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  failSystem(directoryThere ? message::fileNotFound : message::pathNotFound, ENOENT);
}

// Closes a descriptor on every way out.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  // Closes it; the error of the close, 0 when none.
  int reset() {
    int error = 0;
    if (fd_ >= 0 && ::close(fd_) != 0) {
      error = errno;
    }
    fd_ = -1;
    return error;
  }

private:
  int fd_;
};

// Writes all the bytes; the errno of a failure, 0 when none.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return 0;
}

std::string readWhole(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) {
      failMissing(path);
    }
    failWith(errno);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      failWith(errno);
    }
    if (count == 0) {
      return bytes;
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

constexpr std::size_t bufferSize = 512;
constexpr off_t endMarkWindow = 128;

} // namespace

struct Channels::Channel {
  FileMode mode = FileMode::Input;
  std::unique_ptr<TextInput> input;
  FileDescriptor file;
  std::string buffer;
  std::string path;     // the file as the program named it
  std::string target;   // output: the file the side file replaces
  std::string sideFile; // output: where the data goes until the close
  std::unique_ptr<SerialPort> serial;

  ~Channel() { discardSideFile(); }

  void discardSideFile() {
    if (!sideFile.empty()) {
      file.reset();
      ::unlink(sideFile.c_str());
      sideFile.clear();
    }
  }

  // A failed write leaves the target as it was: the side file goes, the channel is closed.
  [[noreturn]] void failWriting(int errnoValue) {
    discardSideFile();
    file.reset();
    Failure failure(fileErrorMessage(errnoValue), std::source_location::current(), errnoValue);
    failure.setFile(path);
    throw failure;
  }

  void flush() {
    if (buffer.empty()) {
      return;
    }
    const int error = writeAll(file.get(), buffer);
    buffer.clear();
    if (error != 0) {
      failWriting(error);
    }
  }

  void write(std::string_view bytes) {
    buffer.append(bytes);
    if (buffer.size() >= bufferSize) {
      flush();
    }
  }

  void close() {
    if (serial) {
      serial->close();
      serial.reset();
      return;
    }
    if (mode == FileMode::Input) {
      return;
    }
    flush();
    if (const int error = file.reset(); error != 0) {
      failWriting(error);
    }
    if (!sideFile.empty()) {
      if (::rename(sideFile.c_str(), target.c_str()) != 0) {
        failWriting(errno);
      }
      sideFile.clear();
    }
  }
};

namespace {

// The file a path names once its symbolic links are followed (also one whose target does not exist yet), so
// that output replaces the link's target and the link stays. Only the last part of the path is followed: the
// directories above it are the system's to resolve.
std::string linkTarget(std::string path) {
  for (int links = 0;; ++links) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return path;
    }
    if (links == 40) {
      failWith(ELOOP);
    }
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) {
      failWith(errno);
    }
    target.resize(static_cast<std::size_t>(length));
    path = target.starts_with('/') ? target : directoryOf(path) + "/" + target;
  }
}

// A side file next to `target`, with the target's permission bits when it exists (else the usual ones).
FileDescriptor openSideFile(const std::string& target, std::string& sideFile) {
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) {
    fail(message::pathFileAccessError);
  }
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    failWith(errno);
  }
  const std::string directory = directoryOf(target);
  const std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  for (int attempt = 0;; ++attempt) {
    std::string name = directory + "/." + base + "." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    FileDescriptor fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
      if (errno == EEXIST && attempt < 100) {
        continue;
      }
      failWith(errno);
    }
    sideFile = name;
    if (exists && ::fchmod(fd.get(), old.st_mode & 07777) != 0) {
      const int error = errno;
      ::unlink(name.c_str());
      sideFile.clear();
      failWith(error);
    }
    return fd;
  }
}

// Opens `path` to write after its content. An end mark (1Ah) among the last 128 bytes: writing goes on from
// the first such byte, and the file is cut there so nothing old is left after the new lines.
FileDescriptor openForAppend(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0 && errno == EACCES) {
    fd = FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)); // no marks can be seen
  }
  if (fd.get() < 0) {
    failWith(errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    failWith(errno);
  }
  if (!S_ISREG(info.st_mode)) {
    return fd; // a device such as /dev/null: nothing to look back at
  }
  off_t start = info.st_size;
  const off_t windowStart = info.st_size > endMarkWindow ? info.st_size - endMarkWindow : 0;
  std::array<char, endMarkWindow> tail{};
  const ssize_t count =
      ::pread(fd.get(), tail.data(), static_cast<std::size_t>(info.st_size - windowStart), windowStart);
  for (ssize_t i = 0; i < count; ++i) {
    if (tail[static_cast<std::size_t>(i)] == '\x1a') {
      start = windowStart + i;
      if (::ftruncate(fd.get(), start) != 0) {
        failWith(errno);
      }
      break;
    }
  }
  if (::lseek(fd.get(), start, SEEK_SET) < 0) {
    failWith(errno);
  }
  return fd;
}

} // namespace

Channels::Channels() = default;

Channels::~Channels() {
  try {
    closeAllFiles();
  } catch (const Failure&) {
    // Nothing can be reported any more; a failed output channel has left its old file whole.
  }
}

Channels::Channel& Channels::open(int channel) {
  if (channel < 1 || channel > channelCount) {
    fail(message::illegalFunctionCall);
  }
  if (!channels_[channel]) {
    fail(message::badFileMode);
  }
  return *channels_[channel];
}

void Channels::claim(int channel) const {
  if (channel < 1 || channel > channelCount || channels_[channel]) {
    fail(message::illegalFunctionCall);
  }
}

void Channels::openTextFile(std::string_view dosPath, int channel, FileMode mode) {
  claim(channel);
  const std::string path = hostPath(dosPath);
  if (path.empty()) {
    fail(message::badFileName);
  }
  auto opened = std::make_unique<Channel>();
  opened->mode = mode;
  opened->path = path;
  try {
    switch (mode) {
    case FileMode::Input:
      opened->input = std::make_unique<TextInput>(readWhole(path));
      break;
    case FileMode::Output:
      opened->target = linkTarget(path);
      opened->file = openSideFile(opened->target, opened->sideFile);
      break;
    case FileMode::Append:
      opened->file = openForAppend(path);
      break;
    }
  } catch (Failure& failure) {
    failure.setFile(path);
    throw;
  }
  channels_[channel] = std::move(opened);
}

void Channels::writeText(int channel, std::string_view bytes, bool lineEnd) {
  Channel& target = open(channel);
  if (target.mode == FileMode::Input || target.serial) {
    fail(message::badFileMode);
  }
  target.write(bytes);
  if (lineEnd) {
    target.write("\r\n");
  }
}

namespace {

// The reader of an input channel; any other channel is "Bad file mode".
template <typename OpenChannel> TextInput& inputOf(OpenChannel& channel) {
  if (!channel.input) {
    fail(message::badFileMode);
  }
  return *channel.input;
}

} // namespace

std::string Channels::readItem(int channel) {
  return inputOf(open(channel)).readItem();
}
double Channels::readNumberItem(int channel) {
  return inputOf(open(channel)).readNumberItem();
}
std::string Channels::readWholeLine(int channel) {
  return inputOf(open(channel)).readWholeLine();
}
bool Channels::atEndOfFile(int channel) {
  return inputOf(open(channel)).atEndOfFile();
}

void Channels::attachSerialPort(int channel, std::unique_ptr<SerialPort> port) {
  claim(channel);
  auto opened = std::make_unique<Channel>();
  opened->serial = std::move(port);
  channels_[channel] = std::move(opened);
}

SerialPort& Channels::serialPort(int channel) {
  Channel& source = open(channel);
  if (!source.serial) {
    fail(message::badFileMode);
  }
  return *source.serial;
}

void Channels::closeAllFiles() {
  // Every channel is closed even when one of them fails; the first failure is reported afterwards.
  std::optional<Failure> first;
  for (auto& channel : channels_) {
    if (!channel) {
      continue;
    }
    try {
      channel->close();
    } catch (const Failure& failure) {
      if (!first) {
        first = failure;
      }
    }
    channel.reset();
  }
  if (first) {
    throw *first;
  }
}

} // namespace station
