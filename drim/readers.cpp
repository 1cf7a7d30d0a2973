// The converter's settings and the two readers of the pass listing SCHEDULE.DMP.
//
// A listing line is what one comma-separated text item delivers: leading blanks dropped, cut at a comma or the
// line end, trailing blanks dropped. Fields are fixed character positions of that text; a field past the end of
// the line yields what exists, and a field that holds no number counts as 0.

#include <string>
#include <string_view>

#include "drim/converter.h"
#include "runtime/number_text.h"
#include "runtime/text.h"
#include "station/pass_clock.h"

namespace station {

namespace {

constexpr std::string_view configFile = "DRIM.CFG";
constexpr std::string_view listingFile = "SCHEDULE.DMP";
constexpr int listingChannel = 1;

// A field as middlePart cuts it, without a copy: a listing of a year of passes has millions of number fields.
std::string_view field(std::string_view line, int start, int count) {
  const auto from = static_cast<std::size_t>(start - 1);
  return from < line.size() ? line.substr(from, static_cast<std::size_t>(count)) : std::string_view{};
}

// The whole number at the start of a field, halves to even.
int32_t wholeField(std::string_view line, int start, int count) {
  return toInt32(numberValue(field(line, start, count)));
}

// The elevation figure is compared as it stands, without rounding.
bool belowMinimum(std::string_view line, int start, const ConverterConfig& config) {
  return numberValue(field(line, start, 2)) < static_cast<double>(config.minimumElevation);
}

// The display text of an AOS or LOS in the Itpass form: capitals, and a one-digit day written with a leading
// blank shown as 0 and the digit.
std::string itpassTimeText(std::string_view line, int start) {
  std::string text = upperCase(middlePart(line, start, 18));
  if (!text.empty() && text.front() == ' ') {
    text.front() = '0';
  }
  return text;
}

std::string joinTimes(const std::string& aosText, const std::string& losText, std::string_view elevation) {
  std::string times = aosText;
  times += "   ";
  times += losText;
  times += "    ";
  times += elevation;
  return times;
}

} // namespace

void Converter::printBanner() {
  console_.screen().printText("DRIM " STATION_VERSION " - creates AOS.DMP for ZAV from the pass listing SCHEDULE.DMP",
                              true);
}

ConverterConfig Converter::readConverterConfig() {
  channels_.openTextFile(configFile, 1, FileMode::Input);
  ConverterConfig config;
  config.prioritySatellite = settingText(channels_.readItem(1));
  config.minimumElevation = toInt32(numberValue(channels_.readItem(1)));
  channels_.closeAllFiles();
  return config;
}

ListingForm Converter::detectListingForm() {
  channels_.openTextFile(listingFile, listingChannel, FileMode::Input);
  const std::string first = channels_.readItem(listingChannel);
  const ListingForm form = leftPart(first, 1) == "S" ? ListingForm::SatelliteSchedule : ListingForm::Itpass;
  monthNames_ = form == ListingForm::SatelliteSchedule ? satelliteScheduleMonthNames : itpassMonthNames;
  channels_.closeAllFiles();
  return form;
}

ListingDate Converter::parseListingDate(std::string_view dateText, std::string_view monthNames) {
  ListingDate date;
  date.day = wholeField(dateText, 1, 2);
  const int position = findText(monthNames, field(dateText, 4, 3));
  date.month = toInt32((position + 2) / 3.0);
  date.yearDigit = toInt32(numberValue(dateText.substr(dateText.empty() ? 0 : dateText.size() - 1)));
  return date;
}

int32_t Converter::listingSeconds(std::string_view dateText, int32_t hours, int32_t minutes, int32_t seconds) const {
  const ListingDate date = parseListingDate(dateText, monthNames_);
  return passClockSeconds(dayCount(date.yearDigit, date.month, date.day), hours, minutes, seconds);
}

void Converter::readItpassListing(const ConverterConfig& config) {
  channels_.openTextFile(listingFile, listingChannel, FileMode::Input);
  while (!channels_.atEndOfFile(listingChannel)) {
    std::string line = channels_.readItem(listingChannel);
    if (leftPart(line, 6) == "ITPASS") {
      // The header and the seven lines after it are skipped unread; the eighth is examined as a pass.
      for (int skipped = 0; skipped < 8; ++skipped) {
        line = channels_.readItem(listingChannel);
      }
    }
    if (line.empty() || findText(line, "Up") != 0 || belowMinimum(line, 63, config)) {
      continue;
    }
    passTable_.push_back(itpassPass(line));
  }
  channels_.closeAllFiles();
}

ConverterPass Converter::itpassPass(std::string_view line) const {
  ConverterPass pass;
  pass.timesText = joinTimes(itpassTimeText(line, 21), itpassTimeText(line, 41), middlePart(line, 63, 2));
  // The dates are read from the listing's own text, so only mixed-case month names are found.
  pass.aos = listingSeconds(middlePart(line, 21, 9), wholeField(line, 31, 2), wholeField(line, 34, 2),
                            wholeField(line, 37, 2));
  pass.satellite = upperCase(trimRight(middlePart(line, 1, 6)));
  const int32_t los = listingSeconds(middlePart(line, 41, 9), wholeField(line, 51, 2), wholeField(line, 54, 2),
                                     wholeField(line, 57, 2));
  pass.duration = static_cast<float>(static_cast<int64_t>(los) - pass.aos);
  return pass;
}

void Converter::readSatelliteScheduleListing(const ConverterConfig& config) {
  channels_.openTextFile(listingFile, listingChannel, FileMode::Input);
  while (!channels_.atEndOfFile(listingChannel)) {
    const std::string line = channels_.readItem(listingChannel);
    if (findText(line, "SCHEDULE FOR SATELLITE") != 0) {
      currentSatellite_ = middlePart(line, 24, 5);
      continue;
    }
    // Column headings; an empty line has the elevation 0 and qualifies when the minimum allows it.
    if (findText(line, "DATE") != 0 || belowMinimum(line, 51, config)) {
      continue;
    }
    passTable_.push_back(satelliteSchedulePass(line));
  }
  channels_.closeAllFiles();
}

ConverterPass Converter::satelliteSchedulePass(std::string_view line) const {
  const auto part = [line](int start, int count) { return middlePart(line, start, count); };
  const std::string aosDate = part(1, 2) + " " + part(3, 3) + " " + part(6, 2);
  const std::string losDate = part(37, 2) + " " + part(39, 3) + " " + part(42, 2);
  const std::string aosText = aosDate + " " + part(9, 2) + ":" + part(11, 2) + ":" + part(13, 2);
  // The LOS date follows the LOS time in the line, but comes first in the display text.
  const std::string losText = losDate + " " + part(30, 2) + ":" + part(32, 2) + ":" + part(34, 2);

  ConverterPass pass;
  pass.timesText = joinTimes(aosText, losText, part(51, 2));
  pass.aos = listingSeconds(aosDate, wholeField(line, 9, 2), wholeField(line, 11, 2), wholeField(line, 13, 2));
  pass.satellite = trimRight(currentSatellite_);
  const int32_t los =
      listingSeconds(losDate, wholeField(line, 30, 2), wholeField(line, 32, 2), wholeField(line, 34, 2));
  pass.duration = static_cast<float>(static_cast<int64_t>(los) - pass.aos);
  return pass;
}

} // namespace station
