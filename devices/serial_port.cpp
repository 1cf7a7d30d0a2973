#include "devices/serial_port.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "devices/exclusive_hold.h"
#include "runtime/failure.h"

namespace station {

SerialPort::~SerialPort() = default;

namespace {

constexpr std::array<int, 11> acceptedSpeeds = {75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200};

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool allDigits(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

// A whole number of at most five digits, or -1.
int smallNumber(std::string_view text) {
  if (!allDigits(text) || text.size() > 5) {
    return -1;
  }
  int value = 0;
  for (char c : text) {
    value = value * 10 + (c - '0');
  }
  return value;
}

bool startsWithUpper(std::string_view item, std::string_view keyword) {
  if (item.size() < keyword.size()) {
    return false;
  }
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (upper(item[i]) != keyword[i]) {
      return false;
    }
  }
  return true;
}

// The options that may follow the line items; each is a keyword, most with a number after it.
struct OptionKeyword {
  std::string_view name;
  bool takesNumber;
};
constexpr std::array<OptionKeyword, 10> optionKeywords = {{{"ASC", false},
                                                           {"BIN", false},
                                                           {"CD", true},
                                                           {"CS", true},
                                                           {"DS", true},
                                                           {"OP", true},
                                                           {"RS", false},
                                                           {"TB", true},
                                                           {"RB", true},
                                                           {"LF", false}}};

// Reads an option item into the settings; false when the item is no option.
bool readOption(std::string_view item, PortSettings& settings) {
  for (const OptionKeyword& keyword : optionKeywords) {
    if (!startsWithUpper(item, keyword.name)) {
      continue;
    }
    std::string_view rest = trimBlanks(item.substr(keyword.name.size()));
    if (!keyword.takesNumber) {
      if (!rest.empty()) {
        return false;
      }
      if (keyword.name == "RS") {
        settings.requestToSend = false;
      }
      return true;
    }
    int value = rest.empty() ? 0 : smallNumber(rest);
    if (value < 0) {
      fail(message::badFileName);
    }
    if (keyword.name == "TB") {
      settings.transmitBuffer = value;
    } else if (keyword.name == "RB") {
      settings.receiveBuffer = value;
    }
    return true;
  }
  return false;
}

void readSpeed(std::string_view item, PortSettings& settings) {
  int value = smallNumber(item);
  for (int speed : acceptedSpeeds) {
    if (speed == value) {
      settings.speed = speed;
      return;
    }
  }
  fail(message::badFileName);
}

void readParity(std::string_view item, PortSettings& settings) {
  if (item.size() != 1) {
    fail(message::badFileName);
  }
  switch (upper(item[0])) {
  case 'N':
    settings.parity = Parity::None;
    return;
  case 'O':
    settings.parity = Parity::Odd;
    return;
  case 'E':
    settings.parity = Parity::Even;
    return;
  case 'M':
    settings.parity = Parity::Mark;
    return;
  case 'S':
    settings.parity = Parity::Space;
    return;
  default:
    fail(message::badFileName);
  }
}

void readDataBits(std::string_view item, PortSettings& settings) {
  int value = smallNumber(item);
  if (value < 5 || value > 8) {
    fail(message::badFileName);
  }
  settings.dataBits = value;
}

// The stop bits as given; nothing when the item is empty.
std::optional<StopBits> readStopBits(std::string_view item) {
  if (item.empty()) {
    return std::nullopt;
  }
  if (item == "1") {
    return StopBits::One;
  }
  if (item == "1.5") {
    return StopBits::OneAndHalf;
  }
  if (item == "2") {
    return StopBits::Two;
  }
  fail(message::badFileName);
}

std::vector<std::string_view> splitItems(std::string_view text) {
  std::vector<std::string_view> items;
  while (true) {
    std::size_t comma = text.find(',');
    items.push_back(trimBlanks(text.substr(0, comma)));
    if (comma == std::string_view::npos) {
      return items;
    }
    text.remove_prefix(comma + 1);
  }
}

} // namespace

PortSettings parsePortSpec(std::string_view spec) {
  std::size_t colon = spec.find(':');
  if (colon == std::string_view::npos) {
    fail(message::badFileName);
  }
  std::string_view name = trimBlanks(spec.substr(0, colon));
  PortSettings settings;
  if (name.size() == 4 && startsWithUpper(name, "COM") && (name[3] == '1' || name[3] == '2')) {
    settings.port = name[3] == '1' ? PortName::Com1 : PortName::Com2;
  } else {
    fail(message::badFileName);
  }

  // Up to four line items in their order, each may be empty; the options follow them.
  std::vector<std::string_view> items = splitItems(spec.substr(colon + 1));
  std::optional<StopBits> stopBits;
  std::size_t index = 0;
  for (; index < items.size() && index < 4; ++index) {
    std::string_view item = items[index];
    if (item.empty()) {
      continue;
    }
    if (readOption(item, settings)) {
      ++index;
      break;
    }
    switch (index) {
    case 0:
      readSpeed(item, settings);
      break;
    case 1:
      readParity(item, settings);
      break;
    case 2:
      readDataBits(item, settings);
      break;
    default:
      stopBits = readStopBits(item);
      break;
    }
  }
  for (; index < items.size(); ++index) {
    if (!readOption(items[index], settings)) {
      fail(message::badFileName);
    }
  }

  if (settings.dataBits == 8 && settings.parity != Parity::None) {
    fail(message::badFileName);
  }
  if (stopBits) {
    settings.stopBits = *stopBits;
  } else if (settings.speed <= 110) {
    settings.stopBits = settings.dataBits == 5 ? StopBits::OneAndHalf : StopBits::Two;
  }
  return settings;
}

std::optional<ReceivedByte> takeMarkedByte(std::string_view raw) {
  if (raw.empty()) {
    return std::nullopt;
  }
  auto first = static_cast<unsigned char>(raw[0]);
  if (first != 0xFF) {
    return ReceivedByte{first, false, 1};
  }
  if (raw.size() < 2) {
    return std::nullopt;
  }
  auto second = static_cast<unsigned char>(raw[1]);
  if (second == 0xFF) {
    return ReceivedByte{0xFF, false, 2};
  }
  if (second == 0x00) {
    if (raw.size() < 3) {
      return std::nullopt;
    }
    return ReceivedByte{static_cast<unsigned char>(raw[2]), true, 3};
  }
  // The kernel marks nothing else; a lone FF is taken as the data it is.
  return ReceivedByte{0xFF, false, 1};
}

std::string serialDevicePath(PortName port) {
  const char* name = port == PortName::Com1 ? "COM1" : "COM2";
  const char* value = std::getenv(name);
  if (value != nullptr && *value != '\0') {
    return value;
  }
  return port == PortName::Com1 ? "/dev/ttyS0" : "/dev/ttyS1";
}

namespace {

speed_t speedConstant(int speed) {
  switch (speed) {
  case 75:
    return B75;
  case 110:
    return B110;
  case 150:
    return B150;
  case 600:
    return B600;
  case 1200:
    return B1200;
  case 1800:
    return B1800;
  case 2400:
    return B2400;
  case 4800:
    return B4800;
  case 9600:
    return B9600;
  case 19200:
    return B19200;
  default:
    return B300;
  }
}

tcflag_t dataBitsFlag(int dataBits) {
  switch (dataBits) {
  case 5:
    return CS5;
  case 6:
    return CS6;
  case 7:
    return CS7;
  default:
    return CS8;
  }
}

// A port of the machine, set raw through termios. The kernel buffers what is sent and received; the port reads
// what has arrived in one go and hands it out character by character.
class TermiosSerialPort final : public SerialPort {
public:
  TermiosSerialPort(int fd, int receiveLimit) : fd_(fd), receiveLimit_(receiveLimit) {}
  ~TermiosSerialPort() override { close(); }
  TermiosSerialPort(const TermiosSerialPort&) = delete;
  TermiosSerialPort& operator=(const TermiosSerialPort&) = delete;

  void sendText(std::string_view text, bool lineEnd) override {
    send(text);
    if (lineEnd) {
      send("\r");
    }
  }

  bool receiveBufferEmpty() override {
    if (fd_ < 0) {
      return true;
    }
    if (takeMarkedByte(pendingView())) {
      return false;
    }
    return kernelWaiting() == 0;
  }

  unsigned char receiveCharacter() override {
    if (fd_ < 0) {
      fail(message::badFileMode);
    }
    while (true) {
      if (std::optional<ReceivedByte> taken = takeMarkedByte(pendingView())) {
        start_ += taken->length;
        if (taken->lineError) {
          fail(message::deviceIoError);
        }
        return taken->value;
      }
      fetch();
    }
  }

  void close() override {
    if (fd_ < 0) {
      return;
    }
    tcdrain(fd_);
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd_, TIOCMBIC, &lines);
    // Only input is discarded: what was sent stays queued, as a pseudo-terminal (a software TNC) still holds it
    // for its reader after the drain has returned.
    tcflush(fd_, TCIFLUSH);
    ioctl(fd_, TIOCNXCL); // a pseudo-terminal held open by its TNC program would keep the exclusive mode
    ::close(fd_);
    fd_ = -1;
    pending_.clear();
    start_ = 0;
  }

private:
  std::string_view pendingView() const { return std::string_view(pending_).substr(start_); }

  int kernelWaiting() const {
    int waiting = 0;
    if (ioctl(fd_, FIONREAD, &waiting) != 0) {
      return 0;
    }
    return waiting;
  }

  // Moves what the kernel holds into the port, waiting for a character when none is there. The count waiting
  // is taken here, when the taking of a character needs the kernel's bytes. It counts characters: the kernel
  // holds a received FF doubled, so its byte count alone would overstate what waits.
  void fetch() {
    pending_.erase(0, start_);
    start_ = 0;
    std::array<char, 4096> buffer{};
    while (true) {
      ssize_t got = ::read(fd_, buffer.data(), buffer.size());
      if (got > 0) {
        pending_.append(buffer.data(), static_cast<std::size_t>(got));
        if (charactersPending() > static_cast<std::size_t>(receiveLimit_)) {
          fail(message::communicationBufferOverflow);
        }
        if (kernelWaiting() == 0 && takeMarkedByte(pendingView())) {
          return;
        }
        continue;
      }
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0 && errno == EAGAIN) {
        pollfd wanted{fd_, POLLIN, 0};
        if (::poll(&wanted, 1, -1) < 0 && errno != EINTR) {
          fail(message::deviceIoError);
        }
        if ((wanted.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (wanted.revents & POLLIN) == 0) {
          fail(message::deviceIoError);
        }
        continue;
      }
      // End of data or a device error: the line is gone.
      fail(message::deviceIoError);
    }
  }

  // The whole characters among the bytes taken from the kernel and not yet handed out.
  std::size_t charactersPending() const {
    std::size_t count = 0;
    std::string_view rest = pendingView();
    while (std::optional<ReceivedByte> taken = takeMarkedByte(rest)) {
      rest.remove_prefix(taken->length);
      ++count;
    }
    return count;
  }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t sent = ::write(fd_, bytes.data(), bytes.size());
      if (sent > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(sent));
        continue;
      }
      if (sent < 0 && errno == EINTR) {
        continue;
      }
      if (sent < 0 && errno == EAGAIN) {
        pollfd wanted{fd_, POLLOUT, 0};
        ::poll(&wanted, 1, 20);
        continue;
      }
      fail(message::deviceIoError);
    }
  }

  int fd_;
  int receiveLimit_;
  std::string pending_;
  std::size_t start_ = 0;
};

} // namespace

termios serialLineMode(const PortSettings& settings, termios mode) {
  cfmakeraw(&mode);
  // Line errors are marked so that taking the character reports them; a valid FF comes doubled. Input checking
  // is on whatever the parity: without it the kernel passes a character with a framing error as data.
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | ISTRIP | IXON | IXOFF | IXANY);
  mode.c_iflag |= PARMRK | INPCK;
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
  mode.c_cflag |= CREAD | CLOCAL | dataBitsFlag(settings.dataBits);
  switch (settings.parity) {
  case Parity::None:
    break;
  case Parity::Odd:
    mode.c_cflag |= PARENB | PARODD;
    break;
  case Parity::Even:
    mode.c_cflag |= PARENB;
    break;
  case Parity::Mark:
    mode.c_cflag |= PARENB | PARODD | CMSPAR;
    break;
  case Parity::Space:
    mode.c_cflag |= PARENB | CMSPAR;
    break;
  }
  // With five data bits the second stop bit is one and a half.
  if (settings.stopBits != StopBits::One) {
    mode.c_cflag |= CSTOPB;
  }
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  cfsetispeed(&mode, speedConstant(settings.speed));
  cfsetospeed(&mode, speedConstant(settings.speed));
  return mode;
}

std::unique_ptr<SerialPort> SystemSerialDevices::open(const PortSettings& settings) {
  std::string path = serialDevicePath(settings.port);
  const std::string portName = settings.port == PortName::Com1 ? "COM1" : "COM2";
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == EBUSY) {
    std::cerr << program_invocation_short_name << ": the port " << portName << " (" << path
              << ") is held exclusively by " << lockHolder(path) << "." << std::endl;
  }
  if (fd < 0) {
    fail(message::deviceUnavailable);
  }
  // One program at a time on the port: two guards (or a terminal program) would each get part of the answers.
  if (!takeExclusiveLock(fd)) {
    std::cerr << program_invocation_short_name << ": the port " << portName << " (" << path << ") is in use by "
              << lockHolder(fd) << "." << std::endl;
    ::close(fd);
    fail(message::deviceUnavailable);
  }
  ioctl(fd, TIOCEXCL);
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) {
    ::close(fd);
    fail(message::deviceUnavailable);
  }
  mode = serialLineMode(settings, mode);
  if (tcsetattr(fd, TCSANOW, &mode) != 0) {
    ::close(fd);
    fail(message::deviceUnavailable);
  }
  // Data-terminal-ready up; request-to-send as the options say. A pseudo-terminal has no modem lines.
  int up = TIOCM_DTR | (settings.requestToSend ? TIOCM_RTS : 0);
  int down = settings.requestToSend ? 0 : TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &up);
  if (down != 0) {
    ioctl(fd, TIOCMBIC, &down);
  }
  tcflush(fd, TCIOFLUSH);
  return std::make_unique<TermiosSerialPort>(fd, settings.receiveBuffer);
}

std::unique_ptr<SerialPort> openSerialPort(SerialDevices& devices, std::string_view specWithOptions) {
  return devices.open(parsePortSpec(specWithOptions));
}

} // namespace station
