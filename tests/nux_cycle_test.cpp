// The guard's configuration, polling cycle and screen with a fake TNC line, a fake clock and a fake console.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/files.h"
#include "nux/guard.h"
#include "runtime/failure.h"
#include "support/failure_message.h"
#include "support/fake_clock.h"
#include "support/fake_console.h"
#include "support/station_directory.h"

namespace station {
namespace {

using test::failureOf;

// What the fake port did and what waits on it; outlives the port, which the channels own.
struct FakeLine {
  // Grows over the whole test and is never cleared, so two polls read as "MH\rMH\r".
  std::string sent;
  // The front is the next character the port hands out; arrive() adds at the back, behind what is
  // still unread.
  std::deque<unsigned char> waiting;
  // Overwritten by each open, so it holds the settings of the latest one.
  PortSettings settings;
  int opens = 0;
  int closes = 0;
  // Called after every text sent, so a test can make the TNC answer.
  std::function<void(FakeLine&)> onSend;

  void arrive(std::string_view bytes) { waiting.insert(waiting.end(), bytes.begin(), bytes.end()); }
};

// Keeps no state of its own: what it sends, receives and closes goes through the shared FakeLine,
// which a test can inspect without reaching the port itself.
class FakePort final : public SerialPort {
public:
  explicit FakePort(FakeLine& line) : line_(line) {}
  void sendText(std::string_view text, bool lineEnd) override {
    line_.sent += text;
    // A line end is a carriage return alone, without a line feed.
    if (lineEnd) {
      line_.sent += '\r';
    }
    // Runs after the text is recorded, so the hook can look at `sent` and queue an answer before
    // sendText returns.
    if (line_.onSend) {
      line_.onSend(line_);
    }
  }
  bool receiveBufferEmpty() override { return line_.waiting.empty(); }
  // Calling front() on an empty deque is undefined, so the caller must first see
  // receiveBufferEmpty() return false.
  unsigned char receiveCharacter() override {
    unsigned char c = line_.waiting.front();
    line_.waiting.pop_front();
    return c;
  }
  void close() override { ++line_.closes; }

private:
  FakeLine& line_;
};

class FakeDevices final : public SerialDevices {
public:
  FakeLine line;
  // Records the settings before handing over a new port. The ports opened here share the one
  // `line`, so a reopened port goes on with the same queue and the same sent text.
  std::unique_ptr<SerialPort> open(const PortSettings& settings) override {
    line.settings = settings;
    ++line.opens;
    return std::make_unique<FakePort>(line);
  }
};

// Members are built in the order declared, so the clock, console, channels and devices exist
// before the guard that is made from them. Keep `guard` last.
class GuardCycle : public ::testing::Test {
protected:
  test::StationDirectory station;
  test::CurrentDirectory here{station.path()};
  test::FakeClock clock{2026, 12, 20, 10, 0, 0};
  test::FakeConsole console{&clock};
  Channels channels;
  FakeDevices devices;
  Guard guard{clock, console.console, channels, devices};

  // Opens the fake port as the run does, with the heard command MH.
  void openPort() {
    // pollTnc sends this text with a line end, which is why the polls below leave "MH\r" in
    // `sent`.
    guard.config().heardCommand = "MH";
    guard.openTncPort("COM1:9600,N,8,1");
  }
};

TEST(CutAtSemicolon, KeepsTheTextBeforeTheFirstSemicolon) {
  struct Case {
    std::string_view line, kept;
  };
  // Blanks just before the semicolon are dropped, while leading blanks and tabs stay: "\tAO16\t ;"
  // loses its space but keeps both tabs. Only the first semicolon counts, so ";a;b" is cut whole.
  const std::vector<Case> cases = {
      {"COM1:1200,N,8,1   ; the TNC port", "COM1:1200,N,8,1"},
      {"  W1AW  ;a;b", "  W1AW"},
      {";only a comment", ""},
      {"\tAO16\t ;", "\tAO16\t"},
      {"MH;", "MH"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Guard::cutAtSemicolon(c.line), c.kept) << c.line;
  }
  // A line with no semicolon is a failure, not a line taken whole, and an empty line is no
  // exception.
  EXPECT_EQ(failureOf([] { Guard::cutAtSemicolon("W1AW"); }), message::illegalFunctionCall);
  EXPECT_EQ(failureOf([] { Guard::cutAtSemicolon(""); }), message::illegalFunctionCall);
}

TEST_F(GuardCycle, ReadsTheConfiguration) {
  std::string calls;
  for (int i = 1; i <= 12; ++i) {
    calls += "CALL" + std::to_string(i) + " ; call sign\r\n";
  }
  // The numbers are read from the front of their lines, so "3.5 polls" gives 3.5 and needs no
  // semicolon. The line ";empty" still counts as a call sign, an empty one, which makes 13 entries
  // with the twelve from the loop.
  station.write("NUX.CFG",
                "COM2:1200,N,8 ; port\r\n  I ; init\r\nMH ; heard\r\n3.5 polls\r\n2 seconds\r\n;empty\r\n" + calls);
  guard.readGuardConfig();
  const GuardConfig& config = guard.config();
  EXPECT_EQ(config.portSpec, "COM2:1200,N,8");
  EXPECT_EQ(config.initCommand, "  I");
  EXPECT_EQ(config.heardCommand, "MH");
  EXPECT_EQ(config.retryCount, 3.5f);
  EXPECT_EQ(config.waitSeconds, 2.0f);
  ASSERT_EQ(config.expectedCalls.size(), 13u); // more than ten are all kept
  EXPECT_EQ(config.expectedCalls[0], "");
  EXPECT_EQ(config.expectedCalls[12], "CALL12");

  // The same file saved by an editor on Linux reads alike.
  const GuardConfig held = config;
  std::string lineFeedEnds = station.read("NUX.CFG");
  std::erase(lineFeedEnds, '\r');
  station.write("NUX.CFG", lineFeedEnds);
  guard.readGuardConfig();
  // `held` is a copy taken before the second read; `config` refers to the guard's own
  // configuration and would equal it whatever was read. Equality also shows that a new read
  // replaces the call signs: adding to them would give 26 instead of 13.
  EXPECT_EQ(guard.config(), held);

  // A comma ends the numeric item: "3, 10" holds both numbers and line 5 is the first call sign.
  station.write("NUX.CFG", "COM1: ;\r\nI ;\r\nMH ;\r\n3, 10\r\nAO16 ;\r\n");
  guard.readGuardConfig();
  EXPECT_EQ(guard.config().retryCount, 3.0f);
  EXPECT_EQ(guard.config().waitSeconds, 10.0f);
  EXPECT_EQ(guard.config().expectedCalls, std::vector<std::string>{"AO16"});
}

TEST_F(GuardCycle, ConfigurationFailures) {
  struct Case {
    std::string_view content, failure;
  };
  // In order: the init line lacks its semicolon, a later call sign lacks it, an empty line stands
  // among the call signs, the file ends before the second number, and it ends before the heard
  // command.
  const std::vector<Case> cases = {
      {"COM1: ;\r\nI\r\nMH ;\r\n3\r\n1\r\n", message::illegalFunctionCall},
      {"COM1: ;\r\nI ;\r\nMH ;\r\n3\r\n1\r\nAO16 ;\r\nW1AW\r\n", message::illegalFunctionCall},
      {"COM1: ;\r\nI ;\r\nMH ;\r\n3\r\n1\r\nAO16 ;\r\n\r\n", message::illegalFunctionCall},
      {"COM1: ;\r\nI ;\r\nMH ;\r\n3\r\n", message::inputPastEnd},
      {"COM1: ;\r\nI ;\r\n", message::inputPastEnd},
  };
  for (const Case& c : cases) {
    station.write("NUX.CFG", c.content);
    EXPECT_EQ(failureOf([&] { guard.readGuardConfig(); }), c.failure) << c.content;
    // A failed read stops partway and may leave NUX.CFG open, so the channels are closed before
    // the next case rewrites the file.
    channels.closeAllFiles();
  }
  std::filesystem::remove(station.file("NUX.CFG"));
  EXPECT_EQ(failureOf([&] { guard.readGuardConfig(); }), message::fileNotFound);
}

TEST_F(GuardCycle, OpensThePortWithTheFixedOptions) {
  guard.openTncPort("COM2:1200,N,8");
  EXPECT_EQ(devices.line.opens, 1);
  EXPECT_EQ(devices.line.settings.port, PortName::Com2);
  EXPECT_EQ(devices.line.settings.speed, 1200);
  // The specification says nothing about this line; the guard turns it off itself.
  EXPECT_FALSE(devices.line.settings.requestToSend);
  EXPECT_EQ(failureOf([&] { guard.openTncPort("COM3:"); }), message::badFileName);
}

TEST_F(GuardCycle, DrainKeepsOnlyTheLastCharacter) {
  openPort();
  guard.drainTncPort();
  EXPECT_EQ(guard.state().receivedText, "");
  // Each character read replaces the one before, so of these seven only the final X is left in
  // receivedText.
  devices.line.arrive("cmd:\r\nX");
  guard.drainTncPort();
  EXPECT_EQ(guard.state().receivedText, "X");
  EXPECT_TRUE(devices.line.waiting.empty());
}

TEST_F(GuardCycle, PollFillsTheRingAcrossPolls) {
  openPort();
  GuardState& state = guard.state();
  // A carriage return ends a line and line feeds are dropped. L1 to L4 fill slots 0 to 3, then L5
  // and L6 overwrite slots 0 and 1, leaving index 2 as the next slot. "half" has no line end yet
  // and waits in partialLine.
  devices.line.arrive("L1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6\r\nhalf");
  guard.pollTnc();
  EXPECT_EQ(devices.line.sent, "MH\r");
  EXPECT_EQ(state.receivedText, "L1\rL2\rL3\rL4\rL5\rL6\rhalf");
  EXPECT_EQ(state.ringLines, (std::array<std::string, 4>{"L5", "L6", "L3", "L4"}));
  EXPECT_EQ(state.ringIndex, 2);
  EXPECT_EQ(state.partialLine, "half");

  // The line feed is dropped and "-line" joins the waiting "half" in slot 2. The second carriage
  // return stores an empty line in slot 3, and the index wraps from 3 to 0.
  devices.line.arrive("\n-line\r\r");
  guard.pollTnc();
  EXPECT_EQ(state.receivedText, "L1\rL2\rL3\rL4\rL5\rL6\rhalf-line\r\r");
  EXPECT_EQ(state.ringLines, (std::array<std::string, 4>{"L5", "L6", "half-line", ""}));
  EXPECT_EQ(state.ringIndex, 0);
  EXPECT_EQ(devices.line.sent, "MH\rMH\r");
}

TEST_F(GuardCycle, ReceivedTextBeyond32767IsIllegal) {
  openPort();
  // The limit applies to the text gathered over all polls: 32767 characters are still accepted,
  // and the single "y" later would make 32768.
  devices.line.arrive(std::string(32767, 'x'));
  guard.pollTnc();
  EXPECT_EQ(guard.state().receivedText.size(), 32767u);
  devices.line.arrive("\n\n");
  guard.pollTnc(); // line feeds add nothing
  devices.line.arrive("y");
  EXPECT_EQ(failureOf([&] { guard.pollTnc(); }), message::illegalFunctionCall);
}

TEST_F(GuardCycle, CallSignsCountFromTheSecondCharacter) {
  struct Case {
    std::string_view received;
    std::vector<std::string> calls;
    bool heard;
  };
  // The search starts at the second character, so "AO16 heard" misses while "xAO16 heard" matches.
  // Case matters, an empty call sign matches nothing, and one match among several call signs is
  // enough.
  const std::vector<Case> cases = {
      {"AO16 heard", {"AO16"}, false},
      {"xAO16 heard", {"AO16"}, true},
      {"xao16", {"AO16"}, false},
      {"x AO16", {" AO16"}, true},
      {"some text", {""}, false},
      {"", {""}, false},
      {"W1AW>cmd", {"AO16", "W1AW", "XX"}, false},
      {"cmd W1AW", {"AO16", "W1AW", "XX"}, true},
  };
  for (const Case& c : cases) {
    // A fresh state keeps passHeard and the outcome of one case from leaking into the next.
    guard.state() = GuardState{};
    guard.state().retriesLeft = 5;
    guard.state().receivedText = c.received;
    guard.config().expectedCalls = c.calls;
    guard.matchExpectedCalls();
    EXPECT_EQ(guard.state().passHeard, c.heard) << c.received;
    EXPECT_EQ(guard.state().outcome, c.heard ? "Pass OK" : "") << c.received;
    // A match brings the retries from 5 down to 1; without one they stay as they were.
    EXPECT_EQ(guard.state().retriesLeft, c.heard ? 1.0f : 5.0f) << c.received;
  }
}

TEST_F(GuardCycle, WaitSleepsUntilTheIntervalHasPassed) {
  guard.waitBetweenPolls(0.25f);
  EXPECT_GE(clock.slept().count(), 250);
  EXPECT_LE(clock.slept().count(), 270);
  EXPECT_LE(clock.reads(), 6); // it sleeps what is left, not in short slices
  guard.waitBetweenPolls(3.5f);
  // slept() adds up over both waits, so the bounds of the first are carried into the second: 3750
  // to 3790 milliseconds.
  EXPECT_GE(clock.slept().count(), 250 + 3500);
  EXPECT_LE(clock.slept().count(), 270 + 3520);

  // Zero and negative intervals must not sleep at all. A new clock starts the count at 0, clear of
  // the waits above.
  for (float none : {0.0f, -3.0f}) {
    test::FakeClock still{2026, 12, 20, 10, 0, 0};
    Guard quick{still, console.console, channels, devices};
    quick.waitBetweenPolls(none);
    EXPECT_EQ(still.slept().count(), 0) << none;
  }
}

TEST_F(GuardCycle, WaitSpanningMidnightEndsThere) {
  // Half a second before midnight: the 30 second wait must end after about 500 milliseconds, when
  // the time of day starts again from zero.
  clock.set(2026, 12, 20, 23, 59, 59, 50);
  guard.waitBetweenPolls(30);
  EXPECT_GE(clock.slept().count(), 500);
  EXPECT_LE(clock.slept().count(), 520);
}

// The screen, cell by cell.

constexpr uint8_t panelColours = 0x71;    // blue on light grey
constexpr uint8_t changingColours = 0x7E; // yellow on light grey

// Adds the blank in columns 1 and 80 around a frame of 78 characters, so that a full row of 80 can
// be compared.
std::string panelRow(std::string_view frame) {
  return " " + std::string(frame) + " ";
}

TEST_F(GuardCycle, FrameFillsTenRows) {
  // Text in other colours is put on the screen first, so the test fails if the frame does not
  // clear what was there.
  console.screen().setColours(2, 4);
  console.screen().printText("left over", false);
  // The cleared rows below the frame take these colours, which is the 0x07 expected from row 11
  // on.
  console.screen().setColours(7, 0);
  guard.drawGuardFrame();
  const ConsoleModel& screen = console.screen();
  // Each pair of runs and its three corner or junction characters fill the frame: 49 + 26 + 3 = 78
  // and 53 + 22 + 3 = 78.
  const std::string h49(49, '\xC4'), h26(26, '\xC4'), h53(53, '\xC4'), h22(22, '\xC4');
  const std::vector<std::string> expected = {
      panelRow("\xDA" + h49 + "\xC2" + h26 + "\xBF"),
      panelRow("\xB3       NUX  Satellite Pass Guard v1.16           \xB3  Retries Remaining:      \xB3"),
      panelRow("\xC3" + h49 + "\xC1" + h26 + "\xB4"),
      panelRow("\xB3" + std::string(76, ' ') + "\xB3"),
      panelRow("\xB3" + std::string(76, ' ') + "\xB3"),
      panelRow("\xB3" + std::string(76, ' ') + "\xB3"),
      panelRow("\xB3" + std::string(76, ' ') + "\xB3"),
      panelRow("\xC3" + h53 + "\xC2" + h22 + "\xB4"),
      panelRow("\xB3     (A)bort NUX Program or (Z)ap satellite pass     \xB3Polling TNC for MHeard\xB3"),
      panelRow("\xC0" + h53 + "\xC1" + h22 + "\xD9"),
  };
  for (int row = 1; row <= 25; ++row) {
    if (row <= 10) {
      // Guards the expected text itself: a miscounted row stops the test here instead of showing
      // up as a drawing fault.
      ASSERT_EQ(expected[row - 1].size(), 80u) << row;
      EXPECT_EQ(test::rowText(screen, row), expected[row - 1]) << row;
    } else {
      EXPECT_EQ(test::rowText(screen, row), std::string(80, ' ')) << row;
    }
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(screen.cell(row, column).attribute, row <= 10 ? panelColours : 0x07) << row << "," << column;
    }
  }
  EXPECT_EQ(screen.cursorRow(), 11);
  EXPECT_EQ(screen.cursorColumn(), 1);
  // The title and version stand in their columns.
  EXPECT_EQ(test::rowText(screen, 2).substr(9, 25), Guard::title);
  // substr counts from 0 and columns from 1, so offset 34 is column 35, right after the 25
  // characters of the title.
  EXPECT_EQ(test::rowText(screen, 2).substr(34, 6), " v1.16");
  EXPECT_EQ(test::rowText(screen, 2).substr(54, 18), "Retries Remaining:");
  EXPECT_EQ(test::rowText(screen, 9).substr(7, 43), Guard::prompt);
}

TEST_F(GuardCycle, CounterOverALongerNumberLeavesNoDigit) {
  guard.drawGuardFrame();
  // Changes only the foreground to yellow; the light grey background left by the frame stays,
  // giving 0x7E.
  console.screen().setColours(14);
  const ConsoleModel& screen = console.screen();
  guard.state().retriesLeft = 10;
  guard.showRetriesLeft();
  // The number starts in column 74 with a blank, so the digits of 10 stand in columns 75 and 76.
  EXPECT_EQ(test::rowText(screen, 2).substr(73, 5), " 10  ");
  guard.state().retriesLeft = 9;
  guard.showRetriesLeft();
  // The 9 takes column 75 and the blank after it wipes the old 0 in column 76. The border in
  // column 79 is untouched.
  EXPECT_EQ(test::rowText(screen, 2).substr(72, 7), "  9   \xB3");
  for (int column = 74; column <= 76; ++column) {
    EXPECT_EQ(screen.cell(2, column).attribute, changingColours) << column;
  }
  EXPECT_EQ(screen.cell(2, 77).attribute, changingColours); // the blank that covered the old digit
  EXPECT_EQ(screen.cell(2, 73).attribute, panelColours);
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cursorColumn(), 1);
  // The cursor has moved on to row 3, yet the frame there must still be whole.
  EXPECT_EQ(test::rowText(screen, 3)[1], '\xC3');
}

TEST_F(GuardCycle, RingLinesFillColumns4To78) {
  guard.drawGuardFrame();
  console.screen().setColours(14);
  const ConsoleModel& screen = console.screen();
  // Nothing has been received, so the four empty slots print as blanks; only their colours show
  // that columns 4 to 78 were written.
  guard.showRingLines();
  for (int row = 4; row <= 7; ++row) {
    EXPECT_EQ(test::rowText(screen, row), panelRow("\xB3" + std::string(76, ' ') + "\xB3")) << row;
    for (int column = 1; column <= 80; ++column) {
      uint8_t expected = column >= 4 && column <= 78 ? changingColours : panelColours;
      EXPECT_EQ(screen.cell(row, column).attribute, expected) << row << "," << column;
    }
  }

  std::string longLine;
  for (int i = 0; i < 100; ++i) {
    longLine += static_cast<char>('A' + i % 26);
  }
  openPort();
  // Six lines for four slots: L5 replaces L1 and L6 replaces the long line, which therefore never
  // reaches the screen here.
  devices.line.arrive("L1\r" + longLine + "\rL3\rL4\rL5\rL6\r");
  guard.pollTnc();
  guard.showRingLines();
  // Rows 4 to 7 show slots 0 to 3 in slot order, not by age, so the newest lines stand above L3
  // and L4.
  EXPECT_EQ(test::rowText(screen, 4), panelRow("\xB3 L5" + std::string(73, ' ') + "\xB3"));
  EXPECT_EQ(test::rowText(screen, 5), panelRow("\xB3 L6" + std::string(73, ' ') + "\xB3"));
  EXPECT_EQ(test::rowText(screen, 6), panelRow("\xB3 L3" + std::string(73, ' ') + "\xB3"));
  EXPECT_EQ(test::rowText(screen, 7), panelRow("\xB3 L4" + std::string(73, ' ') + "\xB3"));

  // The next slot is 2, so the long line replaces L3 on row 6.
  devices.line.arrive(longLine + "\r");
  guard.pollTnc();
  guard.showRingLines();
  // Of its 100 characters 75 fit in columns 4 to 78; the rest is cut, which keeps the right border
  // and the row below intact.
  EXPECT_EQ(test::rowText(screen, 6), panelRow("\xB3 " + longLine.substr(0, 75) + "\xB3"));
  EXPECT_EQ(test::rowText(screen, 8)[1], '\xC3');
}

} // namespace
} // namespace station
