// zav's next-pass rule over a pass table: what is past, what Delete, Override and Priority passes take over.

#include <gtest/gtest.h>

#include <vector>

#include "station/next_pass.h"

namespace station {
namespace {

// The part of a pass record that the cases vary; the satellite name and times text are the same
// for all of them.
struct Pass {
  int32_t aos;
  float duration;
  PassStatus status;
};

struct StepCase {
  const char* name;
  std::vector<Pass> passes; // entries 1, 2, ...
  // The walk starts at the entry after this one, so 0 starts it at entry 1.
  int32_t previous;
  int32_t now;
  // Index is the entry the step ends on; taken is false when that entry is past or deleted, as in
  // {1, false}.
  PassStep expected;
};

TEST(StationNextPass, StepsByStatusAndClock) {
  constexpr auto normal = PassStatus::Normal, priority = PassStatus::Priority, override = PassStatus::Override,
                 deleted = PassStatus::Delete;
  // A 60-second pass with AOS 100 has its LOS at 160: a Priority pass at 159 overlaps it and gives
  // {2, true}, one at 160 does not and gives {1, true}. An Override pass needs no overlap, so 5000
  // still takes over.
  const std::vector<StepCase> cases = {
      {"a pass whose AOS has gone is past", {{100, 60, normal}}, 0, 101, {1, false}},
      {"a pass at its AOS is not past", {{100, 60, normal}}, 0, 100, {1, true}},
      {"a Delete pass is walked over", {{100, 60, deleted}}, 0, 0, {1, false}},
      {"the walk goes on after the previous entry", {{100, 60, normal}, {500, 60, normal}}, 1, 0, {2, true}},
      {"an Override pass takes over the one before it, apart or not",
       {{100, 60, normal}, {5000, 60, override}},
       0,
       0,
       {2, true}},
      {"a Priority pass takes over a Normal one it overlaps",
       {{100, 60, normal}, {159, 60, priority}},
       0,
       0,
       {2, true}},
      {"a Priority pass starting at the Normal one's LOS does not",
       {{100, 60, normal}, {160, 60, priority}},
       0,
       0,
       {1, true}},
      {"a Priority pass over an overlapped Delete one is taken",
       {{100, 60, deleted}, {130, 60, priority}},
       0,
       0,
       {2, true}},
      {"an Override pass keeps an overlapping Priority one out",
       {{100, 60, override}, {130, 60, priority}},
       0,
       0,
       {1, true}},
  };
  for (const StepCase& c : cases) {
    // A fresh table for each case keeps entries of a longer case out of the next.
    PassTable table;
    for (std::size_t i = 0; i < c.passes.size(); ++i) {
      // The table counts from 1 and the vector from 0, hence the shift.
      table[static_cast<int32_t>(i) + 1] =
          PassRecord{"SAT", c.passes[i].aos, c.passes[i].duration, "", statusCode(c.passes[i].status)};
    }
    const PassStep step = nextPassStep(table, c.previous, c.now);
    EXPECT_EQ(step.index, c.expected.index) << c.name;
    EXPECT_EQ(step.taken, c.expected.taken) << c.name;
  }
}

} // namespace
} // namespace station
