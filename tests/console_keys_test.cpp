#include "console/terminal_keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace station {
namespace {

std::string scan(int code) {
  return std::string{'\0', static_cast<char>(code)};
}

std::vector<std::string> decode(std::string_view bytes, bool thenTimeOut = true) {
  KeyDecoder decoder;
  decoder.feed(bytes);
  if (thenTimeOut) {
    decoder.timeOut();
  }
  std::vector<std::string> keys;
  while (auto key = decoder.take()) {
    keys.push_back(*key);
  }
  return keys;
}

TEST(ConsoleKeysTest, TerminalSequencesAsKeyTexts) {
  struct Case {
    std::string bytes;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"a", {"a"}},
      {"\r", {"\r"}},
      {"\x7f", {"\b"}},
      {"\x03\x13\x15", {"\x03", "\x13", "\x15"}},
      {"\x1b[5~", {scan(73)}},
      {"\x1b[6~", {scan(81)}},
      {"\x1b[1~", {scan(71)}},
      {"\x1b[H", {scan(71)}},
      {"\x1b[4~", {scan(79)}},
      {"\x1b[F", {scan(79)}},
      {"\x1b[2~", {scan(82)}},
      {"\x1b[3~", {scan(83)}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {scan(72), scan(80), scan(77), scan(75)}},
      {"\x1bOA\x1bOD", {scan(72), scan(75)}},
      {"\x1bOP\x1bOS", {scan(59), scan(62)}},
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~", {scan(59), scan(63), scan(64), scan(68)}},
      {"\x1b[[A\x1b[[E", {scan(59), scan(63)}},
      {"\x1b[1;5C", {scan(77)}},
      {"\x1b[5;3~", {scan(73)}},
      {"\x1b", {"\x1b"}},
      {"\x1b\x1b[6~", {"\x1b", scan(81)}},
      // Typed ahead while the program was busy: an Esc and then a key that no sequence has are two keys.
      {"\x1b\x03", {"\x1b", "\x03"}},
      {"\x1b\r", {"\x1b", "\r"}},
      {"\x1b\xc3\xa9", {"\x1b", "\x82"}},
      {"\xc3\xa9", {"\x82"}}, // é typed on a UTF-8 terminal is CP437 82h
      // Esc and a key in one read (a macro, a jittery link): no command uses Alt, so both are keys.
      {"\x1b"
       "d",
       {"\x1b", "d"}},
      {"\x1b"
       "E",
       {"\x1b", "E"}},
      {"\x1b ", {"\x1b", " "}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.keys) << ::testing::PrintToString(c.bytes);
  }
}

TEST(ConsoleKeysTest, UndecodableSequencesAreDropped) {
  const std::string dropped[] = {
      "\x1b[24;1R", // a late cursor-position report
      "\x1b[99~",   "\x1b[<0;3;4M", "\x1b[?1;2c", "\x1b[5", "\xe2\x82\xac", "\xff", "\x1b[[Z",
  };
  for (const std::string& bytes : dropped) {
    EXPECT_TRUE(decode(bytes).empty()) << ::testing::PrintToString(bytes);
  }
  EXPECT_EQ(decode("\x1b[1;2\x03z"), (std::vector<std::string>{"\x03", "z"}));
}

// Once the terminal has been asked where its cursor is, its answer is taken out of the keys, however late it
// comes and whatever was typed around it; afterwards the same bytes are a key again (F3 with a modifier).
TEST(ConsoleKeysTest, TheCursorReportIsTakenOutOfTheKeys) {
  KeyDecoder decoder;
  decoder.expectCursorReport();
  decoder.feed("a\x1b[1;5Rb");
  EXPECT_EQ(decoder.take(), "a");
  EXPECT_EQ(decoder.take(), "b");
  EXPECT_EQ(decoder.take(), std::nullopt);
  EXPECT_EQ(decoder.takeCursorReport(), (std::pair{1, 5}));
  EXPECT_FALSE(decoder.expectingCursorReport());
  decoder.feed("\x1b[1;5R");
  EXPECT_EQ(decoder.take(), std::string({'\0', 61}));
  EXPECT_EQ(decoder.takeCursorReport(), std::nullopt);
}

TEST(ConsoleKeysTest, EscWaitsForTheMomentToPass) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  EXPECT_TRUE(decoder.waiting());
  EXPECT_FALSE(decoder.take());
  decoder.feed("[");
  decoder.feed("6~");
  EXPECT_FALSE(decoder.waiting());
  EXPECT_EQ(decoder.take(), scan(81));
}

// Standard input from a pipe: every byte a key, NUL and the next byte the two-character form.
class PipedKeyboard : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    close(fds_[0]);
    if (fds_[1] >= 0) {
      close(fds_[1]);
    }
  }
  void write(std::string_view bytes) { ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void endInput() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(PipedKeyboard, BytesAreKeysAndTheEndIsNoKey) {
  TerminalKeyboard keyboard(fds_[0]);
  EXPECT_FALSE(keyboard.isTerminal());
  EXPECT_EQ(keyboard.pollKey(), "");
  write(std::string("a\x1b\0\x51\r", 5));
  write(std::string("\0", 1));
  endInput();
  EXPECT_EQ(keyboard.pollKey(), "a");
  EXPECT_EQ(keyboard.pollKey(), "\x1b");
  EXPECT_EQ(keyboard.pollKey(), scan(81));
  keyboard.discardTypeAhead(); // a script of keys is not type-ahead
  EXPECT_EQ(keyboard.pollKey(), "\r");
  EXPECT_FALSE(keyboard.inputEnded());
  EXPECT_EQ(keyboard.pollKey(), ""); // a NUL at the very end has no second byte
  EXPECT_TRUE(keyboard.inputEnded());
  EXPECT_EQ(keyboard.pollKey(), "");
}

TEST_F(PipedKeyboard, WaitEndsWhenAKeyArrives) {
  TerminalKeyboard keyboard(fds_[0]);
  const auto start = std::chrono::steady_clock::now();
  keyboard.waitForKeyOrTimeout(15);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
  write("k");
  keyboard.waitForKeyOrTimeout(10'000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(keyboard.pollKey(), "k");
  // After the end no key comes, but a wait still gives up the processor for its time.
  endInput();
  keyboard.pollKey();
  EXPECT_TRUE(keyboard.inputEnded());
  const auto beforeWait = std::chrono::steady_clock::now();
  keyboard.waitForKeyOrTimeout(15);
  EXPECT_GE(std::chrono::steady_clock::now() - beforeWait, std::chrono::milliseconds(15));
}

} // namespace
} // namespace station
