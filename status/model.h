#pragma once
// What the status pages show, as plain values: the passes the station knew, what became of each, its
// satellites and the state of the station. Times are UTC seconds since 1970 (the system clock's count).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace status {

using Seconds = int64_t;

// What became of a pass whose time has gone.
enum class Outcome { heard, notHeard, zapped, aborted, fault, missed, passedOver };
std::string_view outcomeName(Outcome outcome);
std::optional<Outcome> outcomeFromName(std::string_view name);

// Where the satellite stood, as the station sees it.
struct SkyPoint {
  float azimuth = 0;
  float elevation = 0;
  bool operator==(const SkyPoint&) const = default;
};

// One pass of a listing.
struct Pass {
  std::string satellite;
  Seconds aos = 0;
  Seconds los = 0;
  float status = 0;              // the pass file's status code (-1 Delete, 0 Normal, 1 Priority, 2 Override)
  std::optional<double> highest; // degrees
  std::optional<double> aosAzimuth, losAzimuth;
  std::vector<SkyPoint> track; // from AOS to LOS, one point every trackStep seconds and LOS
  std::string passedOverBy;    // not empty: zav's rule gave this pass way (why, in words)
  bool operator==(const Pass&) const = default;
};

inline Pass passOf(std::string satellite, Seconds aos, Seconds los) {
  Pass p;
  p.satellite = std::move(satellite), p.aos = aos, p.los = los;
  return p;
}

inline constexpr Seconds trackStep = 10;

// A pass whose AOS has gone, and what became of it.
struct HistoryEntry {
  Pass pass;
  Outcome outcome = Outcome::missed;
  std::string detail;             // one readable line
  std::vector<std::string> calls; // heard: NUX.CFG's calls, one of which was heard (none when not known)
};

// The words of a pass status code.
std::string statusWord(float status);

// A local date and time of the station's clock as UTC seconds (TZ applies; an hour of 24 is the next day's
// midnight). Unlike mktime it looks the zone up once, not at every call: a year of logs is many thousand times.
Seconds localSeconds(int year, int month, int day, int hour, int minute, int second);

// An instant laid out by strftime's `format`, in UTC or in local time.
std::string timeText(Seconds t, const char* format, bool utc);
// "2026-12-21T04:54:33Z".
std::string isoUtc(Seconds t);
// "2026-12-21 05:54:33 CET" in the local time zone (TZ applies).
std::string localText(Seconds t);
// "Mon 05:54" local.
std::string localClock(Seconds t);
// "CET, UTC+0100": the local zone at that time.
std::string zoneText(Seconds t);

} // namespace status
