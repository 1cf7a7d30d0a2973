// Start of the updater, its configuration TEB.CFG and the reading of the element bulletin (its layout:
// station/bulletin).

#include "runtime/failure.h"
#include "runtime/number_text.h"
#include "runtime/text.h"
#include "teb/updater.h"

namespace station {

namespace {

constexpr int fileChannel = 1;

} // namespace

Updater::Updater(Console& console, Channels& channels, std::string configPath)
    : console_(console), channels_(channels), configPath_(std::move(configPath)), yearStartTable_(yearStartList) {}

void Updater::run() {
  printBanner();
  scanBulletin(readUpdaterConfig().bulletinFile);
  readOrbitCatalog();
  updateOrbitFile();
}

void Updater::printBanner() {
  console_.screen().printText(
      "TEB " STATION_VERSION " - updating the tracking program's orbital elements. Good passes!", true);
}

UpdaterConfig Updater::readUpdaterConfig() {
  channels_.openTextFile(configPath_, fileChannel, FileMode::Input);
  // Both items are read before either is cut at its ";".
  const std::string orbitItem = channels_.readItem(fileChannel);
  const std::string bulletinItem = channels_.readItem(fileChannel);
  UpdaterConfig config;
  config.orbitDirectory = settingText(orbitItem);
  config.bulletinFile = settingText(bulletinItem);
  channels_.closeAllFiles();
  config_ = config; // the orbit file is found through it later
  return config;
}

void Updater::scanBulletin(std::string_view bulletinFile) {
  channels_.openTextFile(bulletinFile, fileChannel, FileMode::Input);
  ChannelItems items(channels_, fileChannel);
  readBulletinItems(items, [this](std::string_view, const BulletinElements& set) {
    if (bulletinZeroValue(set).empty()) {
      elementSets_.push_back(set);
    }
  });
  channels_.closeAllFiles();
}

} // namespace station
