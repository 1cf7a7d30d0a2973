/*
 * Converts the model's values to and from text and time. Outcomes map both ways through one table
 * of names. Clock fields go to UTC seconds through the local zone, and the text helpers lead back
 * through timeText, each with its own format.
 */
#include "status/model.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace status {

namespace {
// Indexed by the enum's value, so the order must match Outcome; a new outcome needs its name at
// the same position and a larger array size.
constexpr std::array<std::string_view, 7> outcomeNames = {"heard", "not-heard", "zapped",     "aborted",
                                                          "fault", "missed",    "passed-over"};
} // namespace

std::string_view outcomeName(Outcome outcome) {
  return outcomeNames[static_cast<std::size_t>(outcome)];
}

std::optional<Outcome> outcomeFromName(std::string_view name) {
  for (std::size_t i = 0; i < outcomeNames.size(); ++i) {
    if (outcomeNames[i] == name) {
      return static_cast<Outcome>(i);
    }
  }
  return std::nullopt;
}

std::string statusWord(float status) {
  if (status == -1) {
    return "Delete";
  }
  if (status == 0) {
    return "Normal";
  }
  if (status == 1) {
    return "Priority";
  }
  if (status == 2) {
    return "Override";
  }
  // Any other code shows its number: 1.5 gives "status 1.5".
  char text[32];
  std::snprintf(text, sizeof text, "status %g", static_cast<double>(status));
  return text;
}

Seconds localSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
  tm.tm_hour = hour, tm.tm_min = minute, tm.tm_sec = second;
  const std::time_t asUtc = timegm(&tm);
  // The zone's offset at the instant, found from a first guess and corrected once (a change of summer time
  // between the guess and the instant).
  std::time_t t = asUtc;
  // Example, 01:30 on the night Central Europe goes to summer time: the guess 01:30Z has offset +2
  // h and gives 23:30Z, whose offset +1 h gives 00:30Z, the right instant.
  for (int i = 0; i < 2; ++i) {
    std::tm local{};
    localtime_r(&t, &local);
    t = asUtc - local.tm_gmtoff;
  }
  return static_cast<Seconds>(t);
}

std::string timeText(Seconds t, const char* format, bool utc) {
  const std::time_t time = static_cast<std::time_t>(t);
  std::tm tm{};
  utc ? gmtime_r(&time, &tm) : localtime_r(&time, &tm);
  char text[64];
  // strftime returns 0 when the result does not fit the 64 bytes, so an overlong format gives an
  // empty string, not a cut one.
  return std::string(text, std::strftime(text, sizeof text, format, &tm));
}

std::string isoUtc(Seconds t) {
  return timeText(t, "%Y-%m-%dT%H:%M:%SZ", true);
}

std::string localText(Seconds t) {
  return timeText(t, "%Y-%m-%d %H:%M:%S %Z", false);
}

std::string localClock(Seconds t) {
  return timeText(t, "%a %H:%M", false);
}

std::string zoneText(Seconds t) {
  return timeText(t, "%Z, UTC%z", false);
}

} // namespace status
