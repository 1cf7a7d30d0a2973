#pragma once
// Text-file channels, the DOS path rule, and byte access to binary files.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/text_input.h"

namespace station {

class SerialPort;

// A DOS path as the station's settings hold it, turned into the path that is opened: backslashes become "/",
// a leading drive letter with its colon is dropped. Nothing else is rewritten.
std::string hostPath(std::string_view dosPath);

// The message of an operating-system refusal of a file operation (an errno value). ENOENT gives "Path not
// found": only a reader knows that the file itself is missing ("File not found").
std::string_view fileErrorMessage(int errnoValue);

enum class FileMode { Input, Output, Append };

// The open channels of a program, numbered 1 to `channelCount`. Output mode writes a side file and renames it
// over the target when the channel is closed, so a failure leaves the old file whole. Append mode writes in
// place. Closing is RAII too: a Channels that goes out of scope closes every channel.
class Channels {
public:
  static constexpr int channelCount = 4;

  Channels();
  ~Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  void openTextFile(std::string_view dosPath, int channel, FileMode mode);
  // Writes the bytes unchanged, then CR LF when `lineEnd`.
  void writeText(int channel, std::string_view bytes, bool lineEnd);
  std::string readItem(int channel);
  double readNumberItem(int channel);
  std::string readWholeLine(int channel);
  // "Bad file mode" on an output or append channel.
  bool atEndOfFile(int channel);

  // The serial channel of the guard; closed by closeAllFiles like every other.
  void attachSerialPort(int channel, std::unique_ptr<SerialPort> port);
  SerialPort& serialPort(int channel);

  // Writes out every buffer and closes every channel, the serial port included.
  void closeAllFiles();

private:
  struct Channel;
  std::array<std::unique_ptr<Channel>, channelCount + 1> channels_;
  Channel& open(int channel);
  // A channel number that may be opened: 1 to channelCount and not in use, else "Illegal function call".
  void claim(int channel) const;
};

// A binary file read and written at any position, never truncated; created empty when missing.
class ByteFile {
public:
  explicit ByteFile(std::string_view dosPath);
  ~ByteFile();
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;

  int64_t size() const;
  // Reads up to `count` bytes at `position`; fewer at the end of the file.
  std::string readAt(int64_t position, std::size_t count);
  void writeAt(int64_t position, std::string_view bytes);
  void close();

private:
  std::string path_;
  int fd_ = -1;
};

} // namespace station
