/*
 * Drives a program inside a detached tmux server and turns what its pane shows into cells with DOS
 * attributes. Every action, from starting the session to sending keys and capturing, is a separate
 * tmux command run through TmuxSession::tmux, tied to one server by the socket name. A capture
 * asks for the pane's size and state first, then feeds the pane's text to parseCapture, which
 * carries a running Style from cell to cell. The waiting methods poll captures, as nothing here is
 * told when the screen changes.
 */
#include "tmux.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "console/cp437.h"
#include "process.h"

namespace station::test {

namespace {

// One fixed name is enough because each session has a server of its own.
constexpr std::string_view sessionName = "station";

// Inside single quotes the shell treats nothing as special but the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuote(std::string_view text) {
  std::string quoted = "'";
  for (const char character : text) {
    if (character == '\'') {
      quoted += "'\\''";
    } else {
      quoted += character;
    }
  }
  return quoted + "'";
}

// ANSI colour numbers 0-7 as DOS ones; the map is its own inverse (blue and red, cyan and brown swap places).
constexpr std::array<int, 8> dosColour = {0, 4, 2, 6, 1, 5, 3, 7};

// Colours are kept apart from the terminal's defaults until attribute() packs them: background
// times 16, plus foreground, plus 128 for blink. Blinking 15 on 1 gives 16 + 15 + 128 = 159; the
// defaults give 7.
struct Style {
  int foreground = -1; // DOS 0-15, -1 for the terminal's default
  int background = -1; // DOS 0-7
  bool blink = false;
  int attribute() const {
    const int shownForeground = foreground < 0 ? 7 : foreground;
    const int shownBackground = background < 0 ? 0 : background;
    return shownBackground * 16 + shownForeground + (blink ? 128 : 0);
  }
};

// Applies the parameters of one colour sequence, left to right, on top of the style so far. Codes
// not handled here leave the style as it is.
void applySgr(Style& style, std::string_view parameters) {
  std::vector<int> values;
  std::size_t start = 0;
  while (start <= parameters.size()) {
    const std::size_t end = std::min(parameters.find_first_of(";:", start), parameters.size());
    const std::string part(parameters.substr(start, end - start));
    // An empty parameter means 0, so a bare "ESC[m" resets the style.
    values.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    start = end + 1;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int value = values[i];
    if (value == 0) {
      style = Style{};
    } else if (value == 5 || value == 6) {
      style.blink = true;
    } else if (value == 25) {
      style.blink = false;
    } else if (value >= 30 && value <= 37) {
      style.foreground = dosColour[static_cast<std::size_t>(value - 30)];
    } else if (value >= 90 && value <= 97) {
      style.foreground = dosColour[static_cast<std::size_t>(value - 90)] + 8;
    } else if (value == 39) {
      style.foreground = -1;
    } else if (value >= 40 && value <= 47) {
      style.background = dosColour[static_cast<std::size_t>(value - 40)];
    } else if (value >= 100 && value <= 107) {
      // A DOS background has only three bits here, the top bit being blink, so bright backgrounds
      // lose their brightness.
      style.background = dosColour[static_cast<std::size_t>(value - 100)];
    } else if (value == 49) {
      style.background = -1;
    } else if ((value == 38 || value == 48) && i + 2 < values.size() && values[i + 1] == 5) {
      // Of the 256-colour palette only the first 16 have a DOS counterpart. "38;5;12" gives
      // dosColour[4] + 8 = 9; as a background, "48;5;12" gives 9 % 8 = 1. Higher numbers keep the
      // colour set before.
      const int colour = values[i + 2];
      if (colour < 16) {
        const int dos = dosColour[static_cast<std::size_t>(colour % 8)] + (colour >= 8 ? 8 : 0);
        (value == 38 ? style.foreground : style.background) = value == 38 ? dos : dos % 8;
      }
      // Steps over the palette arguments even if the colour was not used; otherwise the 5 would be
      // read as blink.
      i += 2;
    }
  }
}

std::size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) {
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    return 2;
  }
  if ((lead & 0xF0) == 0xE0) {
    return 3;
  }
  if ((lead & 0xF8) == 0xF0) {
    return 4;
  }
  // A stray continuation byte counts as one byte, so the parser still moves on.
  return 1;
}

// The process id keeps test programs running side by side apart, the counter the sessions within
// one of them.
std::string uniqueSocket() {
  static std::atomic<int> counter{0};
  return "station-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

} // namespace

std::string TmuxScreen::rowText(int row) const {
  std::string text;
  for (const TmuxCell& cell : cells.at(row - 1)) {
    text += cell.glyph;
  }
  // For a row of blanks the search gives npos, and npos + 1 is 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string TmuxScreen::text() const {
  std::string all;
  for (int row = 1; row <= rows; ++row) {
    all += rowText(row) + "\n";
  }
  return all;
}

// Each character takes one cell. Cells the capture doesn't reach stay blanks with attribute 7, and
// characters past the last column or row are dropped. The style is not reset at a line end, so a
// colour set on one row holds on the next until it is changed.
TmuxScreen parseCapture(std::string_view captured, int rows, int columns) {
  TmuxScreen screen;
  screen.rows = rows;
  screen.columns = columns;
  screen.cells.assign(static_cast<std::size_t>(rows), std::vector<TmuxCell>(static_cast<std::size_t>(columns)));
  Style style;
  int row = 0;
  int column = 0;
  for (std::size_t i = 0; i < captured.size() && row < rows;) {
    const char character = captured[i];
    if (character == '\n') {
      ++row;
      column = 0;
      ++i;
      continue;
    }
    if (character == '\x1b') {
      if (i + 1 < captured.size() && captured[i + 1] == '[') {
        std::size_t end = i + 2;
        // Parameters run up to a final byte from 0x40 to 0x7E; only 'm' sets colours, other
        // sequences are skipped. For "ESC[31m" the parameters are "31".
        while (end < captured.size() && (captured[end] < 0x40 || captured[end] > 0x7E)) {
          ++end;
        }
        if (end < captured.size() && captured[end] == 'm') {
          applySgr(style, captured.substr(i + 2, end - i - 2));
        }
        i = end + 1;
      } else {
        i += 2; // a character-set choice or the like: not a cell
      }
      continue;
    }
    // Capped so that a character cut off at the end of the capture doesn't reach beyond it.
    const std::size_t length = std::min(utf8Length(static_cast<unsigned char>(character)), captured.size() - i);
    const std::string glyph(captured.substr(i, length));
    i += length;
    if (column < columns) {
      TmuxCell& cell = screen.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
      cell.glyph = glyph;
      cell.code = cp437Code(glyph);
      cell.attribute = style.attribute();
    }
    ++column;
  }
  return screen;
}

TmuxSession::TmuxSession(const std::string& commandLine, const TmuxOptions& options)
    : socket_(uniqueSocket()), target_(sessionName) {
  removeStaleFaketimeFiles(); // many sessions run faketime
  // A configuration of its own: no status line (all rows are the program's), and the pane kept after the
  // program has ended so its last screen can be read.
  const std::filesystem::path config = std::filesystem::temp_directory_path() / (socket_ + ".conf");
  std::ofstream(config) << "set -g status off\nset -g remain-on-exit on\nset -g remain-on-exit-format \"\"\n"
                        << "set -g default-shell /bin/sh\n"
                        << "set -g history-limit 100\n";
  // env takes its -u options before the first assignment.
  std::string command = "exec env";
  for (const auto& [name, value] : options.environment) {
    if (!value) {
      command += " -u " + shellQuote(name);
    }
  }
  for (const auto& [name, value] : options.environment) {
    if (value) {
      command += " " + shellQuote(name + "=" + *value);
    }
  }
  command += " /bin/sh -c " + shellQuote(commandLine);
  const std::filesystem::path directory =
      options.directory.empty() ? std::filesystem::current_path() : options.directory;
  tmux({"-f", config.string(), "new-session", "-d", "-s", target_, "-x", std::to_string(options.columns), "-y",
        std::to_string(options.rows), "-c", directory.string(), command});
  // The server reads its configuration only as it starts, so the file can go once new-session has
  // returned.
  std::filesystem::remove(config);
}

TmuxSession::~TmuxSession() {
  tmux({"kill-server"});
}

// The exit status of tmux is not passed on; a command that fails shows only as missing output.
std::string TmuxSession::tmux(const std::vector<std::string>& arguments) {
  ProcessOptions options;
  options.arguments = {"-L", socket_};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  // Tests may themselves be run inside tmux; without this variable the command doesn't take itself
  // for a nested one.
  options.environment = {{"TMUX", std::nullopt}};
  const ProcessResult result = runProcess("/usr/bin/tmux", options);
  return result.output;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments{"send-keys", "-t", target_};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  tmux(arguments);
}

void TmuxSession::sendBytes(std::string_view bytes) {
  std::vector<std::string> arguments{"send-keys", "-t", target_, "-H"};
  for (const char byte : bytes) {
    std::array<char, 3> hex{};
    // Without the cast a byte such as 0xE9 could be sign-extended to ffffffe9, and the buffer
    // would keep only "ff".
    std::snprintf(hex.data(), hex.size(), "%02x", static_cast<unsigned char>(byte));
    arguments.emplace_back(hex.data());
  }
  tmux(arguments);
}

void TmuxSession::sendText(std::string_view text) {
  // With -l the text is not looked up as key names: "Enter" types five letters.
  tmux({"send-keys", "-t", target_, "-l", std::string(text)});
}

void TmuxSession::resize(int columns, int rows) {
  tmux({"resize-window", "-t", target_, "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

TmuxScreen TmuxSession::capture() {
  const std::string state = tmux(
      {"display-message", "-p", "-t", target_, "#{pane_height} #{pane_width} #{cursor_y} #{cursor_x} #{pane_dead}"});
  int rows = 0;
  int columns = 0;
  int cursorY = 0;
  int cursorX = 0;
  int dead = 0;
  // Numbers that are missing stay 0, so a failed query gives a screen without cells, and a wait
  // for text goes on polling.
  std::istringstream(state) >> rows >> columns >> cursorY >> cursorX >> dead;
  // -e keeps the colour sequences and -N the trailing blanks, whose background colours would
  // otherwise be lost.
  TmuxScreen screen = parseCapture(tmux({"capture-pane", "-p", "-e", "-N", "-t", target_}), rows, columns);
  // tmux counts the cursor position from 0, TmuxScreen from 1.
  screen.cursorRow = cursorY + 1;
  screen.cursorColumn = cursorX + 1;
  screen.programEnded = dead != 0;
  return screen;
}

TmuxScreen TmuxSession::waitFor(const std::function<bool(const TmuxScreen&)>& ready, Milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    TmuxScreen screen = capture();
    // The deadline is looked at only after a capture, so even a deadline of zero tests the screen
    // once.
    if (ready(screen) || std::chrono::steady_clock::now() >= end) {
      return screen;
    }
    std::this_thread::sleep_for(Milliseconds{20});
  }
}

TmuxScreen TmuxSession::waitForText(std::string_view utf8, Milliseconds deadline) {
  // The text must stand within one row, since rows are joined with "\n".
  TmuxScreen screen = waitFor([utf8](const TmuxScreen& shown) { return shown.contains(utf8); }, deadline);
  EXPECT_TRUE(screen.contains(utf8)) << "never shown: " << utf8 << "\nscreen:\n" << screen.text();
  return screen;
}

TmuxScreen TmuxSession::waitForEnd(Milliseconds deadline) {
  TmuxScreen screen = waitFor([](const TmuxScreen& shown) { return shown.programEnded; }, deadline);
  EXPECT_TRUE(screen.programEnded) << "the program did not end; screen:\n" << screen.text();
  return screen;
}

int TmuxSession::exitStatus() {
  // tmux sees the pane die when its terminal closes, and learns the status only when it collects the ended
  // process. tmux 3.3 now and then misses that process's SIGCHLD and leaves it a zombie with no status until
  // another of its children ends, so a short job of the server's own is run to make it collect every ended child.
  const auto end = std::chrono::steady_clock::now() + Milliseconds{5000};
  for (;;) {
    const std::string state =
        tmux({"display-message", "-p", "-t", target_, "#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}"});
    // "1:3:" gives status 3, and "1::15" has no status but a signal, so -1. "1::" means that
    // neither is recorded yet, and the loop asks again for up to five seconds.
    const std::size_t first = state.find(':');
    const std::size_t second = state.find(':', first == std::string::npos ? first : first + 1);
    if (second == std::string::npos || state.substr(0, first) != "1") {
      return -1; // still running (or no such pane)
    }
    const std::string status = state.substr(first + 1, second - first - 1);
    const bool signalled = state.find_first_not_of(" \n", second + 1) != std::string::npos;
    if (!status.empty()) {
      return std::atoi(status.c_str());
    }
    if (signalled || std::chrono::steady_clock::now() >= end) {
      return -1;
    }
    tmux({"run-shell", "-b", "true"});
    std::this_thread::sleep_for(Milliseconds{20});
  }
}

} // namespace station::test
