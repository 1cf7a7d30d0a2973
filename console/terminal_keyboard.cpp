#include "console/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "console/cp437.h"
#include "console/terminal_output.h"
#include "console/terminal_signals.h"

namespace station {

namespace {

// An Esc with nothing after it for this long is the Esc key; a terminal sends a sequence's bytes together.
constexpr std::chrono::milliseconds escapeMoment{30};
// Longer than any key sequence: something else, dropped.
constexpr std::size_t longestSequence = 32;

constexpr int scanHome = 71;
constexpr int scanUp = 72;
constexpr int scanPageUp = 73;
constexpr int scanLeft = 75;
constexpr int scanRight = 77;
constexpr int scanEnd = 79;
constexpr int scanDown = 80;
constexpr int scanPageDown = 81;
constexpr int scanInsert = 82;
constexpr int scanDelete = 83;
constexpr int scanF1 = 59;

// The scan code of "ESC [ number ~", 0 for none.
int tildeKeyScan(int number) {
  switch (number) {
  case 1:
  case 7:
    return scanHome;
  case 2:
    return scanInsert;
  case 3:
    return scanDelete;
  case 4:
  case 8:
    return scanEnd;
  case 5:
    return scanPageUp;
  case 6:
    return scanPageDown;
  default:
    break;
  }
  if (number >= 11 && number <= 15) {
    return scanF1 + number - 11; // F1-F5
  }
  if (number >= 17 && number <= 21) {
    return scanF1 + 5 + number - 17; // F6-F10
  }
  return 0;
}

// The scan code of a final letter shared by "ESC [" and "ESC O" forms, 0 for none.
int letterKeyScan(char final) {
  switch (final) {
  case 'A':
    return scanUp;
  case 'B':
    return scanDown;
  case 'C':
    return scanRight;
  case 'D':
    return scanLeft;
  case 'H':
    return scanHome;
  case 'F':
    return scanEnd;
  case 'P':
  case 'Q':
  case 'R':
  case 'S':
    return scanF1 + (final - 'P'); // F1-F4
  default:
    return 0;
  }
}

bool isUtf8Continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 0;
}

} // namespace

void KeyDecoder::emitScan(int scanCode) {
  emit(std::string{'\0', static_cast<char>(scanCode)});
}

void KeyDecoder::finishEscape(std::string_view sequence) {
  // sequence: "ESC [ parameters final", "ESC [ [ letter" or "ESC O final".
  const char final = sequence.back();
  if (expectingReport_ && final == 'R' && sequence[1] == '[') {
    int row = 0;
    int column = 0;
    if (std::sscanf(std::string(sequence).c_str(), "\x1b[%d;%dR", &row, &column) == 2 && row > 0 && column > 0) {
      report_ = std::pair{row, column};
      expectingReport_ = false;
      return;
    }
  }
  int scan = 0;
  if (sequence.size() == 4 && sequence[2] == '[') {
    scan = final >= 'A' && final <= 'E' ? scanF1 + (final - 'A') : 0; // the Linux console's F1-F5
  } else if (sequence[1] == 'O') {
    if (final == 'M') {
      emit("\r"); // keypad Enter in application mode
      return;
    }
    scan = letterKeyScan(final);
  } else {
    const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
    if (final == '~') {
      const bool plain = !parameters.empty() && parameters[0] >= '0' && parameters[0] <= '9';
      scan = plain ? tildeKeyScan(std::atoi(std::string(parameters).c_str())) : 0;
    } else if (parameters.empty() || parameters.starts_with("1;")) {
      // "ESC [ 1 ; modifier letter" is the key with Shift, Ctrl or Alt: taken as the key itself. Other
      // parameters (a late cursor-position report "ESC [ 24 ; 1 R") are no key.
      scan = letterKeyScan(final);
    }
  }
  if (scan != 0) {
    emitScan(scan);
  }
}

void KeyDecoder::feedByte(unsigned char byte) {
  if (pending_.empty()) {
    if (byte == 0x1B || utf8Length(byte) > 0) {
      pending_ += static_cast<char>(byte);
    } else if (byte == 0x7F) {
      emit("\b"); // Backspace
    } else if (byte < 0x80) {
      emit(std::string(1, static_cast<char>(byte)));
    }
    return; // other bytes above 127 do not start a character: dropped
  }

  if (pending_[0] != '\x1b') {
    // A UTF-8 character: the key is its CP437 code, if code page 437 has it.
    if (!isUtf8Continuation(byte)) {
      pending_.clear();
      feedByte(byte);
      return;
    }
    pending_ += static_cast<char>(byte);
    if (pending_.size() == utf8Length(static_cast<unsigned char>(pending_[0]))) {
      const int code = cp437Code(pending_);
      if (code >= 128) {
        emit(std::string(1, static_cast<char>(code)));
      }
      pending_.clear();
    }
    return;
  }

  if (pending_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      pending_ += static_cast<char>(byte);
    } else {
      // No sequence goes on with this byte: the Esc was the Esc key, and the byte (a letter typed at once after
      // it, another Esc, Ctrl-C, the first byte of a character) is a key of its own. No command uses Alt.
      pending_.clear();
      emit("\x1b");
      feedByte(byte);
    }
    return;
  }

  const bool linuxFunctionKey = pending_ == "\x1b[[";
  if (pending_ == "\x1b[" && byte == '[') {
    pending_ += static_cast<char>(byte);
  } else if (byte >= 0x40 && byte <= 0x7E) {
    pending_ += static_cast<char>(byte);
    finishEscape(pending_);
    pending_.clear();
  } else if (byte >= 0x20 && byte <= 0x3F && !linuxFunctionKey && pending_.size() < longestSequence) {
    pending_ += static_cast<char>(byte);
  } else {
    // Not part of a sequence: the sequence so far is dropped and the byte starts afresh.
    pending_.clear();
    if (byte < 0x20 || byte >= 0x7F) {
      feedByte(byte);
    }
  }
}

void KeyDecoder::feed(std::string_view bytes) {
  for (const char byte : bytes) {
    feedByte(static_cast<unsigned char>(byte));
  }
}

void KeyDecoder::timeOut() {
  if (pending_ == "\x1b") {
    emit("\x1b");
  }
  pending_.clear();
}

std::optional<std::string> KeyDecoder::take() {
  if (keys_.empty()) {
    return std::nullopt;
  }
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void KeyDecoder::clear() {
  pending_.clear();
  keys_.clear();
}

std::optional<std::pair<int, int>> KeyDecoder::takeCursorReport() {
  return std::exchange(report_, std::nullopt);
}

RawTerminalMode::RawTerminalMode(int fd) : fd_(fd) {
  haveSaved_ = tcgetattr(fd_, &saved_) == 0;
  if (haveSaved_) {
    restoreModeOnSignal(fd_, saved_);
    watchTerminalEvents();
  }
  enter();
}

RawTerminalMode::~RawTerminalMode() {
  leave();
}

void RawTerminalMode::enter() {
  wanted_ = true;
  setRaw();
}

void RawTerminalMode::setRaw() {
  if (!haveSaved_ || raw_ || !inTerminalForeground(fd_)) {
    return;
  }
  // No echo, no line editing, no signals or flow control from keys (Ctrl-C, Ctrl-S and Ctrl-U are keys), and
  // Enter as carriage return. Output processing stays as it was.
  termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
  noteRawMode(raw_);
}

void RawTerminalMode::leave() {
  wanted_ = false;
  // From the background the mode is left alone: changing it there would stop the program, and the shell
  // that has the terminal sets its own.
  if (raw_ && inTerminalForeground(fd_)) {
    tcsetattr(fd_, TCSANOW, &saved_);
  }
  raw_ = false;
  noteRawMode(false);
}

bool RawTerminalMode::isSuspendKey(char byte) const {
  return haveSaved_ && (saved_.c_lflag & ISIG) != 0 && saved_.c_cc[VSUSP] != _POSIX_VDISABLE &&
         static_cast<cc_t>(byte) == saved_.c_cc[VSUSP];
}

void RawTerminalMode::reassert() {
  if (wanted_) {
    raw_ = false;
    setRaw();
  }
}

TerminalKeyboard::TerminalKeyboard(int fd) : fd_(fd) {
  if (isatty(fd_) != 0) {
    terminal_.emplace(fd_);
    continuedSeen_ = terminalEvents().continued;
  }
}

TerminalKeyboard::~TerminalKeyboard() {
  // A cursor report still on its way is read here, so that it never reaches the shell as typed text.
  if (terminal_ && decoder_.expectingCursorReport() && inTerminalForeground(fd_)) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(1000);
    while (decoder_.expectingCursorReport() && Clock::now() < deadline && !ended_) {
      pollfd ready{fd_, POLLIN, 0};
      ::poll(&ready, 1, 50);
      readAvailable();
    }
  }
}

std::optional<std::pair<int, int>> TerminalKeyboard::askCursorPosition(int outputFd, int milliseconds) {
  if (!terminal_ || !inTerminalForeground(fd_)) {
    return std::nullopt;
  }
  decoder_.expectCursorReport();
  writeAll(outputFd, "\x1b[6n");
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    readAvailable();
    if (auto report = decoder_.takeCursorReport()) {
      return report;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || ended_) {
      return std::nullopt;
    }
    pollfd ready{fd_, POLLIN, 0};
    ::poll(&ready, 1, static_cast<int>(left));
  }
}

void TerminalKeyboard::takeEvents() {
  if (!terminal_) {
    return;
  }
  const int continued = terminalEvents().continued;
  if (continued != continuedSeen_) {
    continuedSeen_ = continued;
    terminal_->reassert();
  }
}

void TerminalKeyboard::setRaw(bool raw) {
  if (terminal_) {
    if (raw) {
      terminal_->enter();
    } else {
      terminal_->leave();
    }
  }
}

void TerminalKeyboard::takeBytes(std::string_view bytes) {
  if (terminal_) {
    for (const char byte : bytes) {
      if (terminal_->isSuspendKey(byte) && suspendKeyStopsJob()) {
        // As the terminal driver does with the suspend key: the whole foreground job stops. The keys around it
        // are kept.
        kill(0, SIGTSTP);
        continue;
      }
      decoder_.feed(std::string_view(&byte, 1));
    }
    while (auto key = decoder_.take()) {
      keys_.push_back(std::move(*key));
    }
    lastByte_ = Clock::now();
    return;
  }
  for (const char byte : bytes) {
    if (pendingNul_) {
      keys_.push_back(std::string{'\0', byte});
      pendingNul_ = false;
    } else if (byte == '\0') {
      pendingNul_ = true;
    } else {
      keys_.emplace_back(1, byte);
    }
  }
}

void TerminalKeyboard::readAvailable() {
  if (terminal_ && !inTerminalForeground(fd_)) {
    return; // reading from the background would stop the program; the keys wait for it in the terminal
  }
  while (!ended_) {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) {
      return;
    }
    std::array<char, 256> buffer{};
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count > 0) {
      takeBytes(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
      if (!terminal_) {
        return; // a file is always ready: one chunk per poll is plenty of type-ahead
      }
    } else if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
      return;
    } else {
      ended_ = true; // the end of the input, or a terminal that hung up
      pendingNul_ = false;
    }
  }
}

void TerminalKeyboard::expireEscape() {
  if (decoder_.waiting() && Clock::now() - lastByte_ >= escapeMoment) {
    decoder_.timeOut();
    while (auto key = decoder_.take()) {
      keys_.push_back(std::move(*key));
    }
  }
}

std::string TerminalKeyboard::pollKey() {
  lastKeyFromSignal_ = false;
  if (const std::string_view key = endSignalKey(); !key.empty()) {
    lastKeyFromSignal_ = true;
    return std::string(key);
  }
  takeEvents();
  if (keys_.empty()) {
    readAvailable();
    expireEscape();
  }
  if (keys_.empty()) {
    return {};
  }
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void TerminalKeyboard::waitForKeyOrTimeout(int milliseconds) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
  const TerminalEvents events = terminalEvents();
  for (;;) {
    readAvailable();
    expireEscape();
    const auto now = Clock::now();
    const TerminalEvents latest = terminalEvents();
    const bool signalled =
        !endSignalKey().empty() || latest.continued != events.continued || latest.resized != events.resized;
    if (!keys_.empty() || now >= deadline || signalled) {
      return;
    }
    auto until = deadline;
    if (decoder_.waiting()) {
      until = std::min(until, lastByte_ + escapeMoment);
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    if (ended_ || (terminal_ && !inTerminalForeground(fd_))) {
      ::poll(nullptr, 0, static_cast<int>(wait)); // no key will come (or none may be read): just the time
      continue;
    }
    pollfd ready{fd_, POLLIN, 0};
    ::poll(&ready, 1, static_cast<int>(wait));
  }
}

bool TerminalKeyboard::inputEnded() const {
  // In the background no key can come until the program is brought to the foreground; a wait for a key then
  // goes on at once, so the program still does its work.
  const bool background = terminal_ && !inTerminalForeground(fd_);
  return (ended_ || background) && keys_.empty() && endSignalKey().empty();
}

void TerminalKeyboard::discardTypeAhead() {
  if (!terminal_) {
    return;
  }
  tcflush(fd_, TCIFLUSH);
  decoder_.clear();
  keys_.clear();
}

} // namespace station
