#pragma once
// What every fuzz target holds its code to: outside data may end a program only through the one failure type,
// with one of the messages of the error stop.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "runtime/failure.h"

namespace station::fuzz {

inline constexpr std::array knownMessages = {
    message::fileNotFound,     message::pathNotFound, message::inputPastEnd,      message::illegalFunctionCall,
    message::typeMismatch,     message::badFileMode,  message::diskFull,          message::pathFileAccessError,
    message::permissionDenied, message::diskNotReady, message::tooManyFiles,      message::outOfMemory,
    message::outOfStringSpace, message::badFileName,  message::deviceUnavailable, message::communicationBufferOverflow,
    message::deviceIoError,
};

// Aborts (a finding) unless the failure carries a listed message.
inline void expectKnownFailure(const Failure& failure) {
  for (std::string_view known : knownMessages)
    if (failure.message() == known)
      return;
  std::fprintf(stderr, "unlisted failure message: %.*s\n", static_cast<int>(failure.message().size()),
               failure.message().data());
  std::abort();
}

// Runs `body`; a Failure with a listed message is an allowed ending, anything else thrown is a finding.
template <typename Body> void runGuarded(Body&& body) {
  try {
    body();
  } catch (const Failure& failure) {
    expectKnownFailure(failure);
  }
}

inline void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

inline std::string bytesOf(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace station::fuzz
