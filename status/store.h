#pragma once
// The history store status/status.db (SQLite): every pass seen in AOS.DMP, with its sky track, and what became
// of it; and a few facts of the station (the loop's state, the last update). Two runs at once share it: WAL,
// a busy timeout, and every change in one transaction. Lost, it is rebuilt from the logs and the listing.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "status/model.h"

struct sqlite3;

namespace status {

struct StoredPass {
  Pass pass;
  std::string outcome; // "" while the pass is to come
  std::string detail;
};

struct StationFact {
  std::string value;
  Seconds time = 0;
};

class Store {
public:
  explicit Store(const std::filesystem::path& file);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Every pass the store holds, in AOS order.
  std::vector<StoredPass> passes();
  // Adds the passes and outcomes that are new or changed (one transaction).
  void save(const std::vector<StoredPass>& changed);

  std::optional<StationFact> fact(const std::string& key);
  void setFact(const std::string& key, const StationFact& fact);

private:
  void execute(const char* sql, bool retryWhileBusy = false);
  sqlite3* db_ = nullptr;
  std::string name_;
};

// A sky track as the store keeps it ("az el;az el", a tenth of a degree) and back.
std::string encodeTrack(const std::vector<SkyPoint>& track);
std::vector<SkyPoint> decodeTrack(std::string_view text);

} // namespace status
