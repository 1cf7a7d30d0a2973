#pragma once
// What the fuzz targets of the programs' readers share: a station directory that is the current directory of
// the whole run (the programs open their files there by their fixed names), the fake console parts of the
// unit tests, and a command processor that runs nothing.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "devices/files.h"
#include "fuzz/fuzz_check.h"
#include "runtime/command_processor.h"
#include "support/fake_clock.h"
#include "support/fake_console.h"

namespace station::fuzz {

// A fresh directory under TMPDIR (or /tmp) made the current directory on first use and removed at a normal
// exit. libFuzzer writes its findings relative to the current directory unless -artifact_prefix says where:
// scripts/fuzz always gives an absolute one.
class FuzzStation {
public:
  static FuzzStation& instance() {
    static FuzzStation station;
    return station;
  }
  const std::filesystem::path& path() const { return path_; }

  // Writes `bytes` exactly as given as the file `name` of the station.
  void write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(path_ / std::string(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    require(static_cast<bool>(out), "the station directory takes the fuzz input");
  }
  std::string read(std::string_view name) const {
    std::ifstream in(path_ / std::string(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void remove(std::string_view name) const {
    std::error_code ignored;
    std::filesystem::remove(path_ / std::string(name), ignored);
  }

  FuzzStation(const FuzzStation&) = delete;
  FuzzStation& operator=(const FuzzStation&) = delete;

private:
  FuzzStation() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/station-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~FuzzStation() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  std::filesystem::path path_;
};

// The scheduler's configuration reader never starts the processor; a start would be a finding.
class NoCommandProcessor final : public CommandProcessor {
public:
  void runCommandProcessor(std::string_view /*command*/) override {
    std::fprintf(stderr, "a reader started the command processor\n");
    std::abort();
  }
};

// The console model's invariants: the cursor on the screen, 25 x 80 cells.
inline void requireScreenWhole(const ConsoleModel& model) {
  require(model.cursorRow() >= 1 && model.cursorRow() <= screenRows, "cursor row on the screen");
  require(model.cursorColumn() >= 1 && model.cursorColumn() <= screenColumns, "cursor column on the screen");
  require(model.cells().size() == 25 && model.cells()[0].size() == 80, "cells 25 x 80");
}

// A setting cut at its ";": nothing of the comment, no blank at its end.
inline void requireSettingText(std::string_view setting) {
  require(setting.find(';') == std::string_view::npos, "a setting holds no ';'");
  require(setting.empty() || setting.back() != ' ', "a setting has no trailing blank");
}

} // namespace station::fuzz
