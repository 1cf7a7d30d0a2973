#pragma once
// Runs a program on a real terminal for an end-to-end test: a detached tmux session of its own (its own server
// socket), 80 x 25 unless asked otherwise. Keys are sent by tmux key name, the screen is captured with its
// colours and parsed into cells with the CP437 code and DOS attribute each shows.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace station::test {

struct TmuxCell {
  std::string glyph = " "; // as the terminal shows it, UTF-8
  int code = ' ';          // its CP437 code, -1 for a glyph CP437 does not have
  int attribute = 0x07;    // DOS attribute; the terminal's default colours count as 7 on 0
  bool operator==(const TmuxCell&) const = default;
};

struct TmuxScreen {
  int rows = 0;
  int columns = 0;
  std::vector<std::vector<TmuxCell>> cells; // [row - 1][column - 1]
  int cursorRow = 1;                        // 1-based
  int cursorColumn = 1;
  bool programEnded = false; // the pane's program has exited

  const TmuxCell& cell(int row, int column) const { return cells.at(row - 1).at(column - 1); }
  // The glyphs of a row in UTF-8, trailing blanks removed.
  std::string rowText(int row) const;
  // Every row, each ended by "\n".
  std::string text() const;
  bool contains(std::string_view utf8) const { return text().find(utf8) != std::string::npos; }
};

struct TmuxOptions {
  std::filesystem::path directory; // current directory of the program; empty: the test's own
  // Set (name, value) or, with no value, removed from the environment the program gets.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  int rows = 25;
  int columns = 80;
};

class TmuxSession {
public:
  using Milliseconds = std::chrono::milliseconds;

  // Starts `commandLine` under /bin/sh -c in a new detached session. The pane stays after the program ends so
  // that its last screen can still be captured.
  explicit TmuxSession(const std::string& commandLine, const TmuxOptions& options = {});
  // Kills the session and its server.
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Sends keys by tmux name: "PageUp", "PageDown", "Up", "F1", "Escape", "C-c", "Enter", "a".
  void sendKeys(const std::vector<std::string>& keys);
  // Sends text literally, byte for byte.
  void sendText(std::string_view text);
  // Sends bytes in one command, so that they reach the program together (a macro, a jittery link).
  void sendBytes(std::string_view bytes);

  TmuxScreen capture();
  // Polls the screen until `ready` holds or the deadline passes; returns the last capture either way.
  TmuxScreen waitFor(const std::function<bool(const TmuxScreen&)>& ready, Milliseconds deadline = Milliseconds{5000});
  // Until the screen shows `utf8` somewhere; a test failure at the deadline.
  TmuxScreen waitForText(std::string_view utf8, Milliseconds deadline = Milliseconds{5000});
  // Until the program has ended; a test failure at the deadline.
  TmuxScreen waitForEnd(Milliseconds deadline = Milliseconds{5000});

  // The exit status of the ended program, -1 while it runs or when a signal ended it. Waits a moment for tmux
  // to record the status of a pane that has just died.
  int exitStatus();
  // Makes the window `columns` x `rows`, as an operator dragging its corner does.
  void resize(int columns, int rows);
  // Runs a tmux command against this session's server and returns its standard output.
  std::string tmux(const std::vector<std::string>& arguments);

private:
  std::string socket_;
  std::string target_;
};

// Turns the output of "capture-pane -p -e -N" into cells.
TmuxScreen parseCapture(std::string_view captured, int rows, int columns);

} // namespace station::test
