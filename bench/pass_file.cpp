// Times loading a 500-record AOS.DMP and writing it back, and counts the heap allocations of
// currentPassClock. Built and run by bench/pass_file.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/clock.h"
#include "devices/files.h"
#include "station/pass_clock.h"
#include "station/pass_file.h"

#include "bench/heap_count.h"

int main() {
  using Clock = std::chrono::steady_clock;
  // The process id in the name keeps two runs at once from sharing a directory.
  const auto directory = std::filesystem::temp_directory_path() / ("pass-file-bench-" + std::to_string(getpid()));
  std::filesystem::create_directory(directory);
  // The read and write calls below take no path and the sample is created by its bare name, so the
  // working directory decides which file is used.
  std::filesystem::current_path(directory);
  {
    // The stream lives in this block alone, so the file is flushed and closed before the first
    // timed read.
    std::ofstream file("AOS.DMP", std::ios::binary);
    for (int i = 0; i < 500; ++i) {
      // Names cycle through AO-10 to AO-49, and the last field through -1, 0, 1 and 2.
      file << station::formatPassLine("AO-" + std::to_string(10 + i % 40), 163284003 + 600 * i, 1200 + i % 300,
                                      "01 Jan 04 00:00:00   01 Jan 04 00:20:00    45", i % 4 - 1)
           << "\r\n";
    }
  }
  station::Channels channels;
  station::PassTable table;
  int32_t count = 0;
  const int runs = 200;
  auto best = Clock::duration::max();
  auto total = Clock::duration::zero();
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    // From the second run on, this reads what the previous run wrote back.
    station::readPassFile(channels, table, count);
    station::writePassFile(channels, table, count);
    const auto took = Clock::now() - start;
    best = std::min(best, took);
    total += took;
  }
  const auto micro = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
  std::printf("read and write back %d records: best %.0f us, mean %.0f us (target under 2000 us)\n", count, micro(best),
              micro(total / runs));

  station::SystemClock systemClock;
  const int calls = 100000;
  int32_t sink = 0;
  const std::size_t before = allocations;
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) {
    // Folding each result into a value that is printed keeps the compiler from dropping the calls.
    sink ^= station::currentPassClock(systemClock, 5.5f);
  }
  const auto took = Clock::now() - start;
  std::printf("currentPassClock: %zu heap allocations in %d calls (target 0), %.2f us a call [%d]\n",
              allocations - before, calls, micro(took) / calls, sink & 1);
  // Leaves the directory before it is removed.
  std::filesystem::current_path("/");
  std::filesystem::remove_all(directory);
}
