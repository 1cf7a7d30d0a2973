#pragma once
// What holds for the passes either listing reader has read, and for their sort.

#include <cmath>
#include <cstdint>
#include <functional>

#include "drim/converter.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_station.h"

namespace station::fuzz {

inline void requirePassesRead(Converter& converter) {
  for (const ConverterPass& pass : converter.passTable()) {
    // 18 + 3 + 18 + 4 + 2 characters for a full line, fewer for a short one.
    require(pass.timesText.size() <= 45, "a times text has at most 45 characters");
    require(std::isfinite(pass.duration), "a duration is a number");
  }
  // Any date the positions give yields a month the pass clock knows.
  for (const ConverterPass& pass : converter.passTable()) {
    const ListingDate date =
        Converter::parseListingDate(std::string_view(pass.timesText).substr(0, 9), converter.monthNames());
    require(date.month >= 1 && date.month <= 12, "a listing month is 1 to 12");
  }
  const std::size_t count = converter.passTable().size();
  converter.sortPassTable();
  require(converter.passTable().size() == count, "the sort keeps every pass");
  for (std::size_t i = 1; i < count; ++i)
    require(converter.passTable()[i - 1].aos <= converter.passTable()[i].aos, "passes sorted by AOS");
}

// The input's first byte is the minimum elevation (-28 to 99 degrees), the rest SCHEDULE.DMP; `read` runs a
// reader on it and checks what holds for that form, then the checks of both forms follow.
inline void runListingReader(const uint8_t* data, size_t size,
                             const std::function<void(Converter&, const ConverterConfig&)>& read) {
  if (size < 1)
    return;
  FuzzStation& station = FuzzStation::instance();
  station.write("SCHEDULE.DMP", bytesOf(data + 1, size - 1));
  test::FakeClock clock;
  test::FakeConsole console(&clock);
  Channels channels;
  Converter converter(clock, console.console, channels);
  const ConverterConfig config{.prioritySatellite = "AO-16",
                               .minimumElevation = static_cast<int32_t>(data[0] % 128) - 28};
  runGuarded([&] {
    read(converter, config);
    requirePassesRead(converter);
  });
}

} // namespace station::fuzz
