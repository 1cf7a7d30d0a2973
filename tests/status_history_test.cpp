// What became of each pass: zav's rule for the passes it gives way to, the logs joined with the passes by
// satellite and time, and the log readers' unreadable lines.

#include <gtest/gtest.h>

#include <cstdlib>

#include "station/pass_file.h"
#include "status/history.h"
#include "status/logs.h"

namespace {

using status::HistoryEntry;
using status::Outcome;
using status::passOf;

class StatusHistoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

station::PassTable tableOf(const std::vector<std::tuple<const char*, int32_t, float, float>>& passes) {
  station::PassTable table;
  int32_t i = 0;
  for (const auto& [satellite, aos, duration, status] : passes) {
    table.reserveEntry(++i);
    table[i].satellite = satellite, table[i].aos = aos, table[i].duration = duration, table[i].status = status;
  }
  return table;
}

TEST_F(StatusHistoryTest, ZavsRuleThroughTheWholeTable) {
  struct Case {
    const char* what;
    std::vector<std::tuple<const char*, int32_t, float, float>> passes;
    std::vector<std::string> reasons;
  };
  const std::vector<Case> cases = {
      {"a Delete pass", {{"A", 1000, 600, -1}, {"B", 5000, 600, 0}}, {"marked Delete", ""}},
      {"a Priority pass overlapping a Normal one",
       {{"A", 1000, 600, 0}, {"B", 1300, 600, 1}},
       {"zav took the Priority pass of B instead", ""}},
      {"a Priority pass after a Normal one ends", {{"A", 1000, 600, 0}, {"B", 1600, 600, 1}}, {"", ""}},
      {"an Override pass, overlapping or not",
       {{"A", 1000, 600, 1}, {"B", 9000, 600, 2}},
       {"zav took the Override pass of B instead", ""}},
      // zav reaches the Priority pass from the Normal one and takes it: the Override after it is not looked at.
      {"a Priority pass taken from the pass before it",
       {{"A", 1000, 600, 0}, {"B", 1300, 600, 1}, {"C", 9000, 600, 2}},
       {"zav took the Priority pass of B instead", "", ""}},
      {"two passes at the same AOS, both taken in turn", {{"A", 1000, 600, 0}, {"B", 1000, 600, 0}}, {"", ""}},
  };
  for (const Case& c : cases) {
    const station::PassTable table = tableOf(c.passes);
    EXPECT_EQ(status::passedOverReasons(table, static_cast<int32_t>(c.passes.size())), c.reasons) << c.what;
  }
}

TEST_F(StatusHistoryTest, EveryOutcomeFromTheLogs) {
  // 2026-12-21 00:00 UTC
  const status::Seconds day = 1797811200;
  const auto at = [&](int h, int m) { return day + h * 3600 + m * 60; };
  std::vector<status::Pass> passes = {
      passOf("SAT1", at(2, 0), at(2, 12)),    passOf("SAT2", at(3, 0), at(3, 10)),
      passOf("SAT1", at(4, 0), at(4, 10)),    passOf("SAT2", at(5, 0), at(5, 10)),
      passOf("SAT1", at(6, 0), at(6, 10)),    passOf("SAT2", at(7, 0), at(7, 10)),
      passOf("SAT2", at(8, 0), at(8, 10)),    passOf("SAT1", at(11, 55), at(12, 10)),
      passOf("SAT2", at(13, 0), at(13, 10)),  passOf("LONGNAME1", at(9, 0), at(9, 10)),
      passOf("SAT3", at(11, 40), at(11, 52)),
  };
  passes[6].passedOverBy = "marked Delete";
  status::Logs logs;
  status::readGuardLog("SAT1    12-21-2026  01:59:00 - 02:02:10 : Retries =  2 : Status = Pass OK\r\n"
                       "SAT2    12-21-2026  02:59:00 - 03:09:00 : Retries = 39 : Status = No MHeard\r\n"
                       "SAT1    12-21-2026  03:59:00 - 04:01:00 : Retries =  1 : Status = Zapped\r\n"
                       "SAT2    12-21-2026  04:59:00 - 05:00:30 : Retries =  0 : Status = Aborted\r\n"
                       "LONGNAM 12-21-2026  08:59:00 - 09:00:10 : Retries =  0 : Status = Pass OK\r\n"
                       "SAT3    12-21-2026  10:00:00 - 10:03:00 : Retries =  0 : Status = Pass OK\r\n",
                       logs);
  status::readStationLog("12-21-2026  05:59:01  SAT1  SAT1.BAT failed (exit status 1): no TNC\r\n", logs);
  status::readAbortText("12-21-2026 - 03:09:00\r\ncmd:MH\rSAT9 heard\r\n", logs);
  ASSERT_TRUE(logs.unreadable.empty());

  const std::vector<HistoryEntry> history = status::joinHistory(passes, logs, at(12, 0), 60, {});
  std::vector<std::tuple<std::string, status::Seconds, Outcome>> got;
  for (const HistoryEntry& e : history) {
    got.emplace_back(e.pass.satellite, e.pass.aos, e.outcome);
  }
  // Newest first; the pass in progress at 12:00 is not history yet, nor the one that ended at 11:52 (its guard may
  // still be polling); SAT3 at 10:01 is known from the log alone.
  const std::vector<std::tuple<std::string, status::Seconds, Outcome>> expected = {
      {"SAT3", at(10, 1), Outcome::heard},     {"LONGNAME1", at(9, 0), Outcome::heard},
      {"SAT2", at(8, 0), Outcome::passedOver}, {"SAT2", at(7, 0), Outcome::missed},
      {"SAT1", at(6, 0), Outcome::fault},      {"SAT2", at(5, 0), Outcome::aborted},
      {"SAT1", at(4, 0), Outcome::zapped},     {"SAT2", at(3, 0), Outcome::notHeard},
      {"SAT1", at(2, 0), Outcome::heard},
  };
  EXPECT_EQ(got, expected);
  EXPECT_EQ(history.back().detail, "heard at poll 3");
  EXPECT_EQ(history[7].detail, "not heard in 40 polls; the TNC sent: cmd:MH SAT9 heard");
  EXPECT_EQ(history[4].detail, "SAT1.BAT failed (exit status 1): no TNC");
  EXPECT_TRUE(history.back().calls.empty());

  // NUX.CFG's call lines name the call a heard pass was heard by; a pass not heard names none.
  struct Case {
    std::vector<std::string> expectedCalls;
    std::string detail;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {{"W1AW"}, "heard at poll 3 (W1AW)", {"W1AW"}},
      // An empty line matches nothing, blanks around a call are not part of its name, a call listed twice is one.
      {{"", "  W1AW", "W1AW"}, "heard at poll 3 (W1AW)", {"W1AW"}},
      {{"W1AW", "", "AO16"}, "heard at poll 3 (one of W1AW, AO16)", {"W1AW", "AO16"}},
      {{"", ""}, "heard at poll 3", {}},
  };
  for (const Case& c : cases) {
    const std::vector<HistoryEntry> named = status::joinHistory(passes, logs, at(12, 0), 60, c.expectedCalls);
    ASSERT_EQ(named.size(), history.size());
    EXPECT_EQ(named.back().detail, c.detail);
    EXPECT_EQ(named.back().calls, c.calls);
    EXPECT_EQ(named[7].detail, history[7].detail); // not heard
    EXPECT_TRUE(named[7].calls.empty());
  }
}

TEST_F(StatusHistoryTest, UnreadableLinesAreNamedAndTheOthersKept) {
  status::Logs logs;
  status::readGuardLog("SAT1    12-21-2026  01:59:00 - 02:02:10 : Retries =  2 : Status = Pass OK\r\n"
                       "SAT1    13-41-2026  01:59:00 - 02:02:10 : Retries =  2 : Status = Pass OK\r\n"
                       "\r\n"
                       "Pass OK\r\n"
                       "SAT1    12-21-2026  23:58:00 - 00:01:10 : Retries =%1000 : Status = No MHeard\r\n",
                       logs);
  status::readTrackLog("SAT1 AOS 2026-12-21 02:00:02 UTC LOS 2026-12-21 02:11:58 UTC highest 45.0 positions 120 "
                       "frequencies 0 faults 1 (first: rotator: connection refused)\n"
                       "2026-12-21 02:00:05 UTC SAT1 rotator: connection refused\n"
                       "SAT1 AOS tomorrow\n",
                       logs);
  ASSERT_EQ(logs.guard.size(), 2u);
  // A run that ends after midnight: its end lies on the next day.
  EXPECT_EQ(logs.guard[1].end - logs.guard[1].start, 190);
  EXPECT_EQ(logs.guard[1].retries, 1000);
  ASSERT_EQ(logs.track.size(), 2u);
  EXPECT_EQ(logs.track[0].faults, 1);
  EXPECT_EQ(logs.track[1].text, "rotator: connection refused");
  std::vector<std::string> unreadable;
  for (const status::Unreadable& u : logs.unreadable) {
    unreadable.push_back(status::unreadableText(u));
  }
  EXPECT_EQ(unreadable, (std::vector<std::string>{"unreadable line 2 of LOG.NUX", "unreadable line 4 of LOG.NUX",
                                                  "unreadable line 3 of TRACK.LOG"}));
}

} // namespace
