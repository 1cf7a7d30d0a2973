#include "station/next_pass.h"

namespace station {

namespace {
constexpr float deleteStatus = statusCode(PassStatus::Delete);
constexpr float priorityStatus = statusCode(PassStatus::Priority);
constexpr float overrideStatus = statusCode(PassStatus::Override);
} // namespace

PassStep nextPassStep(const PassTable& table, int32_t previous, int32_t now) {
  static const PassRecord empty;
  const auto entry = [&](int32_t index) -> const PassRecord& {
    return index < 1 || index > table.capacity() ? empty : table[index];
  };
  int32_t index = previous + 1;
  // A pass in progress counts as past: only its AOS is looked at. A pass at `now` is not past.
  if (now > entry(index).aos) {
    return {index, false};
  }
  // An Override pass is taken instead of the one before it, overlapping or not.
  if (entry(index + 1).status == overrideStatus && entry(index).status < overrideStatus) {
    ++index;
  }
  // A Priority pass is taken instead of an earlier Normal or Delete pass that it overlaps.
  const PassRecord& chosen = entry(index);
  const PassRecord& following = entry(index + 1);
  if (following.status == priorityStatus && chosen.status != priorityStatus && chosen.status != overrideStatus &&
      static_cast<double>(int64_t{following.aos} - chosen.aos) < static_cast<double>(chosen.duration)) {
    ++index;
  }
  return {index, entry(index).status != deleteStatus};
}

std::string batchFileName(std::string_view satellite) {
  std::string name;
  for (const char c : satellite) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    name += letter || digit || c == '-' || c == '_' ? c : '_';
  }
  return name.empty() ? "_" : name;
}

} // namespace station
