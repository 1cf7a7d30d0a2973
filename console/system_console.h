#pragma once
// The real parts behind the console of a run, chosen by what standard input and output are.

#include <memory>

#include "console/console.h"

namespace station {

// The console of a real run: the terminal when standard output is one, plain output otherwise; keys from the
// terminal in raw mode or bytes from standard input; tones where SPEAKER says.
struct SystemConsole {
  std::unique_ptr<Display> display;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<Speaker> speaker;
};
SystemConsole openSystemConsole();

} // namespace station
