// What the TNC sends, as the guard takes it: the drain after the initialisation, then polls that each find a
// piece of the bytes waiting, the ring of the last four lines on the screen and the search for the calls.
// The bytes come as the kernel marks them (FF FF a data byte FF, FF 00 x a line error).
#include <algorithm>
#include <deque>
#include <memory>

#include "fuzz/fuzz_station.h"
#include "nux/guard.h"

using namespace station;

namespace {

// A port whose receive buffer the target fills piece by piece. What is waiting is taken as the real port
// takes it: marked line errors are "Device I/O error", more than 1024 characters waiting an overflow.
class FuzzPort final : public SerialPort {
public:
  std::string waiting;
  std::string sent;

  void sendText(std::string_view text, bool lineEnd) override {
    sent += text;
    if (lineEnd)
      sent += '\r';
  }
  bool receiveBufferEmpty() override { return !takeMarkedByte(waiting); }
  unsigned char receiveCharacter() override {
    const std::optional<ReceivedByte> taken = takeMarkedByte(waiting);
    fuzz::require(taken.has_value(), "a character is taken only when one is waiting");
    if (waiting.size() > 1024)
      fail(message::communicationBufferOverflow);
    waiting.erase(0, taken->length);
    if (taken->lineError)
      fail(message::deviceIoError);
    return taken->value;
  }
  void close() override {}
};

class FuzzDevices final : public SerialDevices {
public:
  FuzzPort* port = nullptr;
  std::unique_ptr<SerialPort> open(const PortSettings& /*settings*/) override {
    auto opened = std::make_unique<FuzzPort>();
    port = opened.get();
    return opened;
  }
};

// The guard's text as it must be after the characters taken so far: every character but line feeds, the drain
// keeping only its last; lines end at carriage returns and fill the four ring slots in turn.
struct Expected {
  std::string receivedText;
  std::string partialLine;
  std::deque<std::string> lines; // the complete lines, at most the last four
  long returns = 0;

  void take(unsigned char c) {
    if (c == '\n')
      return;
    receivedText += static_cast<char>(c);
    if (c != '\r') {
      partialLine += static_cast<char>(c);
      return;
    }
    ++returns;
    lines.push_back(partialLine);
    partialLine.clear();
    if (lines.size() > 4)
      lines.pop_front();
  }
};

// The characters the marked bytes stand for, as far as they are whole and free of line errors.
std::string characters(std::string_view raw) {
  std::string taken;
  while (const std::optional<ReceivedByte> next = takeMarkedByte(raw)) {
    if (next->lineError)
      break;
    taken += static_cast<char>(next->value);
    raw.remove_prefix(next->length);
  }
  return taken;
}

void requireGuardMatches(Guard& guard, const Expected& expected) {
  const GuardState& state = guard.state();
  fuzz::require(state.receivedText.size() <= 32767, "the received text stays within 32767 characters");
  // The drain keeps whatever character came last, a line feed too; the polls drop every line feed.
  fuzz::require(state.receivedText.find('\n', 1) == std::string::npos, "line feeds are dropped");
  fuzz::require(state.partialLine.find('\r') == std::string::npos, "a partial line holds no carriage return");
  fuzz::require(state.ringIndex >= 0 && state.ringIndex <= 3, "the ring index is 0 to 3");
  fuzz::require(state.ringIndex == expected.returns % 4, "the ring index counts the carriage returns");
  fuzz::require(state.partialLine == expected.partialLine, "the partial line is what follows the last return");
  // Slot k holds the line that ended with return number r where r = k (mod 4).
  for (std::size_t back = 0; back < expected.lines.size(); ++back) {
    const long lineNumber = expected.returns - static_cast<long>(back);
    const auto slot = static_cast<std::size_t>((lineNumber - 1) % 4);
    fuzz::require(state.ringLines[slot] == expected.lines[expected.lines.size() - 1 - back],
                  "the ring holds the last four lines");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  // First byte: the size of the piece each poll finds waiting. Second byte: how often the rest is sent over,
  // so that the received text can reach its limit.
  const std::size_t piece = 1 + static_cast<std::size_t>(data[0]) * 5;
  const int rounds = 1 + data[1] % 48;
  const std::string bytes = fuzz::bytesOf(data + 2, size - 2);

  fuzz::FuzzStation::instance();
  test::FakeClock clock;
  test::FakeConsole console(&clock);
  Channels channels;
  FuzzDevices devices;
  Guard guard(clock, console.console, channels, devices);
  guard.config().heardCommand = "MH";
  guard.config().expectedCalls = {"SAT1-11", "", "\r", ";", std::string(1, '\0')};
  guard.drawGuardFrame();
  Expected expected;
  fuzz::runGuarded([&] {
    guard.openTncPort("COM1:9600,N,8,1");
    FuzzPort& port = *devices.port;
    std::string stream;
    for (int round = 0; round < rounds; ++round)
      stream += bytes;
    // The drain keeps the last character of what waits after the initialisation.
    std::size_t offset = std::min(piece, stream.size());
    port.waiting = stream.substr(0, offset);
    const std::string drained = characters(port.waiting);
    guard.drainTncPort();
    if (!drained.empty()) {
      expected.receivedText.assign(1, drained.back());
    }
    fuzz::require(guard.state().receivedText == expected.receivedText, "the drain keeps the last character");
    for (int poll = 0; offset < stream.size() || poll == 0; ++poll) {
      const std::size_t next = std::min(stream.size(), offset + piece);
      port.waiting += stream.substr(offset, next - offset);
      offset = next;
      // A poll that fails (a line error, an overflow, the text past its limit) ends the run: nothing after it
      // is compared.
      for (const char c : characters(port.waiting))
        expected.take(static_cast<unsigned char>(c));
      guard.pollTnc();
      requireGuardMatches(guard, expected);
      fuzz::require(guard.state().receivedText == expected.receivedText, "the received text is every character");
      guard.showRingLines();
      fuzz::requireScreenWhole(console.screen());
      guard.matchExpectedCalls();
      const auto heard = [&](std::string_view call) {
        // Its first occurrence must lie past the first character.
        const std::size_t at = guard.state().receivedText.find(call);
        return at != std::string::npos && at >= 1;
      };
      fuzz::require(guard.state().passHeard ==
                        std::any_of(guard.config().expectedCalls.begin(), guard.config().expectedCalls.end(), heard),
                    "the pass is heard when a call sign follows the first character");
    }
  });
  fuzz::requireScreenWhole(console.screen());
  return 0;
}
