// The whole countdown screen after start-up, cell by cell, against the golden screen in tests/golden/.
// The characters are kept as the glyphs a person sees and the attributes as one letter a cell, so that both
// files read as the screen does. STATION_WRITE_GOLDEN=1 rewrites them from the program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "zav_fixture.h"

namespace station::test {
namespace {

const std::filesystem::path goldenDirectory = std::filesystem::path(__FILE__).parent_path() / "golden";

// The code page 437 glyphs of the frame in UTF-8; everything else on this screen is plain ASCII.
const std::map<uint8_t, std::string> boxGlyphs = {
    {0xB3, "│"}, {0xC4, "─"}, {0xDA, "┌"}, {0xBF, "┐"}, {0xC0, "└"}, {0xD9, "┘"}, {0xC2, "┬"},
    {0xC1, "┴"}, {0xC3, "├"}, {0xB4, "┤"}, {0xCD, "═"}, {0xC6, "╞"}, {0xB5, "╡"}, {0xD8, "╪"},
};

// The attributes of this screen, one letter each: the background is blue (1) throughout.
const std::map<uint8_t, char> attributeLetters = {
    {attributeOf(frameColour), 'f'},   {attributeOf(textColour), 't'},      {attributeOf(highlightColour), 'h'},
    {attributeOf(overlapColour), 'o'}, {attributeOf(textColour + 16), 'b'},
};

std::string glyphs(const ConsoleModel& model) {
  std::string text;
  for (const auto& row : model.cells()) {
    for (const Cell& cell : row) {
      if (const auto glyph = boxGlyphs.find(cell.code); glyph != boxGlyphs.end()) {
        text += glyph->second;
      } else if (cell.code >= 32 && cell.code < 127) {
        text += static_cast<char>(cell.code);
      } else {
        text += "?";
      }
    }
    text += "\n";
  }
  return text;
}

std::string attributes(const ConsoleModel& model) {
  std::string text = "# f frame 11 on 1, t text 15, h highlight 14, o overlap 12, b text blinking; ? any other\n";
  for (const auto& row : model.cells()) {
    for (const Cell& cell : row) {
      const auto letter = attributeLetters.find(cell.attribute);
      text += letter == attributeLetters.end() ? '?' : letter->second;
    }
    text += "\n";
  }
  return text;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void compareWithGolden(const std::string& actual, const std::string& name) {
  const std::filesystem::path path = goldenDirectory / name;
  if (std::getenv("STATION_WRITE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(goldenDirectory);
    std::ofstream(path, std::ios::binary) << actual;
  }
  EXPECT_EQ(actual, readFile(path)) << "golden screen " << path;
}

class FrameTest : public SchedulerTest {
protected:
  FrameTest() {
    const std::string times = "05 Jan 30 20:20:34   05 Jan 30 20:35:34    45";
    // 2030-01-05 10:00:00 is pass-clock second 468000: one past pass, then the next at 37234 seconds.
    station.write("AOS.DMP", "OLD,   467000,  900,05 Jan 30 09:43:20   05 Jan 30 09:58:20    30, 0 \r\n"
                             "AO-10,   505234,  900," +
                                 times +
                                 ", 0 \r\n"
                                 "UO-11,   505834,  720,05 Jan 30 20:30:34   05 Jan 30 20:42:34    12, 0 \r\n"
                                 "FO-20,   506134,  600,05 Jan 30 20:35:34   05 Jan 30 20:45:34    60, 1 \r\n"
                                 "LONGNAME,   510000,  600,05 Jan 30 21:40:00   05 Jan 30 21:50:00    33,-1 \r\n"
                                 "RS-12,   520000,  600,05 Jan 30 00:26:40   05 Jan 30 00:36:40    20, 2 \r\n"
                                 "DO-17,   530000,  600,05 Jan 30 03:13:20   05 Jan 30 03:23:20    51, 3 \r\n"
                                 "KO-23,   540000,  600,05 Jan 30 06:00:00   05 Jan 30 06:10:00    48, 0 \r\n");
    station.write("ZAV.CFG", station.path().string() + " ;TRACK.BAT directory\r\n30\r\n60\r\n0\r\n2\r\n" +
                                 std::to_string(frameColour) + "\r\n" + std::to_string(backgroundColour) + "\r\n" +
                                 std::to_string(highlightColour) + "\r\n" + std::to_string(textColour) + "\r\n" +
                                 std::to_string(overlapColour) + "\r\n");
  }
};

TEST_F(FrameTest, TheScreenAfterStartUp) {
  fake.keyboard.type("\x03"); // one countdown iteration, then the abort
  scheduler.run();
  EXPECT_EQ(scheduler.nextPass, 2);
  compareWithGolden(glyphs(screen()), "zav_frame.txt");
  compareWithGolden(attributes(screen()), "zav_frame_attributes.txt");
}

class PageTest : public FrameTest {
protected:
  PageTest() {
    std::string passes = station.read("AOS.DMP");
    for (int n = 9; n <= 40; ++n) {
      passes += "P" + std::to_string(n) + ",   " + std::to_string(540000 + 1000 * n) + ",  600,later, 0 \r\n";
    }
    station.write("AOS.DMP", passes);
  }

  // Columns 1 to 15 of a table row: the rule, the label and the satellite's name.
  static std::string labelled(char letter, std::string name) {
    name.resize(7, ' ');
    return "\xB3  " + std::string(1, letter) + " -  " + name;
  }
};

TEST_F(PageTest, PageNToZ) {
  fake.keyboard.type(std::string("\0\x51", 2));
  fake.keyboard.type("\x03");
  scheduler.run();
  EXPECT_EQ(scheduler.pageOffset, 13);
  for (int k = 1; k <= 13; ++k) {
    const int row = 9 + k;
    EXPECT_EQ(rowText(screen(), row).substr(0, 15), labelled(static_cast<char>('M' + k), "P" + std::to_string(15 + k)));
    EXPECT_EQ(screen().cell(row, 4).attribute, attributeOf(frameColour));
    EXPECT_EQ(screen().cell(row, 9).attribute, attributeOf(textColour));
  }
}

TEST_F(PageTest, TheCommandShellBringsBackPageAToM) {
  fake.keyboard.type(std::string("\0\x51", 2));
  fake.keyboard.type("\x13");
  fake.keyboard.type("\x03");
  std::string rowShownToTheShell;
  processor.onRun = [&](std::string_view) { rowShownToTheShell = rowText(screen(), 10); };
  scheduler.run();
  EXPECT_EQ(processor.commands, std::vector<std::string>{""});
  EXPECT_EQ(rowShownToTheShell, std::string(80, ' ')); // the shell gets a cleared screen
  EXPECT_EQ(scheduler.pageOffset, 0);
  EXPECT_EQ(scheduler.nextPass, 2);
  EXPECT_EQ(rowText(screen(), 10).substr(0, 15), labelled('A', "UO-11"));
  EXPECT_EQ(rowText(screen(), 22).substr(0, 15), labelled('M', "P15"));
}

} // namespace
} // namespace station::test
