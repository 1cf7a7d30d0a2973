/*
 * Keeps passes and keyed facts in two SQLite tables and turns sky tracks into text for the track
 * column and back. The constructor opens the file, moves a damaged one out of the way and creates
 * the tables, so the other methods take the schema as given. Rows are read and written through
 * Statement, plain commands go through execute, and both report SQLite errors by station::fail
 * under the file's name. A pass is identified by satellite and aos, a fact by its key; saving one
 * again overwrites the rest of its row.
 */
#include "status/store.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "runtime/failure.h"

namespace status {

namespace {

// A prepared statement, finalized at the end of its scope.
class Statement {
public:
  Statement(sqlite3* db, const char* sql, const std::string& name) : db_(db), name_(name) {
    // On an error SQLite sets statement_ to null, so nothing is left to finalize when the
    // constructor is left by an exception and the destructor does not run.
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
      station::fail(name_ + ": " + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() { return statement_; }
  // One step; true while rows come.
  bool step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) {
      return true;
    }
    if (result != SQLITE_DONE) {
      station::fail(name_ + ": " + sqlite3_errmsg(db_));
    }
    return false;
  }
  // SQLite refuses new bindings on a stepped statement until it is reset. Clearing sets the
  // parameters to NULL, so no value of the previous row carries over.
  void reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  void text(int i, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as encodeTrack's result may
    // be gone before step runs. Parameters count from 1, the columns read below from 0.
    sqlite3_bind_text(statement_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  void integer(int i, int64_t v) { sqlite3_bind_int64(statement_, i, v); }
  void real(int i, std::optional<double> v) {
    if (v) {
      sqlite3_bind_double(statement_, i, *v);
    } else {
      sqlite3_bind_null(statement_, i);
    }
  }
  std::string textAt(int i) {
    // The text is fetched before its length: this call may convert the column, and
    // sqlite3_column_bytes then counts the converted bytes. NULL becomes an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(statement_, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(statement_, i))) : std::string();
  }
  std::optional<double> realAt(int i) {
    // sqlite3_column_double gives 0 for NULL, which would look like a real azimuth or elevation,
    // so the type is asked first.
    if (sqlite3_column_type(statement_, i) == SQLITE_NULL) {
      return std::nullopt;
    }
    return sqlite3_column_double(statement_, i);
  }

private:
  sqlite3* db_;
  std::string name_;
  sqlite3_stmt* statement_ = nullptr;
};

} // namespace

Store::Store(const std::filesystem::path& file) : name_(file.string()) {
  for (int attempt = 0;; ++attempt) {
    if (sqlite3_open_v2(name_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      // SQLite usually hands back a handle even when opening fails; it carries the message and
      // still has to be closed.
      const std::string message = db_ ? sqlite3_errmsg(db_) : "cannot open";
      sqlite3_close(db_);
      db_ = nullptr;
      station::fail(name_ + ": " + message);
    }
    // The loop's run and the server's may write at the same moment: the later one waits its turn.
    sqlite3_busy_timeout(db_, 10000);
    // A store that is no database any more (a disk fault, a file copied over it) is a lost store: it is put
    // aside as NAME.broken and built anew from the logs and the listing.
    const int result = sqlite3_exec(db_, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    if (attempt > 0 || (result != SQLITE_NOTADB && result != SQLITE_CORRUPT)) {
      break;
    }
    sqlite3_close(db_);
    db_ = nullptr;
    std::error_code ignored;
    std::filesystem::rename(file, file.string() + ".broken", ignored);
    // The side files belong to the database just moved away and must not be applied to the new one
    // of the same name.
    std::filesystem::remove(file.string() + "-wal", ignored);
    std::filesystem::remove(file.string() + "-shm", ignored);
  }
  // Setting up: a run that creates the file at the same moment holds locks the busy timeout does not wait for
  // (the change to WAL), so these steps are tried again for a while.
  execute("PRAGMA journal_mode=WAL", true);
  // With WAL, a power cut may lose the latest commits at this setting but does not damage the
  // database.
  execute("PRAGMA synchronous=NORMAL");
  // An existing table is left as it is, so a column added here does not reach older files. The
  // primary key is what save's ON CONFLICT relies on.
  execute("CREATE TABLE IF NOT EXISTS passes ("
          " satellite TEXT NOT NULL, aos INTEGER NOT NULL, los INTEGER NOT NULL, status REAL NOT NULL,"
          " highest REAL, aos_azimuth REAL, los_azimuth REAL, track TEXT NOT NULL DEFAULT '',"
          " passed_over TEXT NOT NULL DEFAULT '', outcome TEXT NOT NULL DEFAULT '', detail TEXT NOT NULL DEFAULT '',"
          " PRIMARY KEY (satellite, aos))",
          true);
  execute("CREATE TABLE IF NOT EXISTS station (key TEXT PRIMARY KEY, value TEXT NOT NULL, time INTEGER NOT NULL)",
          true);
}

Store::~Store() {
  sqlite3_close(db_);
}

void Store::execute(const char* sql, bool retryWhileBusy) {
  char* error = nullptr;
  int result = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  // Up to 200 tries 50 ms apart, about 10 seconds of sleep besides any waiting inside SQLite.
  // Without the flag the first result counts.
  for (int tries = 0; retryWhileBusy && (result == SQLITE_BUSY || result == SQLITE_LOCKED) && tries < 200; ++tries) {
    sqlite3_free(error);
    error = nullptr;
    sqlite3_sleep(50);
    result = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  }
  if (result != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    station::fail(name_ + ": " + message);
  }
}

std::vector<StoredPass> Store::passes() {
  Statement select(db_,
                   "SELECT satellite, aos, los, status, highest, aos_azimuth, los_azimuth, track, passed_over, outcome,"
                   " detail FROM passes ORDER BY aos, satellite",
                   name_);
  std::vector<StoredPass> passes;
  while (select.step()) {
    StoredPass s;
    s.pass.satellite = select.textAt(0);
    s.pass.aos = sqlite3_column_int64(select.get(), 1);
    s.pass.los = sqlite3_column_int64(select.get(), 2);
    s.pass.status = static_cast<float>(sqlite3_column_double(select.get(), 3));
    s.pass.highest = select.realAt(4);
    s.pass.aosAzimuth = select.realAt(5);
    s.pass.losAzimuth = select.realAt(6);
    s.pass.track = decodeTrack(select.textAt(7));
    s.pass.passedOverBy = select.textAt(8);
    s.outcome = select.textAt(9);
    s.detail = select.textAt(10);
    passes.push_back(std::move(s));
  }
  return passes;
}

void Store::save(const std::vector<StoredPass>& changed) {
  if (changed.empty()) {
    return;
  }
  // Takes the write lock at the start, so waiting for another run happens here and not between
  // rows.
  execute("BEGIN IMMEDIATE");
  try {
    // Declared inside the try block so that it is finalized before ROLLBACK or COMMIT runs. If a
    // pass occurs twice in the list, the later entry wins.
    Statement upsert(db_,
                     "INSERT INTO passes (satellite, aos, los, status, highest, aos_azimuth, los_azimuth, track,"
                     " passed_over, outcome, detail) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"
                     " ON CONFLICT (satellite, aos) DO UPDATE SET los = ?3, status = ?4, highest = ?5,"
                     " aos_azimuth = ?6, los_azimuth = ?7, track = ?8, passed_over = ?9, outcome = ?10, detail = ?11",
                     name_);
    for (const StoredPass& s : changed) {
      upsert.reset();
      upsert.text(1, s.pass.satellite);
      upsert.integer(2, s.pass.aos);
      upsert.integer(3, s.pass.los);
      upsert.real(4, s.pass.status);
      upsert.real(5, s.pass.highest);
      upsert.real(6, s.pass.aosAzimuth);
      upsert.real(7, s.pass.losAzimuth);
      upsert.text(8, encodeTrack(s.pass.track));
      upsert.text(9, s.pass.passedOverBy);
      upsert.text(10, s.outcome);
      upsert.text(11, s.detail);
      upsert.step();
    }
  } catch (...) {
    execute("ROLLBACK");
    throw;
  }
  execute("COMMIT");
}

std::optional<StationFact> Store::fact(const std::string& key) {
  Statement select(db_, "SELECT value, time FROM station WHERE key = ?1", name_);
  select.text(1, key);
  if (!select.step()) {
    return std::nullopt;
  }
  return StationFact{select.textAt(0), sqlite3_column_int64(select.get(), 1)};
}

void Store::setFact(const std::string& key, const StationFact& fact) {
  Statement upsert(db_,
                   "INSERT INTO station (key, value, time) VALUES (?1, ?2, ?3)"
                   " ON CONFLICT (key) DO UPDATE SET value = ?2, time = ?3",
                   name_);
  upsert.text(1, key);
  upsert.text(2, fact.value);
  upsert.integer(3, fact.time);
  upsert.step();
}

// Points {0, 0} and {123.46, 5} become "0.0 0.0;123.5 5.0"; an empty track gives an empty text.
// The finer digits are lost, so a decoded track can differ slightly from the one saved.
std::string encodeTrack(const std::vector<SkyPoint>& track) {
  std::string text;
  text.reserve(track.size() * 12);
  char point[40];
  for (const SkyPoint& p : track) {
    std::snprintf(point, sizeof point, "%s%.1f %.1f", text.empty() ? "" : ";", static_cast<double>(p.azimuth),
                  static_cast<double>(p.elevation));
    text += point;
  }
  return text;
}

std::vector<SkyPoint> decodeTrack(std::string_view text) {
  std::vector<SkyPoint> track;
  while (!text.empty()) {
    const auto end = text.find(';');
    const std::string_view point = text.substr(0, end);
    const auto blank = point.find(' ');
    float az = 0, el = 0;
    // A piece without a blank is skipped, while a number that cannot be read leaves its 0 in
    // place.
    if (blank != std::string_view::npos) {
      std::from_chars(point.data(), point.data() + blank, az);
      std::from_chars(point.data() + blank + 1, point.data() + point.size(), el);
      track.push_back({az, el});
    }
    // For "0.0 0.0;123.5 5.0" end is 7, so 8 characters go and "123.5 5.0" remains; the last piece
    // has no ";" and empties the text, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return track;
}

} // namespace status
