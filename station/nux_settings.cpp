#include "station/nux_settings.h"

#include "runtime/number_text.h"
#include "runtime/text.h"

namespace station {

namespace {
constexpr int configChannel = 1;
} // namespace

GuardConfig readGuardConfig(Channels& channels) {
  GuardConfig config;
  channels.openTextFile("NUX.CFG", configChannel, FileMode::Input);
  config.portSpec = settingText(channels.readWholeLine(configChannel));
  config.initCommand = settingText(channels.readWholeLine(configChannel));
  config.heardCommand = settingText(channels.readWholeLine(configChannel));
  // Each number is a text item read by the leading-number rule, so a comment after it on its line is ignored.
  config.retryCount = static_cast<float>(numberValue(channels.readItem(configChannel)));
  config.waitSeconds = static_cast<float>(numberValue(channels.readItem(configChannel)));
  while (!channels.atEndOfFile(configChannel)) {
    config.expectedCalls.push_back(settingText(channels.readWholeLine(configChannel)));
  }
  channels.closeAllFiles();
  return config;
}

} // namespace station
