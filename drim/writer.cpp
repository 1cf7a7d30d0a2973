// Ordering the passes, the test for a listing that no longer reaches into the future, and writing AOS.DMP.

#include <algorithm>

#include "drim/converter.h"
#include "station/pass_file.h"

namespace station {

void Converter::sortPassTable() {
  // Stable, so passes with equal AOS keep the order the listing gave them, exactly as an exchange sort that
  // swaps only on a strictly greater AOS leaves them; n log n, since a listing may hold a year of passes.
  std::stable_sort(passTable_.begin(), passTable_.end(),
                   [](const ConverterPass& a, const ConverterPass& b) { return a.aos < b.aos; });
}

bool Converter::isScheduleStale(float now) const {
  // Only the latest AOS counts; the exact count is compared with the rounded now, neither rounded further.
  return passTable_.empty() || static_cast<double>(passTable_.back().aos) < static_cast<double>(now);
}

void Converter::showStaleScheduleScreen() {
  ConsoleModel& screen = console_.screen();
  screen.clearScreen();
  screen.setColours(31);
  screen.printText("Attention", false);
  screen.setColours(15);
  screen.printText(": The data in SCHEDULE.DMP is older than system time!", true);
  screen.printText("", true);
  screen.printText("Please update the file and re-run this program...", true);
  screen.printText("", true);
  screen.printText("Press any key to continue...", true);
  console_.waitForAnyKey(unattendedKeyWait()); // a station that nobody attends goes on by itself
}

void Converter::writePassFile(const ConverterConfig& config) {
  constexpr int passFileChannel = 2;
  channels_.openTextFile("AOS.DMP", passFileChannel, FileMode::Output);
  for (const ConverterPass& pass : passTable_) {
    // Case counts: only the exact name is the priority satellite.
    const double status = pass.satellite == config.prioritySatellite ? 1 : 0;
    channels_.writeText(passFileChannel,
                        formatPassLine(pass.satellite, pass.aos, pass.duration, pass.timesText, status), true);
  }
  // Closing puts the new file in place of the old one in one step.
  channels_.closeAllFiles();
}

} // namespace station
