// An element file as sked reads it (two-line and three-line sets, or the OMM CSV form), and the bulletin and
// short names made from what it holds: warnings name a line of the file, the bulletin's values end in column 26.
#include <algorithm>
#include <charconv>

#include "fuzz/fuzz_check.h"
#include "orbit/element_file.h"
#include "station/bulletin.h"
#include "station/satellites.h"
#include "station/settings.h"

using namespace station;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::bytesOf(data, size);
  const orbit::ElementFile file = orbit::parseElementFile(text, "f");
  const auto lines = static_cast<long>(std::count(text.begin(), text.end(), '\n') + 1);
  for (const std::string& warning : file.warnings) {
    fuzz::require(warning.starts_with("f:"), "a warning names the file");
    long line = 0;
    const auto [end, error] = std::from_chars(warning.data() + 2, warning.data() + warning.size(), line);
    fuzz::require(error == std::errc{} && *end == ':' && line >= 1 && line <= lines, "a warning names a line");
  }
  std::vector<BulletinEntry> entries;
  for (const orbit::ElementSet& set : file.sets) {
    const std::string name = shortNameFromElements(set.name);
    fuzz::require(name.empty() || name == "ITPASS" || isShortName(name), "a made name is a short name");
    entries.push_back({"SAT", set});
  }
  const std::string bulletin = formatBulletin(entries, "heading");
  for (std::size_t start = 0; start < bulletin.size();) {
    const std::size_t end = bulletin.find("\r\n", start);
    fuzz::require(end != std::string::npos, "every bulletin line ends in CR LF");
    const std::string_view line(bulletin.data() + start, end - start);
    fuzz::require(line.empty() || line == "heading" || line.starts_with("Satellite: ") ||
                      (line.size() == 26 && line[25] != ' '),
                  "every value of the bulletin ends in column 26");
    start = end + 2;
  }
  return 0;
}
