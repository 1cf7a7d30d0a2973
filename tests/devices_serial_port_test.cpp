/*
 * Checks serial ports from the specification text down to the bytes on the line. The first tests
 * are pure: parsePortSpec turns text into PortSettings, serialLineMode turns those into a termios,
 * and takeMarkedByte undoes the kernel's marking of received bytes. The device tests choose a
 * device through the COM1 and COM2 environment variables, which ScopedEnvironment sets and
 * restores. The PtyPort tests join these parts on a pseudo-terminal, with the test answering as
 * the far end.
 */
#include "devices/serial_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/failure.h"
#include "support/failure_message.h"
#include "support/pty_tnc.h"

namespace station {
namespace {

using test::failureOf;

// Sets an environment variable for one test and puts back what was there.
class ScopedEnvironment {
public:
  // The old value is copied before setenv runs, since the pointer from getenv may not outlive the
  // change. Only the pointer to the name is kept, so the name must outlive this object; the tests
  // pass literals.
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
      hadOld_ = true;
    }
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    // An empty old value differs from none at all, so a flag decides between restoring and
    // unsetting.
    if (hadOld_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

private:
  const char* name_;
  std::string old_;
  bool hadOld_ = false;
};

PortSettings settings(PortName port, int speed, Parity parity, int dataBits, StopBits stopBits) {
  PortSettings result;
  result.port = port;
  result.speed = speed;
  result.parity = parity;
  result.dataBits = dataBits;
  result.stopBits = stopBits;
  return result;
}

TEST(PortSpec, AcceptedSpecifications) {
  struct Case {
    std::string_view spec;
    PortSettings expected;
  };
  using enum Parity;
  using enum StopBits;
  // Items left out or empty keep their defaults of 300, even parity and 7 data bits, so
  // "COM1:,,,2" changes only the stop bits. Case and blanks around an item do not matter.
  const std::vector<Case> cases = {
      {"COM1:", settings(PortName::Com1, 300, Even, 7, One)},
      {"com2:", settings(PortName::Com2, 300, Even, 7, One)},
      {"COM1:1200,N,8,1", settings(PortName::Com1, 1200, None, 8, One)},
      {"COM1:9600,o,7,2", settings(PortName::Com1, 9600, Odd, 7, Two)},
      {"COM1:,M,6", settings(PortName::Com1, 300, Mark, 6, One)},
      {"COM1:,s,5,1.5", settings(PortName::Com1, 300, Space, 5, OneAndHalf)},
      {"COM1:,,,2", settings(PortName::Com1, 300, Even, 7, Two)},
      {"COM1: 19200 ,\tn\t, 8 , 1 ", settings(PortName::Com1, 19200, None, 8, One)},
      // At 110 bits per second and less the default is two stop bits, one and a half with five data bits.
      {"COM1:110", settings(PortName::Com1, 110, Even, 7, Two)},
      {"COM1:75,N,5", settings(PortName::Com1, 75, None, 5, OneAndHalf)},
      {"COM1:110,N,8,1", settings(PortName::Com1, 110, None, 8, One)},
      {"COM1:150", settings(PortName::Com1, 150, Even, 7, One)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parsePortSpec(c.spec), c.expected) << c.spec;
  }
  for (int speed : {75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200}) {
    EXPECT_EQ(parsePortSpec("COM1:" + std::to_string(speed) + ",N,8,1").speed, speed);
  }
  for (auto [letter, parity] :
       std::vector<std::pair<char, Parity>>{{'N', None}, {'O', Odd}, {'E', Even}, {'M', Mark}, {'S', Space}}) {
    EXPECT_EQ(parsePortSpec(std::string("COM1:,") + letter).parity, parity) << letter;
    // Adding 32 gives the lower-case ASCII letter: N is 78 and n is 110.
    EXPECT_EQ(parsePortSpec(std::string("COM1:,") + char(letter + 32)).parity, parity) << letter;
  }
}

TEST(PortSpec, FixedOptionsFollowAnyNumberOfItems) {
  for (std::string_view spec : {"COM1:", "COM1:1200", "COM1:1200,N", "COM1:1200,N,8", "COM1:1200,N,8,1"}) {
    PortSettings result = parsePortSpec(std::string(spec) + std::string(fixedPortOptions));
    EXPECT_FALSE(result.requestToSend) << spec;
    EXPECT_EQ(result.transmitBuffer, 512) << spec;
    EXPECT_EQ(result.receiveBuffer, 1024) << spec;
  }
  // The options may start where the stop bits would stand, so cd0 must not be taken for a bad stop
  // bits item.
  EXPECT_EQ(parsePortSpec("COM1:1200,N,8,cd0,cs0,ds0,op0,rs,tb512,rb1024").dataBits, 8);
}

TEST(PortSpec, BadFileName) {
  // Eight data bits are accepted only with parity N. "COM1:,,8" is therefore refused as well,
  // because the parity left out is even.
  for (std::string_view spec : {"",
                                "COM1",
                                "COM3:",
                                "COM0:",
                                "LPT1:",
                                "COM12:",
                                "CON:",
                                "COM1:9601",
                                "COM1:0",
                                "COM1:-300",
                                "COM1:1200.5",
                                "COM1:fast",
                                "COM1:,X",
                                "COM1:,NO",
                                "COM1:,N,4",
                                "COM1:,N,9",
                                "COM1:,E,8",
                                "COM1:,,8",
                                "COM1:,O,8",
                                "COM1:,N,8,3",
                                "COM1:,N,8,0",
                                "COM1:1200,N,8,1,5",
                                "COM1:1200,N,8,1,,RS",
                                "COM1:,,,,,",
                                "COM1:,N,8,1,CDX"}) {
    EXPECT_EQ(failureOf([&] { parsePortSpec(spec); }), message::badFileName) << '"' << spec << '"';
  }
}

TEST(MarkedBytes, KernelMarksAreUndone) {
  struct Case {
    std::string_view raw;
    bool whole;
    unsigned char value;
    bool lineError;
    std::size_t length;
  };
  // With PARMRK the kernel sends a real FF as FF FF and a byte with an error as FF 00 and the
  // byte. A sequence that is not yet complete gives nothing, so more input can be awaited. The
  // length tells how many raw bytes to drop, 3 for a marked byte. Views holding a zero byte need
  // their length written out, or they would end at it.
  const std::vector<Case> cases = {
      {"", false, 0, false, 0},
      {"A\xFF", true, 'A', false, 1},
      {"\xFF\xFFz", true, 0xFF, false, 2},
      {"\xFF", false, 0, false, 0},
      {std::string_view("\xFF\0", 2), false, 0, false, 0},
      {std::string_view("\xFF\0X", 3), true, 'X', true, 3},
      {std::string_view("\xFF\0\0", 3), true, 0, true, 3}, // a break
      {std::string_view("\0", 1), true, 0, false, 1},
  };
  for (const Case& c : cases) {
    std::optional<ReceivedByte> taken = takeMarkedByte(c.raw);
    ASSERT_EQ(taken.has_value(), c.whole) << c.raw.size();
    if (taken) {
      EXPECT_EQ(taken->value, c.value);
      EXPECT_EQ(taken->lineError, c.lineError);
      EXPECT_EQ(taken->length, c.length);
    }
  }
}

TEST(SerialDevices, PortsNameTheirDevices) {
  {
    ScopedEnvironment com1("COM1", "/dev/ttyUSB0");
    EXPECT_EQ(serialDevicePath(PortName::Com1), "/dev/ttyUSB0");
  }
  // The default devices are used only when the variables are unset, so values inherited from the
  // shell are removed first.
  unsetenv("COM1");
  unsetenv("COM2");
  EXPECT_EQ(serialDevicePath(PortName::Com1), "/dev/ttyS0");
  EXPECT_EQ(serialDevicePath(PortName::Com2), "/dev/ttyS1");
}

TEST(SerialDevices, MissingOrUnusableDeviceIsUnavailable) {
  SystemSerialDevices devices;
  // The first path does not exist. The other two do, but neither is a terminal, so it takes more
  // than an existing path to make a port.
  for (const char* path : {"/nonexistent/ttyS9", "/proc/self/status", "/dev/null"}) {
    ScopedEnvironment com2("COM2", path);
    EXPECT_EQ(failureOf([&] { openSerialPort(devices, "COM2:9600,N,8,1"); }), message::deviceUnavailable) << path;
  }
  // The port specification is read first: a bad one is reported before the device is looked for.
  ScopedEnvironment com2("COM2", "/nonexistent/ttyS9");
  EXPECT_EQ(failureOf([&] { openSerialPort(devices, "COM2:9601"); }), message::badFileName);
}

// Tests against a real pseudo-terminal: the port opened on its slave, the test acting as the TNC.
class PtyPort : public ::testing::Test {
protected:
  // This must be declared before com1, whose initializer asks it for the slave's path.
  test::PtyTnc tnc;
  ScopedEnvironment com1{"COM1", tnc.slavePath()};
  SystemSerialDevices devices;

  std::unique_ptr<SerialPort> open(std::string_view spec) {
    return openSerialPort(devices, std::string(spec) + std::string(fixedPortOptions));
  }

  // The line settings the port left on the device.
  termios deviceMode() {
    // The settings belong to the terminal, not to a descriptor, so a second one sees what the port
    // set. O_NOCTTY keeps the terminal from becoming the controlling one of the test process, and
    // O_NONBLOCK keeps the open from waiting for a carrier.
    int fd = ::open(tnc.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios mode{};
    tcgetattr(fd, &mode);
    ::close(fd);
    return mode;
  }

  // Waits until the device holds `count` received bytes.
  bool waitUntilWaiting(int count) {
    int fd = ::open(tnc.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int waiting = 0;
    // The comma runs the ioctl before every comparison. FIONREAD counts bytes as the kernel holds
    // them, marks included, so callers must count a received FF twice. After five seconds the wait
    // gives up and returns false.
    while ((ioctl(fd, FIONREAD, &waiting), waiting) < count && std::chrono::steady_clock::now() < end) {
      usleep(1000);
    }
    ::close(fd);
    return waiting >= count;
  }
};

TEST(SerialLineMode, RawWithTheLineSettings) {
  struct Case {
    std::string_view spec;
    speed_t speed;
    tcflag_t size;
    tcflag_t parityAndStop;
  };
  // CMSPAR fixes the parity bit: with PARODD it is the mark bit, without it the space bit. That is
  // why M and S differ only in PARODD.
  const std::vector<Case> cases = {
      {"COM1:9600,N,8,1", B9600, CS8, 0},
      {"COM1:", B300, CS7, PARENB},
      {"COM1:1200,O,7,2", B1200, CS7, PARENB | PARODD | CSTOPB},
      {"COM1:300,M,6", B300, CS6, PARENB | PARODD | CMSPAR},
      {"COM1:19200,S,7,1", B19200, CS7, PARENB | CMSPAR},
      {"COM1:75,N,5", B75, CS5, CSTOPB}, // one and a half stop bits
      {"COM1:110", B110, CS7, PARENB | CSTOPB},
  };
  // The starting mode has the flags set that a raw line must not have, together with parity and
  // stop bits, so a flag that serialLineMode forgets to clear shows up below.
  termios cooked{};
  cooked.c_iflag = ICRNL | IXON | IGNPAR | BRKINT;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
  cooked.c_cflag = CS8 | CRTSCTS | HUPCL | PARENB | PARODD | CMSPAR | CSTOPB;
  for (const Case& c : cases) {
    termios mode = serialLineMode(parsePortSpec(c.spec), cooked);
    EXPECT_EQ(cfgetospeed(&mode), c.speed) << c.spec;
    EXPECT_EQ(cfgetispeed(&mode), c.speed) << c.spec;
    EXPECT_EQ(mode.c_cflag & CSIZE, c.size) << c.spec;
    EXPECT_EQ(mode.c_cflag & (PARENB | PARODD | CMSPAR | CSTOPB), c.parityAndStop) << c.spec;
    EXPECT_EQ(mode.c_cflag & (CRTSCTS | HUPCL), 0u) << c.spec;
    EXPECT_EQ(mode.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD) << c.spec;
    // Input checking stays on without parity too, so framing errors are marked.
    EXPECT_EQ(mode.c_iflag & (INPCK | PARMRK), INPCK | PARMRK) << c.spec;
    EXPECT_EQ(mode.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP | IGNPAR | IGNBRK | BRKINT), 0u) << c.spec;
    EXPECT_EQ(mode.c_oflag & OPOST, 0u) << c.spec;
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << c.spec;
  }
}

TEST_F(PtyPort, LineSettingsReachTheDevice) {
  // A pseudo-terminal keeps the speed and the stop and mark bits (its data bits and parity stay fixed).
  auto port = open("COM1:1200,M,7,2");
  termios mode = deviceMode();
  EXPECT_EQ(cfgetospeed(&mode), B1200);
  EXPECT_EQ(mode.c_cflag & (PARODD | CMSPAR | CSTOPB | CLOCAL), PARODD | CMSPAR | CSTOPB | CLOCAL);
  EXPECT_NE(mode.c_iflag & PARMRK, 0u);
  EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);
}

TEST_F(PtyPort, BytesTravelUnchanged) {
  auto port = open("COM1:9600,N,8,1");
  EXPECT_TRUE(port->receiveBufferEmpty());
  // The flag true ends the text with a single CR and no LF, while false sends the bytes as they
  // are. MH, the CR and the four bytes below make the 7 expected.
  port->sendText("MH", true);
  port->sendText(std::string_view("\x1A\n\xFF\0", 4), false);
  ASSERT_TRUE(tnc.waitFor(std::string_view("MH\r\x1A\n\xFF\0", 7)));
  EXPECT_EQ(tnc.received(), std::string_view("MH\r\x1A\n\xFF\0", 7));

  // A received FF arrives doubled by the kernel's marking and is given back as the one byte it was.
  const std::string_view sent("a\r\n\xFF\x1A\0\xFE", 7);
  tnc.send(sent);
  // Seven bytes were sent, but the FF is held as two.
  ASSERT_TRUE(waitUntilWaiting(8));
  std::string got;
  while (!port->receiveBufferEmpty()) {
    got += static_cast<char>(port->receiveCharacter());
  }
  EXPECT_EQ(got, sent);
  port->close();
  // Closing twice is allowed, and a closed port counts as having nothing to receive.
  port->close();
  EXPECT_TRUE(port->receiveBufferEmpty());
}

TEST_F(PtyPort, ReceiveCharacterWaitsForOne) {
  auto port = open("COM1:9600,N,8,1");
  // The answer comes from a second thread because receiveCharacter blocks this one until a byte
  // arrives.
  std::thread late([this] {
    tnc.waitFor("go\r");
    tnc.send("Q");
  });
  port->sendText("go", true);
  EXPECT_EQ(port->receiveCharacter(), 'Q');
  late.join();
}

TEST_F(PtyPort, MoreThan1024WaitingOverflows) {
  auto port = open("COM1:9600,N,8,1");
  tnc.send(std::string(1024, 'x'));
  // The bytes must be waiting before the loop starts, since it stops at the first moment the
  // buffer looks empty and would count too few.
  ASSERT_TRUE(waitUntilWaiting(1024));
  int taken = 0;
  while (!port->receiveBufferEmpty()) {
    port->receiveCharacter();
    ++taken;
  }
  EXPECT_EQ(taken, 1024);

  // The limit counts characters: an FF byte is one, though the kernel holds it doubled.
  tnc.send(std::string(1024, '\xFF'));
  ASSERT_TRUE(waitUntilWaiting(2048));
  taken = 0;
  while (!port->receiveBufferEmpty()) {
    EXPECT_EQ(port->receiveCharacter(), 0xFF);
    ++taken;
  }
  EXPECT_EQ(taken, 1024);

  tnc.send(std::string(1025, 'y'));
  ASSERT_TRUE(waitUntilWaiting(1025));
  // One character too many does not make the buffer look empty; the overflow is reported when a
  // character is taken.
  EXPECT_FALSE(port->receiveBufferEmpty());
  EXPECT_EQ(failureOf([&] { port->receiveCharacter(); }), message::communicationBufferOverflow);
}

} // namespace
} // namespace station
