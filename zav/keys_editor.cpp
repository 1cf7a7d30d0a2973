// Keyboard commands of the countdown, the Esc menu on the bottom row and the pass-status editor.

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "runtime/number_text.h"
#include "runtime/text.h"
#include "zav/scheduler.h"

namespace station {

namespace {
constexpr std::string_view escKey = "\x1B";
constexpr std::string_view ctrlC = "\x03";
constexpr std::string_view ctrlS = "\x13";
constexpr std::string_view ctrlU = "\x15";
constexpr std::string_view pageDown{"\0\x51", 2};
constexpr std::string_view pageUp{"\0\x49", 2};

constexpr int promptRow = 24;
constexpr std::string_view passLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view statusChoices = "DdNnPpOo";
constexpr std::array<std::string_view, 4> statusNames = {"Delete", "Normal", "Priority", "Override"};

constexpr Scheduler::PromptPiece key(std::string_view letter) {
  return {letter, true};
}
} // namespace

std::optional<Next> Scheduler::handleKey() {
  const std::string key = console_.pollKey();
  if (key == escKey) {
    note("Key Esc: pass editor");
    return runEscMenu();
  }
  if (key == ctrlC) {
    // A request to stop (TERM, a hang-up) comes as Ctrl-C does; the line says which it was.
    const std::string_view signal = console_.keyboard().signalOfLastKey();
    note(signal.empty() ? "Key Ctrl-C: abort" : "Signal " + std::string(signal) + ": abort");
    return abortBatch();
  }
  if (key == ctrlS) {
    note("Key Ctrl-S: command shell");
    return openCommandShell();
  }
  if (key == ctrlU) {
    note("Key Ctrl-U: update");
    return runUpdate();
  }
  if (key == pageDown) {
    note("Key PgDn: passes N-Z");
    showPage(Page::NToZ);
  } else if (key == pageUp) {
    note("Key PgUp: passes A-M");
    showPage(Page::AToM);
  }
  return std::nullopt;
}

void Scheduler::showPage(Page page) {
  pageOffset = page == Page::AToM ? 0 : 13;
  drawRowLabels(page);
  fillPassRows();
}

// Prints the pieces one after another from `column` of the prompt row, then a line end. Key letters blink in
// the text colour.
void Scheduler::printPrompt(int column, std::initializer_list<PromptPiece> pieces) {
  screen_.moveCursor(promptRow, column);
  for (const PromptPiece& piece : pieces) {
    screen_.setColours(toInt32(config.textColour) + (piece.keyLetter ? 16 : 0));
    screen_.printText(piece.text, false);
  }
  screen_.printText("", true);
}

Next Scheduler::runEscMenu() {
  console_.ringBell();
  printPrompt(6, {{"("}, key("D"), {")elete next pass or ("}, key("E"), {")dit pass table"}});
  const std::string key = waitForKey();
  if (findText("Dd", key) > 0) {
    passTable[nextPass].status = -1; // in memory only, until the editor next rewrites AOS.DMP
    note("Editor: next pass " + entry(nextPass).satellite + " deleted");
  }
  if (findText("Ee", key) > 0) {
    editPassStatus();
  }
  screen_.moveCursor(promptRow, 5);
  screen_.setColours(config.frameColour, config.backgroundColour);
  screen_.printText(std::string_view(frameRowText(promptRow)).substr(4, 49), true);
  --nextPass;
  return Next::SelectPass;
}

void Scheduler::editPassStatus() {
  printPrompt(6, {{"Enter pass letter to edit ( "}, key("A"), {" - "}, key("Z"), {" ):   "}});
  const std::string letter = upperCase(waitForKey());
  if (findText(passLetters, letter) == 0) {
    return;
  }
  const int32_t target = nextPass + (charCode(letter) - 64);
  // The table has no entry there: the letter is ignored like a key that is not a letter.
  if (target > tableCapacity()) {
    return;
  }
  printPrompt(5, {{entry(target).satellite},
                  {" - ("},
                  key("D"),
                  {")elete ("},
                  key("N"),
                  {")ormal ("},
                  key("P"),
                  {")riority ("},
                  key("O"),
                  {")veride"}});
  const int choice = findText(statusChoices, waitForKey());
  if (choice == 0) {
    return;
  }
  // An empty row beyond the loaded passes holds no pass: the file is rewritten all the same, but the empty entry
  // keeps its status 0, so that selection can never take it as an Override or Priority pass and launch nothing.
  if (target <= passCount) {
    passTable[target].status = static_cast<float>(std::floor(choice / 2.0 + 0.5) - 2);
  }
  writePassFile(channels_, passTable, passCount);
  note("Editor: pass " + letter + " (" + entry(target).satellite + ") marked " +
       std::string(statusNames[static_cast<std::size_t>((choice + 1) / 2 - 1)]) + ", AOS.DMP rewritten");
}

std::string Scheduler::waitForKey() {
  return console_.waitForAnyKey();
}

} // namespace station
