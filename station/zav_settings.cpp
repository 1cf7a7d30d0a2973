/*
 * Loads the scheduler's configuration from its text file through a numbered input channel, taking
 * the directory first and then nine numbers converted to the type of each field.
 */
#include "station/zav_settings.h"

#include "runtime/number_text.h"
#include "runtime/text.h"

namespace station {

namespace {
constexpr int configChannel = 1;
} // namespace

SchedulerConfig readSchedulerConfig(Channels& channels) {
  SchedulerConfig config;
  channels.openTextFile("ZAV.CFG", configChannel, FileMode::Input);
  config.trackDirectory = settingText(channels.readItem(configChannel));
  // Each call consumes the next item, so the assignments below must stay in file order; swapping
  // two would swap their settings.
  const auto number = [&] { return numberValue(channels.readItem(configChannel)); };
  config.launchLead = toInt32(number());
  config.alertLead = static_cast<float>(number());
  config.hourOffset = static_cast<float>(number());
  config.minimumPasses = static_cast<float>(number());
  config.frameColour = toInt32(number());
  config.backgroundColour = toInt32(number());
  config.highlightColour = static_cast<float>(number());
  config.textColour = static_cast<float>(number());
  config.overlapColour = static_cast<float>(number());
  return config;
}

} // namespace station
