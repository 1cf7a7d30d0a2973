#include "common/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "common/terminal_display.h"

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

// What a fatal signal puts right before the program dies.
struct SignalRestore {
  int terminalFd = -1;
  termios mode{};
  volatile sig_atomic_t haveMode = 0;
  volatile sig_atomic_t displayFd = -1;
};
SignalRestore signalRestore;

constexpr std::array fatalSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
std::array<struct sigaction, fatalSignals.size()> previousActions{};

extern "C" void restoreOnFatalSignal(int signalNumber) {
  if (signalRestore.haveMode != 0) {
    tcsetattr(signalRestore.terminalFd, TCSANOW, &signalRestore.mode);
  }
  if (signalRestore.displayFd >= 0) {
    constexpr std::string_view reset = "\x1b[r\x1b[0m\x1b[?25h\r\n";
    [[maybe_unused]] const ssize_t written = ::write(signalRestore.displayFd, reset.data(), reset.size());
  }
  // Whatever handled the signal before (the default action, a sanitizer's report) takes it from here.
  for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
    if (fatalSignals[i] == signalNumber) {
      sigaction(signalNumber, &previousActions[i], nullptr);
    }
  }
  raise(signalNumber);
}

void installSignalHandlers() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = restoreOnFatalSignal;
    sigemptyset(&action.sa_mask);
    sigaction(fatalSignals[i], nullptr, &previousActions[i]);
    if (previousActions[i].sa_handler == SIG_IGN) {
      continue; // a signal the caller wants ignored (nohup) stays ignored
    }
    sigaction(fatalSignals[i], &action, nullptr);
  }
}

} // namespace

void KeyDecoder::emitScan(int scanCode) {
  emit(std::string{'\0', static_cast<char>(scanCode)});
}

void KeyDecoder::finishEscape(std::string_view sequence) {
  // sequence: "ESC [ parameters final", "ESC [ [ letter" or "ESC O final".
  const char final = sequence.back();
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
    } else if (byte < 0x20 || byte >= 0x7F) {
      // No sequence goes on with this byte: the Esc was the Esc key, and the byte (another Esc, Ctrl-C, the
      // first byte of a character) is a key of its own, typed after it.
      pending_.clear();
      emit("\x1b");
      feedByte(byte);
    } else {
      pending_.clear(); // Alt with a key: not a key of this station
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

RawTerminalMode::RawTerminalMode(int fd) : fd_(fd) {
  haveSaved_ = tcgetattr(fd_, &saved_) == 0;
  if (haveSaved_) {
    signalRestore.terminalFd = fd_;
    signalRestore.mode = saved_;
    signalRestore.haveMode = 1;
    installSignalHandlers();
  }
  enter();
}

RawTerminalMode::~RawTerminalMode() {
  leave();
  signalRestore.haveMode = 0;
}

void RawTerminalMode::enter() {
  if (!haveSaved_ || raw_) {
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
}

void RawTerminalMode::leave() {
  if (raw_) {
    tcsetattr(fd_, TCSANOW, &saved_);
    raw_ = false;
  }
}

void resetDisplayOnFatalSignal(int fd) {
  signalRestore.displayFd = fd;
  if (fd >= 0) {
    installSignalHandlers();
  }
}

TerminalKeyboard::TerminalKeyboard(int fd) : fd_(fd) {
  if (isatty(fd_) != 0) {
    terminal_.emplace(fd_);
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
    decoder_.feed(bytes);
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
  for (;;) {
    readAvailable();
    expireEscape();
    const auto now = Clock::now();
    if (!keys_.empty() || now >= deadline) {
      return;
    }
    auto until = deadline;
    if (decoder_.waiting()) {
      until = std::min(until, lastByte_ + escapeMoment);
    }
    if (ended_) {
      std::this_thread::sleep_until(until); // no key will come: just the time
      continue;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    pollfd ready{fd_, POLLIN, 0};
    ::poll(&ready, 1, static_cast<int>(wait));
  }
}

bool TerminalKeyboard::inputEnded() const {
  return ended_ && keys_.empty();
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
