// The console on a real terminal (tmux) and with standard input and output that are not one.

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "probes/console_probe_drawing.h"
#include "support/process.h"
#include "support/tmux.h"

namespace station::test {
namespace {

const std::string probe = programPath("station_console_probe").string();

TmuxOptions quiet() {
  TmuxOptions options;
  options.environment = {{"SPEAKER", "none"}};
  return options;
}

// Every cell the model wrote, as the terminal shows it; the differences as text.
std::string differences(const ConsoleModel& model, const TmuxScreen& screen) {
  std::string found;
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns; ++column) {
      if (!model.written(row, column)) {
        continue;
      }
      const Cell& want = model.cell(row, column);
      const TmuxCell& shown = screen.cell(row, column);
      if (shown.code != want.code || shown.attribute != want.attribute) {
        found += "row " + std::to_string(row) + " column " + std::to_string(column) + ": code " +
                 std::to_string(shown.code) + " attribute " + std::to_string(shown.attribute) + ", want " +
                 std::to_string(want.code) + " attribute " + std::to_string(want.attribute) + "\n";
      }
    }
  }
  return found;
}

TEST(ConsoleTerminalTest, ShowsTheModelAndKeepsWhatStoodBefore) {
  TmuxSession session("printf 'first line\\nsecond line\\n'; exec " + probe, quiet());
  // The cursor comes to rest after the last cell: the screen is complete.
  const TmuxScreen screen = session.waitFor([](const TmuxScreen& shown) {
    return shown.contains("ready") && shown.cursorRow == 20 && shown.cursorColumn == 6;
  });

  ConsoleModel model;
  model.placeStartCursor(3, 1); // where the shell left the cursor
  drawConsoleProbe(model);
  EXPECT_EQ(differences(model, screen), "");
  EXPECT_EQ(screen.rowText(1), "second line"); // moved up by the program's scroll; "first line" scrolled off
  const std::string side = "\u2551";
  EXPECT_EQ(screen.rowText(8),
            std::string(9, ' ') + side + "   Frame \u2502 \u2500\u253c\u2500 caf\u00e9" + std::string(19, ' ') + side);
  EXPECT_EQ(screen.cell(11, 20).attribute, 0xAF); // blinking bright white on green
  EXPECT_EQ(screen.cursorRow, 20);
  EXPECT_EQ(screen.cursorColumn, 6);

  session.sendKeys({"q"});
  const TmuxScreen last = session.waitForEnd();
  EXPECT_EQ(session.exitStatus(), 0);
  // The contents stay when the program ends, and the cursor is left where the model's cursor is.
  EXPECT_EQ(differences(model, last), "");
  EXPECT_EQ(last.rowText(23), "bye");
  EXPECT_EQ(last.cursorRow, 24);
  EXPECT_EQ(last.cursorColumn, 1);
}

// The probe run with "--line hello" after two lines of the shell: "hello" is printed where the terminal's
// cursor was (row 3), found by asking the terminal once the probe draws elsewhere.
void expectProbeAfterTwoLines(TmuxSession& session) {
  const TmuxScreen screen = session.waitFor([](const TmuxScreen& shown) {
    return shown.contains("ready") && shown.cursorRow == 20 && shown.cursorColumn == 6;
  });
  ConsoleModel model;
  model.placeStartCursor(3, 1);
  model.printText("hello", true);
  drawConsoleProbe(model);
  EXPECT_EQ(differences(model, screen), "") << screen.text();
  EXPECT_EQ(screen.rowText(1), "second line"); // the probe's scroll moves everything up a row
  EXPECT_EQ(screen.rowText(2), "hello");
}

// A second user on the same terminal (su to the station's account): the terminal device belongs to the first
// one, so only the descriptors the program was given reach it.
TEST(ConsoleTerminalTest, AfterSuTheCursorIsFoundOnTheDescriptorsHeld) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root: the test adds a second user and runs the program as that user through su";
  }
  const std::string user = "station-op";
  if (getpwnam(user.c_str()) == nullptr) {
    ASSERT_EQ(std::system(("useradd --system --no-create-home --shell /bin/sh " + user).c_str()), 0);
  }
  TmuxSession session("printf 'first line\\nsecond line\\n'; su -s /bin/sh -c '" +
                          programPathForAnyUser("station_console_probe").string() + " --line hello' " + user,
                      quiet());
  expectProbeAfterTwoLines(session);
  session.sendKeys({"q"});
  EXPECT_TRUE(session.waitForText("bye").contains("bye"));
}

// Over a link that brings what the terminal sends 400 ms late, the answer to the cursor question still comes
// in time, and nothing of it is left for the shell afterwards.
TEST(ConsoleTerminalTest, OverASlowLinkTheCursorAnswerIsWaitedForAndConsumed) {
  const std::string slowLink = programPath("station_slow_link").string();
  // The shell after the probe runs behind the slow link too, so a late answer would reach it.
  TmuxSession session("printf 'first line\\nsecond line\\n'; " + slowLink + " 400 sh -c '" + probe +
                          " --line hello; echo AFTER; read typed; echo \"GOT[$typed]\"; sleep 30'",
                      quiet());
  expectProbeAfterTwoLines(session);
  session.sendKeys({"q"});
  session.waitForText("AFTER");
  session.sendText("ok\r");
  const TmuxScreen screen = session.waitForText("GOT[");
  EXPECT_TRUE(screen.contains("GOT[ok]")) << screen.text();
}

TEST(ConsoleTerminalTest, KeysArriveAsKeyTexts) {
  TmuxSession session(probe, quiet());
  session.waitForText("ready");
  struct Case {
    std::string key;
    std::string shown;
  };
  const Case cases[] = {
      {"PageUp", "key: 00 49"}, {"PageDown", "key: 00 51"}, {"Up", "key: 00 48"},  {"F1", "key: 00 3b"},
      {"Escape", "key: 1b"},    {"C-c", "key: 03"},         {"C-s", "key: 13"},    {"C-u", "key: 15"},
      {"Home", "key: 00 47"},   {"DC", "key: 00 53"},       {"F10", "key: 00 44"}, {"BSpace", "key: 08"},
      {"Enter", "key: 0d"},
  };
  for (const Case& c : cases) {
    session.sendKeys({c.key});
    const TmuxScreen screen = session.waitFor([&c](const TmuxScreen& shown) { return shown.rowText(22) == c.shown; });
    EXPECT_EQ(screen.rowText(22), c.shown) << c.key;
    EXPECT_FALSE(screen.programEnded) << c.key;
  }
}

TEST(ConsoleTerminalTest, ControlSequencesInDataShowAsGlyphs) {
  TmuxSession session(probe, quiet());
  session.waitForText("ready");
  const std::string titleBefore = session.tmux({"display-message", "-p", "-t", "station", "#{pane_title}"});
  session.sendText("d"); // the probe prints ESC [ 2 J and an OSC title as data
  const TmuxScreen screen = session.waitForText("owned");
  EXPECT_EQ(screen.rowText(18), "[2J]2;owned");
  EXPECT_TRUE(screen.contains("ready")); // nothing was cleared
  EXPECT_TRUE(screen.contains("\u2554\u2550\u2550"));
  EXPECT_EQ(session.tmux({"display-message", "-p", "-t", "station", "#{pane_title}"}), titleBefore);
}

TEST(ConsoleTerminalTest, PlainOutputAndKeysFromBytesWithoutATerminal) {
  ProcessOptions options;
  options.environment = {{"SPEAKER", "none"}};
  options.input = std::string("\0\x49"
                              "d",
                              3); // PgUp, then the data with escape codes; then the input ends
  const ProcessResult result = runProcess(probe, options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("ready\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("key: 00 49\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("[2J]2;owned\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("bye\n"), std::string::npos) << result.output;
}

} // namespace
} // namespace station::test
