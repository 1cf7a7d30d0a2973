// Start of the updater, its configuration TEB.CFG and the reading of the element bulletin.

#include "runtime/failure.h"
#include "runtime/number_text.h"
#include "runtime/text.h"
#include "teb/updater.h"

namespace station {

namespace {

constexpr int fileChannel = 1;
constexpr std::string_view keyword = "SATELLITE:";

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
  while (!channels_.atEndOfFile(fileChannel)) {
    if (findText(upperCase(channels_.readItem(fileChannel)), keyword) > 0) {
      readElementSet();
    }
  }
  channels_.closeAllFiles();
}

void Updater::readElementSet() {
  // Each value sits at a fixed place of its line, after a label filled out with blanks.
  const auto item = [this] { return channels_.readItem(fileChannel); };
  BulletinElements set;
  set.catalogNumber = static_cast<float>(numberValue(rightPart(item(), 6)));
  set.epoch = numberValue(rightPart(item(), 14));
  item(); // the element set number is not kept
  set.inclination = numberValue(middlePart(item(), 19, 8));
  set.rightAscension = numberValue(middlePart(item(), 19, 8));
  set.eccentricity = numberValue(middlePart(item(), 18, 9));
  set.argumentOfPerigee = numberValue(middlePart(item(), 19, 8));
  set.meanAnomaly = numberValue(middlePart(item(), 19, 8));
  set.meanMotion = numberValue(middlePart(item(), 16, 11));
  set.decayRate = static_cast<float>(numberValue(middlePart(item(), 17, 10)));
  set.epochRevolution = static_cast<float>(numberValue(rightPart(item(), 5)));

  // A zero where a real element set has none means a line was missing or misplaced: such a set is dropped.
  // A decay rate of 0 is ordinary.
  const bool usable = set.catalogNumber != 0 && set.epochRevolution != 0 && set.epoch != 0 && set.inclination != 0 &&
                      set.rightAscension != 0 && set.eccentricity != 0 && set.argumentOfPerigee != 0 &&
                      set.meanAnomaly != 0 && set.meanMotion != 0;
  if (usable) {
    elementSets_.push_back(set);
  }
}

} // namespace station
