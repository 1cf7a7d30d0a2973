// The converter's settings and the reading of the pass listing SCHEDULE.DMP (its layout: station/schedule_listing).

#include <string>
#include <string_view>

#include "drim/converter.h"
#include "runtime/number_text.h"
#include "runtime/text.h"

namespace station {

namespace {

// Reads the settings, then opens the listing twice: once to tell its form from the first item, and
// again from the top to collect passes. Detection has to come before either reader, because both
// parse with the month names it stores. Passes are appended in listing order and sorted later.
constexpr std::string_view configFile = "DRIM.CFG";
constexpr std::string_view listingFile = "SCHEDULE.DMP";
constexpr int listingChannel = 1;

} // namespace

void Converter::printBanner() {
  console_.screen().printText("DRIM " STATION_VERSION " - creates AOS.DMP for ZAV from the pass listing SCHEDULE.DMP",
                              true);
}
ConverterConfig Converter::readConverterConfig() {
  channels_.openTextFile(configFile, 1, FileMode::Input);
  ConverterConfig config;
  // Items are taken by position, so the satellite has to precede the elevation; the name ends at
  // its ";".
  config.prioritySatellite = settingText(channels_.readItem(1));
  config.minimumElevation = toInt32(numberValue(channels_.readItem(1)));
  channels_.closeAllFiles();
  return config;
}

ListingForm Converter::detectListingForm() {
  channels_.openTextFile(listingFile, listingChannel, FileMode::Input);
  const ListingForm form = listingFormOf(channels_.readItem(listingChannel));
  monthNames_ = monthNamesOf(form);
  channels_.closeAllFiles();
  return form;
}

ListingDate Converter::parseListingDate(std::string_view dateText, std::string_view monthNames) {
  // The qualifier is needed: unqualified, the name would find this member first and call itself
  // without end.
  return station::parseListingDate(dateText, monthNames);
}

void Converter::readItpassListing(const ConverterConfig& config) {
  channels_.openTextFile(listingFile, listingChannel, FileMode::Input);
  ChannelItems items(channels_, listingChannel);
  // The item reader applies the minimum elevation, so the callback keeps every pass it gets; a
  // second call adds to the table.
  readItpassItems(items, monthNames_, config.minimumElevation,
                  [this](std::string_view, ListingPass pass) { passTable_.push_back(std::move(pass)); });
  channels_.closeAllFiles();
}

void Converter::readSatelliteScheduleListing(const ConverterConfig& config) {
  channels_.openTextFile(listingFile, listingChannel, FileMode::Input);
  ChannelItems items(channels_, listingChannel);
  readSatelliteScheduleItems(items, monthNames_, config.minimumElevation,
                             [this](std::string_view, ListingPass pass) { passTable_.push_back(std::move(pass)); });
  channels_.closeAllFiles();
}

} // namespace station
