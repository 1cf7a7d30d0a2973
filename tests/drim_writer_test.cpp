// The converter's ordering of the passes, its test for stale data, the stale-data screen and the pass file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "drim_rig.h"

namespace station {
namespace {

using test::dosLines;
using test::itpassLine;
using test::Rig;

// The exchange sort the station has always used: full sweeps, a swap only on a strictly greater AOS, until a
// sweep swaps nothing. The converter must give exactly its order.
void exchangeSort(std::vector<ConverterPass>& table) {
  // Starts true so that the first sweep takes place; the loop ends after a sweep without a swap.
  bool swapped = true;
  while (swapped) {
    swapped = false;
    // Written as i + 1 < size because size - 1 would wrap round to a huge number on an empty
    // table.
    for (std::size_t i = 0; i + 1 < table.size(); ++i) {
      // Strictly greater keeps passes of equal AOS in their order. With >= two equal neighbours
      // would be swapped in every sweep and the loop would never end.
      if (table[i].aos > table[i + 1].aos) {
        std::swap(table[i], table[i + 1]);
        swapped = true;
      }
    }
  }
}

TEST(ConverterWriter, SortGivesTheOrderOfTheExchangeSort) {
  // The fixed seed makes a failure repeatable with the same standard library; the distribution may
  // give other values under another.
  std::mt19937 random(20261220);
  for (const int size : {0, 1, 2, 3, 17, 300}) {
    // AOS is drawn from -spread to spread, so a spread of 1 has just -1, 0 and 1 to share among up
    // to 300 passes. Those many ties are what would expose an unstable sort.
    for (const int spread : {1, 4, 1000}) {
      SCOPED_TRACE(testing::Message() << size << " passes, AOS from " << spread << " values");
      std::vector<ConverterPass> table;
      std::uniform_int_distribution<int32_t> aos(-spread, spread);
      for (int i = 0; i < size; ++i) {
        // The running number in the name, duration and text tells passes of equal AOS apart, so a
        // changed order among them shows in the comparison.
        table.push_back({"SAT" + std::to_string(i), aos(random), static_cast<float>(i), std::to_string(i)});
      }
      Rig rig;
      // The converter gets a copy, which leaves `table` unsorted for the exchange sort below.
      rig.converter.passTable() = table;
      rig.converter.sortPassTable();
      exchangeSort(table);
      EXPECT_EQ(rig.converter.passTable(), table);
    }
  }
}

TEST(ConverterWriter, OnlyTheLatestAosAgainstNowDecidesStaleness) {
  struct Case {
    std::string_view name;
    std::vector<int32_t> aos;
    float now;
    bool stale;
  };
  // The AOS values of each row ascend, as they do after sorting. In the last row single precision
  // has steps of 32, so an AOS of 300000017 turned into a float would become 300000032, equal to
  // now and not stale; compared exactly, it is 15 seconds too old.
  const std::vector<Case> cases = {
      {"an empty table", {}, 0, true},
      {"latest AOS equal to now", {219837600}, 219837600, false},
      {"latest AOS one second before now", {219837599}, 219837600, true},
      {"past passes before a future one", {100, 200, 219837616}, 219837600, false},
      {"the exact AOS against now held in single precision", {300000017}, 300000032, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    for (const int32_t aos : c.aos) {
      rig.converter.passTable().push_back({"AO-16", aos, 600, ""});
    }
    EXPECT_EQ(rig.converter.isScheduleStale(c.now), c.stale);
  }
}

// A run at 10:00:01 or 10:00:15 on 20 December 2026, a year ending in 6, where pass-clock counts are held as
// multiples of 16: 10:00:00 is the multiple 219837600, so 10:00:01 is held as it and 10:00:15 as 219837616.
TEST(ConverterWriter, NowIsRoundedToSinglePrecisionBeforeTheTest) {
  struct Case {
    std::string_view name;
    int second;
    std::string latestAos;
    bool written;
  };
  // In the third row the AOS is 219837615 and now is held as 219837616, so a pass of the very same
  // second is already stale.
  const std::vector<Case> cases = {
      {"a latest AOS equal to the rounded now is written", 1, "20 Dec 26 10:00:00", true},
      {"one second less is stale", 1, "20 Dec 26 09:59:59", false},
      {"a now that rounds up makes the AOS of the same second stale", 15, "20 Dec 26 10:00:15", false},
      {"the rounded-up now itself is written", 15, "20 Dec 26 10:00:16", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.clock.set(2026, 12, 20, 10, 0, c.second);
    // The stale rows come to the key wait and no key is scripted for them.
    rig.console.keyboard.endInput();
    rig.station.write("DRIM.CFG", "AO-16 ;\r\n0\r\n");
    // The first pass is two hours old in every row, so the outcome rests on the second alone.
    rig.station.write("SCHEDULE.DMP", dosLines({itpassLine("AO-16", "20 Dec 26 08:00:00", "20 Dec 26 08:10:00", "30"),
                                                itpassLine("AO-16", c.latestAos, "20 Dec 26 10:30:00", "30")}));
    rig.converter.run();
    // The directory starts without AOS.DMP, so its presence shows which way the run went.
    EXPECT_EQ(rig.station.exists("AOS.DMP"), c.written);
  }
}

TEST(ConverterWriter, StaleDataScreenCellByCell) {
  Rig rig;
  rig.clock.set(2026, 12, 20, 10, 0, 0);
  rig.console.keyboard.type("x");
  rig.station.write("DRIM.CFG", "AO-16 ;\r\n5\r\n");
  rig.station.write("SCHEDULE.DMP", dosLines({itpassLine("AO-16", "20 Dec 26 08:00:00", "20 Dec 26 08:10:00", "30")}));
  rig.station.write("AOS.DMP", "AO-16,219830400,  600,old, 1 \r\n");
  rig.converter.run();

  // Cleared in the starting colours (7 on 0); "Attention" bright white blinking, the rest bright white.
  Cells expected{};
  // Takes rows and columns counted from 1, as the screen does, and turns them into array indexes.
  const auto put = [&expected](int row, int column, std::string_view text, uint8_t attribute) {
    for (const char character : text) {
      expected[row - 1][column - 1] = {static_cast<uint8_t>(character), attribute};
      ++column;
    }
  };
  // 0x8f is the blink bit 0x80 with colour 15 on 0. The word fills columns 1 to 9, so the rest of
  // the line starts at 10.
  put(1, 1, "Attention", 0x8f);
  put(1, 10, ": The data in SCHEDULE.DMP is older than system time!", 0x0f);
  put(3, 1, "Please update the file and re-run this program...", 0x0f);
  put(5, 1, "Press any key to continue...", 0x0f);
  const ConsoleModel& screen = rig.console.screen();
  // All cells are compared, not just the text: the banner reaches column 70 and the new first line
  // ends at 62, so a screen that was not cleared would show.
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns; ++column) {
      const Cell& cell = screen.cell(row, column);
      const Cell& want = expected[row - 1][column - 1];
      EXPECT_TRUE(cell == want) << "row " << row << " column " << column << ": code " << int{cell.code} << " attribute "
                                << int{cell.attribute} << ", expected code " << int{want.code} << " attribute "
                                << int{want.attribute};
    }
  }
  // The prompt on row 5 ends with a line end, and the bright white stays set as the current
  // colour.
  EXPECT_EQ(screen.cursorRow(), 6);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.foreground(), 15);
  EXPECT_TRUE(rig.console.keyboard.scriptUsedUp()) << "the key is consumed";
  // Stale data must leave the earlier pass file as it was.
  EXPECT_EQ(rig.station.read("AOS.DMP"), "AO-16,219830400,  600,old, 1 \r\n");
}

TEST(ConverterWriter, BannerStaysWhenThePassFileIsWritten) {
  Rig rig;
  rig.station.write("DRIM.CFG", "AO-16 ;\r\n5\r\n");
  rig.station.write("SCHEDULE.DMP", dosLines({itpassLine("AO-16", "20 Dec 26 08:00:00", "20 Dec 26 08:10:00", "30")}));
  rig.converter.run();
  EXPECT_EQ(test::trimmedRowText(rig.console.screen(), 1),
            "DRIM 1.16 - creates AOS.DMP for ZAV from the pass listing SCHEDULE.DMP");
  EXPECT_EQ(test::trimmedRowText(rig.console.screen(), 2), "");
  // Still the starting colours, 7 on 0: the clearing and the bright white belong to the stale-data
  // screen only.
  EXPECT_EQ(rig.console.screen().cell(1, 1).attribute, 0x07);
}

TEST(ConverterWriter, MoreThanFiveHundredPassesAreAllWritten) {
  Rig rig;
  std::vector<std::string> listing;
  std::string expected;
  for (int minute = 0; minute < 600; ++minute) {
    // Eight characters, hh:mm:00, and the closing zero.
    char time[9];
    std::snprintf(time, sizeof time, "%02d:%02d:00", minute / 60, minute % 60);
    listing.push_back(itpassLine("AO-16", std::string("20 Dec 26 ") + time, "20 Dec 26 23:00:00", "30"));
  }
  rig.station.write("DRIM.CFG", "AO-16 ;\r\n5\r\n");
  rig.station.write("SCHEDULE.DMP", dosLines(listing));
  rig.converter.run();
  const std::string file = rig.station.read("AOS.DMP");
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 600);
  // The last pass starts at 09:59:00, 60 seconds before 219837600, and lasts 13 h 1 min = 46860
  // seconds, which fills the five places. The text runs to the end of the file, so nothing may
  // follow the last record.
  EXPECT_EQ(file.substr(file.rfind("AO-16,")),
            "AO-16,219837540,46860,20 DEC 26 09:59:00   20 DEC 26 23:00:00    30, 1 \r\n");
}

} // namespace
} // namespace station
