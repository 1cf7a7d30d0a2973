#pragma once
// The command processor: runs one command, or runs interactively until the user leaves it; the caller waits.

#include <functional>
#include <string_view>

namespace station {

class CommandProcessor {
public:
  virtual ~CommandProcessor() = default;
  // An empty command runs the processor interactively. A command over 124 characters is "Illegal function
  // call"; a processor that cannot be started is "Out of memory" or "Illegal function call".
  virtual void runCommandProcessor(std::string_view command) = 0;
};

// The processor that COMSPEC names, or /bin/sh. `handOver` is called before it starts (the console gives the
// terminal back) and `takeBack` after it ends.
class SystemCommandProcessor final : public CommandProcessor {
public:
  SystemCommandProcessor(std::function<void()> handOver, std::function<void()> takeBack);
  void runCommandProcessor(std::string_view command) override;

private:
  std::function<void()> handOver_;
  std::function<void()> takeBack_;
};

} // namespace station
