// The countdown screen: the fixed frame, the two pages of the pass table, the clock, the countdown, the passes
// remaining, the next pass, and the alert before AOS.

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "common/clock.h"
#include "runtime/number_text.h"
#include "runtime/text.h"
#include "zav/scheduler.h"

namespace station {

namespace {
// Code page 437 box characters.
constexpr char cornerTopLeft = '\xDA';
constexpr char cornerTopRight = '\xBF';
constexpr char cornerBottomLeft = '\xC0';
constexpr char cornerBottomRight = '\xD9';
constexpr char horizontal = '\xC4';
constexpr char vertical = '\xB3';
constexpr char teeDown = '\xC2';
constexpr char teeUp = '\xC1';
constexpr char teeRight = '\xC3'; // on the left edge
constexpr char teeLeft = '\xB4';  // on the right edge
constexpr char doubleHorizontal = '\xCD';
constexpr char doubleTeeRight = '\xC6';
constexpr char doubleTeeLeft = '\xB5';
constexpr char doubleCross = '\xD8';

constexpr std::string_view title = "zav  Satellite pass scheduler  v" STATION_VERSION;
constexpr int titleColumn = 9;
constexpr std::string_view keyHelp = "^C End ^S Shell ^U Update"; // the 25 cells of row 24 from column 55

constexpr std::string_view nameField = "\\     \\";     // 7 wide
constexpr std::string_view statusField = "\\       \\"; // 9 wide
constexpr std::string_view minutesField = "\\    \\";   // 6 wide
constexpr std::string_view hoursField = " ###:";
constexpr std::string_view remainingField = "  ###";
constexpr int tableRows = 13;
constexpr int firstTableRow = 10;
constexpr int nextLabelColumn = 72;

// The alert plays its three rising tones three times over, each tone three units long: one constant for both.
constexpr int alertThrees = 3;
constexpr std::array<double, 3> alertFrequencies = {1200, 1600, 2000};

// An 80-cell horizontal rule from `left` to `right` with tees at the given columns.
std::string horizontalRule(char left, char line, char right, std::initializer_list<std::pair<int, char>> tees) {
  std::string row(screenColumns, line);
  row.front() = left;
  row.back() = right;
  for (const auto& [column, tee] : tees) {
    row[column - 1] = tee;
  }
  return row;
}

// An 80-cell row of blanks with vertical rules and texts at the given columns.
std::string textRow(std::initializer_list<int> rules, std::initializer_list<std::pair<int, std::string_view>> texts) {
  std::string row(screenColumns, ' ');
  for (const int column : rules) {
    row[column - 1] = vertical;
  }
  for (const auto& [column, text] : texts) {
    row.replace(column - 1, text.size(), text);
  }
  return row;
}

std::string labelRow(char letter) {
  return textRow({1, 17, 68, 80}, {{4, std::string_view(&letter, 1)}, {6, "-"}});
}

// The word of a status code in the table; a code the station does not know gets none, rather than the word
// of some other row.
std::string_view statusWord(float status) {
  if (status == statusCode(PassStatus::Override)) {
    return "Override";
  }
  if (status == statusCode(PassStatus::Priority)) {
    return "Priority";
  }
  if (status == statusCode(PassStatus::Normal)) {
    return "Normal";
  }
  if (status == statusCode(PassStatus::Delete)) {
    return "Delete";
  }
  return "";
}
} // namespace

std::string frameRowText(int row) {
  switch (row) {
  case 1:
    return horizontalRule(cornerTopLeft, horizontal, cornerTopRight, {{50, teeDown}});
  case 2:
    return textRow({1, 50, 80}, {{titleColumn, title}});
  case 3:
    return horizontalRule(teeRight, horizontal, teeLeft, {{39, teeDown}, {50, teeUp}});
  case 4:
    return textRow({1, 39, 80}, {{6, "Time until next pass:"}, {44, "Passes remaining in que:"}});
  case 5:
    return horizontalRule(teeRight, horizontal, teeLeft, {{17, teeDown}, {39, teeUp}, {68, teeDown}});
  case 6:
    return textRow({1, 17, 68, 80}, {{4, "Next passes"}, {27, "AOS"}, {48, "LOS"}, {63, "EL"}, {71, "Status"}});
  case 7:
  case 9:
    return horizontalRule(doubleTeeRight, doubleHorizontal, doubleTeeLeft, {{17, doubleCross}, {68, doubleCross}});
  case 8:
    return textRow({1, 17, 68, 80}, {{nextLabelColumn, "Next"}});
  case 23:
    return horizontalRule(teeRight, horizontal, teeLeft, {{17, teeUp}, {54, teeDown}, {68, teeUp}});
  case 24:
    return textRow({1, 54, 80}, {{6, "<Esc> = Edit satellite pass status"}, {55, keyHelp}});
  case 25:
    return horizontalRule(cornerBottomLeft, horizontal, cornerBottomRight, {{54, teeUp}});
  default:
    return labelRow(static_cast<char>('A' + row - firstTableRow));
  }
}

void Scheduler::setForeground(float colour) {
  screen_.setColours(toInt32(colour));
}

void Scheduler::drawFrame() {
  screen_.moveCursor(1, 1);
  screen_.setColours(config.frameColour, config.backgroundColour);
  for (int row = 1; row <= 7; ++row) {
    screen_.printText(frameRowText(row), true);
  }
  const std::string row8 = frameRowText(8);
  screen_.printText(std::string_view(row8).substr(0, nextLabelColumn - 1), false);
  setForeground(config.highlightColour);
  screen_.printText("Next", false);
  screen_.setColours(config.frameColour);
  screen_.printText(std::string_view(row8).substr(nextLabelColumn - 1 + 4), true);
  screen_.printText(frameRowText(9), true);
  drawRowLabels(Page::AToM);
  screen_.moveCursor(23, 1);
  screen_.printText(frameRowText(23), true);
  screen_.printText(frameRowText(24), true);
  // No line end after the last row, so nothing scrolls.
  screen_.printText(frameRowText(25), false);
  pageOffset = 0;
}

void Scheduler::drawRowLabels(Page page) {
  screen_.moveCursor(firstTableRow, 1);
  screen_.setColours(config.frameColour, config.backgroundColour);
  const char firstLetter = page == Page::AToM ? 'A' : 'A' + tableRows;
  for (int k = 0; k < tableRows; ++k) {
    screen_.printText(labelRow(static_cast<char>(firstLetter + k)), true);
  }
}

void Scheduler::fillPassRows() {
  const PassRecord& next = entry(nextPass);
  for (int k = 1; k <= tableRows; ++k) {
    const int row = firstTableRow - 1 + k;
    const PassRecord& pass = entry(nextPass + k + pageOffset);
    const bool overlaps =
        pageOffset == 0 && static_cast<double>(int64_t{pass.aos} - next.aos) < static_cast<double>(next.duration);
    setForeground(overlaps ? config.overlapColour : config.textColour);
    screen_.moveCursor(row, 9);
    screen_.printFormatted(nameField, pass.satellite, false);
    screen_.moveCursor(row, 20);
    screen_.printText(pass.timesText, true);
    screen_.moveCursor(row, 71);
    screen_.printFormatted(statusField, pass.satellite.empty() ? std::string_view() : statusWord(pass.status), true);
  }
  setForeground(config.textColour);
}

void Scheduler::showDateTime() {
  // One reading for both texts, so the date and the time always belong together.
  const ClockReading reading = clock_.read();
  screen_.moveCursor(2, 55);
  screen_.printText(dateText(reading) + "   " + timeText(reading), true);
}

void Scheduler::showTimeUntil() {
  const auto wait = static_cast<double>(int64_t{entry(nextPass).aos} - now);
  const float hours = static_cast<float>(wait / 3600);
  const float whole = std::floor(hours);
  screen_.moveCursor(4, 27);
  screen_.printFormatted(hoursField, whole, true);
  // Minutes and tenths of a minute, never rounded up; the 0.01 keeps an exact tenth from falling below.
  const float value = static_cast<float>((static_cast<double>(hours) - whole) * 600 / 10 + 100.01);
  minutesText = middlePart(numberText(value), 3, 4);
  screen_.moveCursor(4, 32);
  screen_.printFormatted(minutesField, minutesText, true);
}

void Scheduler::showPassesRemaining() {
  screen_.moveCursor(4, 69);
  screen_.printFormatted(remainingField, passCount - nextPass, true);
}

void Scheduler::showNextPass() {
  const PassRecord& next = entry(nextPass);
  setForeground(config.highlightColour);
  screen_.moveCursor(8, 7);
  screen_.printFormatted(nameField, next.satellite, false);
  screen_.moveCursor(8, 20);
  screen_.printText(next.timesText, true);
  setForeground(config.textColour);
}

bool Scheduler::alertDue() const {
  return static_cast<double>(int64_t{entry(nextPass).aos} - now) < static_cast<double>(config.alertLead) && !alertGiven;
}

void Scheduler::soundAlert() {
  screen_.setColours(toInt32(config.textColour) + 16);
  screen_.moveCursor(8, nextLabelColumn);
  screen_.printText("Next", true);
  setForeground(config.textColour);
  note("Alert: " + entry(nextPass).satellite + ", AOS in " + std::to_string(int64_t{entry(nextPass).aos} - now) + " s");
  // The tones hold the cycle for over a second: the operator sees the mark blink from the first of them.
  console_.present();
  for (int repeat = 0; repeat < alertThrees; ++repeat) {
    for (const double frequency : alertFrequencies) {
      console_.playTone(frequency, alertThrees);
    }
  }
  alertGiven = true;
}

} // namespace station
