#pragma once
// The serial port the guard talks to its TNC through: the port specification text, the settings made of it,
// and the open port behind a small interface so unit tests hand the guard a fake.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>

namespace station {

// An open serial channel. The kernel's buffers do the background sending and receiving.
class SerialPort {
public:
  virtual ~SerialPort();
  // Queues the bytes unchanged for sending; a line end is one carriage return, no line feed.
  virtual void sendText(std::string_view text, bool lineEnd) = 0;
  // True when no received character is waiting. Never waits and never fails.
  virtual bool receiveBufferEmpty() = 0;
  // The oldest waiting character; waits for one when none is waiting. More than 1024 waiting is
  // "Communication-buffer overflow", a parity or framing error or a break "Device I/O error".
  virtual unsigned char receiveCharacter() = 0;
  // Waits until every queued character has been sent, drops DTR and RTS, discards what is still waiting to be
  // read (never what was sent) and releases the port. A second close does nothing.
  virtual void close() = 0;
};

enum class PortName { Com1, Com2 };
enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

// The line settings of a port specification such as "COM1:1200,N,8,1".
struct PortSettings {
  PortName port = PortName::Com1;
  int speed = 300;
  Parity parity = Parity::Even;
  int dataBits = 7;
  StopBits stopBits = StopBits::One;
  // The fixed options the guard always adds: "RS" leaves request-to-send off.
  bool requestToSend = true;
  int transmitBuffer = 512;
  int receiveBuffer = 1024;

  bool operator==(const PortSettings&) const = default;
};

// The option text the guard appends to its port specification.
inline constexpr std::string_view fixedPortOptions = ",CD0,CS0,DS0,OP0,RS,TB512,RB1024";

// Reads "COMn:" and up to four items (speed, parity, data bits, stop bits), then the options after them.
// A value outside the accepted lists, 8 data bits with a parity other than N, or a name other than COM1 or
// COM2 is "Bad file name".
PortSettings parsePortSpec(std::string_view spec);

// The device mode for the settings, made from the device's current mode: raw, the line settings, no flow control,
// the modem lines not watched, line errors marked (PARMRK).
termios serialLineMode(const PortSettings& settings, termios mode);

// Opens the device a port name stands for.
class SerialDevices {
public:
  virtual ~SerialDevices() = default;
  // A port that does not exist or cannot be opened is "Device unavailable".
  virtual std::unique_ptr<SerialPort> open(const PortSettings& settings) = 0;
};

// COM1 and COM2 are the devices the environment variables COM1 and COM2 name, by default /dev/ttyS0 and
// /dev/ttyS1, set raw through termios.
class SystemSerialDevices final : public SerialDevices {
public:
  std::unique_ptr<SerialPort> open(const PortSettings& settings) override;
};

// One character taken from the bytes the kernel delivers with line errors marked (PARMRK): FF FF is the data
// byte FF, FF 00 x a parity or framing error or a break.
struct ReceivedByte {
  unsigned char value = 0;
  bool lineError = false;
  std::size_t length = 1; // bytes of the input it took
};
// The character at the start of `raw`; nothing while `raw` holds no whole character yet.
std::optional<ReceivedByte> takeMarkedByte(std::string_view raw);

// Opens a port from its specification with its options (parsePortSpec, then the device).
std::unique_ptr<SerialPort> openSerialPort(SerialDevices& devices, std::string_view specWithOptions);

// The device path a port name stands for.
std::string serialDevicePath(PortName port);

} // namespace station
