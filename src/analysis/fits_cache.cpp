// How this works: every public operation opens its own connection with a
// five-second busy timeout and first prepares the schema in a transaction
// of its own. Creating a table or index "if not exists" and reading the
// column list only read the file when everything is in place, so preparing
// succeeds while another process holds a write lock; only a lookup that
// has to store a row then waits for it, and falls back to reading the
// header directly when the wait runs out.
#include "analysis/fits_cache.h"

#include <array>
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/chrono.h>
#include <fmt/format.h>

#include "analysis/exposure_spill.h"
#include "analysis/fits_header.h"
#include "analysis/xisf_header.h"
#include "base/text.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr size_t kContentLimit = 1200;

constexpr std::string_view kCreateHeaderTable =
    "CREATE TABLE IF NOT EXISTS fits_header_cache ("
    "path TEXT PRIMARY KEY, size INTEGER NOT NULL, mtime REAL NOT NULL, "
    "frame_type TEXT NOT NULL, checked_at TEXT NOT NULL)";

// Columns that older databases lack; a new table gains them the same way so
// that their order is the same everywhere.
constexpr std::array<std::string_view, 7> kAddedHeaderColumns = {
    "exposure", "filter", "gain", "offset", "bin", "width", "height"};

constexpr std::string_view kCreateImageTable =
    "CREATE TABLE IF NOT EXISTS image_metadata_cache ("
    "path TEXT NOT NULL PRIMARY KEY, "
    "timestamp TEXT NOT NULL DEFAULT '', frame_type TEXT NOT NULL DEFAULT '', "
    "exposure TEXT NOT NULL DEFAULT '', filter TEXT NOT NULL DEFAULT '', "
    "gain TEXT NOT NULL DEFAULT '', offset TEXT NOT NULL DEFAULT '', "
    "bin TEXT NOT NULL DEFAULT '', width TEXT NOT NULL DEFAULT '', "
    "height TEXT NOT NULL DEFAULT '', content TEXT NOT NULL DEFAULT '', "
    "log_path TEXT NOT NULL DEFAULT '', log_relpath TEXT NOT NULL DEFAULT '', "
    "line_number INTEGER NOT NULL DEFAULT 0, message_count INTEGER NOT NULL DEFAULT 1, "
    "metadata_source TEXT NOT NULL DEFAULT 'log', preview_path TEXT NOT NULL DEFAULT '', "
    "preview_status TEXT NOT NULL DEFAULT '', preview_updated_at TEXT NOT NULL DEFAULT '', "
    "updated_at TEXT NOT NULL)";

constexpr std::array<std::string_view, 3> kCreateImageIndexes = {
    "CREATE INDEX IF NOT EXISTS idx_image_metadata_timestamp "
    "ON image_metadata_cache(timestamp)",
    "CREATE INDEX IF NOT EXISTS idx_image_metadata_frame_type "
    "ON image_metadata_cache(frame_type)",
    "CREATE INDEX IF NOT EXISTS idx_image_metadata_log_relpath "
    "ON image_metadata_cache(log_relpath)",
};

constexpr std::string_view kSelectHeaderRow =
    "SELECT frame_type, exposure, filter, gain, offset, bin, width, height "
    "FROM fits_header_cache WHERE path = ? AND size = ? AND mtime = ?";

constexpr std::string_view kStoreHeaderRow =
    "INSERT OR REPLACE INTO fits_header_cache "
    "(path, size, mtime, frame_type, checked_at, exposure, filter, gain, offset, bin, "
    "width, height) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The bulk refresh makes two passes over the run's exposures. The first
// keeps, per path, the completeness and the position (in reading order) of
// the exposure that wins: one at least as complete as the kept one replaces
// it, so the later of equally complete exposures wins. The second writes the
// winners' rows as it meets them again. The table of winners holds no more
// than a path and two numbers per image, and SQLite keeps it in a file of its
// own with a bounded page cache, so the run's rows never stand in memory
// together.
constexpr std::string_view kCreateWinnerTable =
    "CREATE TEMP TABLE refresh_winners (path TEXT PRIMARY KEY, score INTEGER NOT NULL, "
    "position INTEGER NOT NULL) WITHOUT ROWID";

constexpr std::string_view kKeepWinner =
    "INSERT INTO refresh_winners VALUES (?1, ?2, ?3) ON CONFLICT(path) DO UPDATE SET "
    "score = excluded.score, position = excluded.position "
    "WHERE excluded.score >= refresh_winners.score";

constexpr std::string_view kWinnerPositions =
    "SELECT position FROM refresh_winners ORDER BY position";

// A row overwrites every column of an existing row but the preview columns.
// An exposure without a line number (one taken over from the analysis file)
// keeps the line number its stored row holds.
constexpr std::string_view kUpsertImageRow =
    "INSERT INTO image_metadata_cache "
    "(path, timestamp, frame_type, exposure, filter, gain, offset, bin, width, height, "
    "content, log_path, log_relpath, line_number, message_count, metadata_source, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, coalesce(?14, 0), ?15, "
    "?16, ?17) "
    "ON CONFLICT(path) DO UPDATE SET timestamp = excluded.timestamp, "
    "frame_type = excluded.frame_type, exposure = excluded.exposure, "
    "filter = excluded.filter, gain = excluded.gain, offset = excluded.offset, "
    "bin = excluded.bin, width = excluded.width, height = excluded.height, "
    "content = excluded.content, log_path = excluded.log_path, "
    "log_relpath = excluded.log_relpath, line_number = coalesce(?14, line_number), "
    "message_count = excluded.message_count, metadata_source = excluded.metadata_source, "
    "updated_at = excluded.updated_at";

// Pages of the database and of the table of winners kept in memory during a
// refresh, 16 MiB each: a bound on the memory a refresh takes beside the
// pages of the run. Twice as much made a refresh of 460,000 images no
// faster, since it runs beside the pages and ends before them.
constexpr std::string_view kRefreshCacheSize = "PRAGMA cache_size = -16384";
constexpr std::string_view kRefreshTempCacheSize = "PRAGMA temp.cache_size = -16384";

constexpr std::string_view kUpsertPreview =
    "INSERT INTO image_metadata_cache "
    "(path, preview_path, preview_status, preview_updated_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?4) "
    "ON CONFLICT(path) DO UPDATE SET preview_path = excluded.preview_path, "
    "preview_status = excluded.preview_status, "
    "preview_updated_at = excluded.preview_updated_at, updated_at = excluded.updated_at";

std::string now_text() {
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}", platform::local_time(std::time(nullptr)));
}

void add_missing_header_columns(SQLite::Database& db) {
  std::set<std::string, std::less<>> present;
  SQLite::Statement columns(db, "PRAGMA table_info(fits_header_cache)");
  while (columns.executeStep()) present.insert(columns.getColumn("name").getText());
  for (std::string_view column : kAddedHeaderColumns) {
    if (present.contains(column)) continue;
    db.exec(fmt::format("ALTER TABLE fits_header_cache ADD COLUMN {} TEXT NOT NULL DEFAULT ''",
                        column));
  }
}

// The database's messages name no file ("database is locked", "no such
// column: timestamp"); the user has to know which file and which step.
[[noreturn]] void fail_naming_database(std::string_view operation, const std::string& file,
                                       const SQLite::Exception& error) {
  throw SQLite::Exception(fmt::format("{} {}: {}", operation, file, error.what()),
                          error.getErrorCode());
}

// A connection to the database file with the schema complete. Throws
// SQLite::Exception (the database's message after the operation and the
// file's path) or filesystem_error; nothing here ever deletes or rewrites an
// unusable file.
SQLite::Database open_prepared_database() {
  const std::string file = platform::path_text(fits_cache_path());
  try {
    SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs);
    // Committed on its own, so that a lookup that fails later never takes a
    // freshly created table with it.
    SQLite::Transaction transaction(db);
    db.exec(std::string(kCreateHeaderTable));
    add_missing_header_columns(db);
    db.exec(std::string(kCreateImageTable));
    for (std::string_view index : kCreateImageIndexes) db.exec(std::string(index));
    transaction.commit();
    return db;
  } catch (const SQLite::Exception& error) {
    fail_naming_database("prepare the image metadata database", file, error);
  }
}

// The header reader of each image format whose header holds exposure
// values, by the extension of the image path (lower-cased).
struct HeaderReader {
  std::string_view extension;
  ExposureValues (*read)(const std::filesystem::path&);
};
constexpr std::array<HeaderReader, 3> kHeaderReaders = {{
    {".fits", read_fits_header_values},
    {".fit", read_fits_header_values},
    {".xisf", read_xisf_header_values},
}};

const HeaderReader* header_reader_of(std::string_view path_text) {
  const std::string lower = to_lower(path_text);
  for (const HeaderReader& reader : kHeaderReaders) {
    if (lower.ends_with(reader.extension)) return &reader;
  }
  return nullptr;
}

// The path as the platform writes it: separators in their preferred form,
// empty and "." components dropped, no trailing separator. Rows are keyed
// by this text so that one file spelt two ways in logs shares its row.
std::string normal_path_text(const std::filesystem::path& path) {
  std::filesystem::path normal = path.root_path();
  for (const std::filesystem::path& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    normal /= part;
  }
  return platform::path_text(normal.make_preferred());
}

struct FileStamp {
  int64_t size = 0;
  double mtime = 0;  // seconds since the Unix epoch, with the fraction
};

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  auto size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  auto written = std::filesystem::last_write_time(path, error);
  if (error) return std::nullopt;
  auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::file_clock::to_sys(written).time_since_epoch());
  auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  double mtime = static_cast<double>(seconds.count()) +
                 static_cast<double>((since_epoch - seconds).count()) * 1e-9;
  return FileStamp{static_cast<int64_t>(size), mtime};
}

std::optional<ExposureValues> find_header_row(SQLite::Database& db, const std::string& key,
                                              const FileStamp& stamp) {
  SQLite::Statement select(db, std::string(kSelectHeaderRow));
  select.bind(1, key);
  select.bind(2, static_cast<int64_t>(stamp.size));
  select.bind(3, stamp.mtime);
  if (!select.executeStep()) return std::nullopt;
  ExposureValues values;
  values.frame_type = select.getColumn(0).getText();
  values.exposure = select.getColumn(1).getText();
  values.filter = select.getColumn(2).getText();
  values.gain = select.getColumn(3).getText();
  values.offset = select.getColumn(4).getText();
  values.bin = select.getColumn(5).getText();
  values.width = select.getColumn(6).getText();
  values.height = select.getColumn(7).getText();
  return values;
}

void store_header_row(SQLite::Database& db, const std::string& key, const FileStamp& stamp,
                      const ExposureValues& values) {
  SQLite::Statement insert(db, std::string(kStoreHeaderRow));
  insert.bind(1, key);
  insert.bind(2, static_cast<int64_t>(stamp.size));
  insert.bind(3, stamp.mtime);
  insert.bind(4, values.frame_type);
  insert.bind(5, now_text());
  insert.bind(6, values.exposure);
  insert.bind(7, values.filter);
  insert.bind(8, values.gain);
  insert.bind(9, values.offset);
  insert.bind(10, values.bin);
  insert.bind(11, values.width);
  insert.bind(12, values.height);
  insert.exec();
}

// The exposure values copied into image rows, in column order; a row's
// completeness is the number of these that are not empty.
constexpr std::array<std::string ExposureRecord::*, 9> kImageValues = {
    &ExposureRecord::timestamp, &ExposureRecord::frame_type, &ExposureRecord::exposure,
    &ExposureRecord::filter_name, &ExposureRecord::gain,     &ExposureRecord::offset,
    &ExposureRecord::binning,   &ExposureRecord::width,      &ExposureRecord::height};

// How complete an exposure is: the number of its values that are not empty.
int score_of(const ExposureRecord& exposure) {
  int score = 0;
  for (auto value : kImageValues) {
    if (!(exposure.*value).empty()) ++score;
  }
  return score;
}

// Writes the row of one exposure. REQUIRES: `exposure.path` is not empty.
void write_image_row(SQLite::Statement& upsert, const ExposureRecord& exposure,
                     const std::string& log_path, const std::string& log_relpath,
                     const std::string& updated_at) {
  upsert.reset();
  upsert.bindNoCopy(1, exposure.path);
  for (size_t i = 0; i < kImageValues.size(); ++i) {
    upsert.bindNoCopy(static_cast<int>(i) + 2, exposure.*kImageValues[i]);
  }
  const std::string_view content = utf8_prefix(exposure.content, kContentLimit);
  if (content.size() == exposure.content.size()) {
    upsert.bindNoCopy(11, exposure.content);
  } else {
    upsert.bind(11, std::string(content));
  }
  upsert.bindNoCopy(12, log_path);
  upsert.bindNoCopy(13, log_relpath);
  if (exposure.line_number != 0) {
    upsert.bind(14, exposure.line_number);
  } else {
    upsert.bind(14);
  }
  upsert.bind(15, exposure.message_count == 0 ? 1 : exposure.message_count);
  if (exposure.metadata_source.empty()) {
    upsert.bind(16, "log");
  } else {
    upsert.bindNoCopy(16, exposure.metadata_source);
  }
  upsert.bindNoCopy(17, updated_at);
  upsert.exec();
}

// Calls `take` with each exposure of `logs` that has a path, with the log
// path and relative path of its log; the same order on every call.
void for_each_image(std::span<const LogImages> logs,
                    const std::function<void(const ExposureRecord&, const std::string& log_path,
                                             const std::string& log_relpath)>& take,
                    const std::function<void()>& log_done) {
  for (const LogImages& log : logs) {
    if (log.exposures) {
      for_each_exposure(*log.exposures, [&](ExposureRecord& exposure) {
        if (!exposure.path.empty()) take(exposure, log.log_path, log.log_relpath);
      });
    }
    if (log_done) log_done();
  }
}

}  // namespace

std::filesystem::path fits_cache_path() {
  std::optional<std::string> local = platform::environment("LOCALAPPDATA");
  std::filesystem::path base = local && !local->empty()
                                   ? platform::path_from_text(*local)
                                   : platform::home_folder() / "AppData" / "Local";
  std::filesystem::path folder = base / "Tovimar" / "Kessalo";
  std::filesystem::create_directories(folder);
  return folder / FITS_HEADER_CACHE_NAME;
}

void ensure_fits_header_cache() { open_prepared_database(); }

ExposureValues cached_fits_metadata(std::string_view image_path) {
  const HeaderReader* reader = header_reader_of(image_path);
  if (reader == nullptr) return {};
  std::filesystem::path path = platform::path_from_text(image_path);
  std::optional<FileStamp> stamp = stamp_of(path);
  if (!stamp) return {};
  SQLite::Database db = open_prepared_database();

  std::string key = normal_path_text(path);
  std::optional<ExposureValues> values;
  try {
    if (auto cached = find_header_row(db, key, *stamp)) return *cached;
    values = reader->read(path);
    // A file that cannot be read is stored with empty values too: it is not
    // tried again until its size or modification time changes.
    store_header_row(db, key, *stamp, *values);
  } catch (const SQLite::Exception&) {
    // The image still gets its values when the database is busy or broken.
    if (!values) values = reader->read(path);
  }
  return *values;
}

int64_t cache_image_metadata(std::span<const LogImages> logs,
                             const std::function<void()>& log_done) {
  const std::string updated_at = now_text();
  SQLite::Database db = open_prepared_database();
  db.exec(std::string(kRefreshCacheSize));
  db.exec(std::string(kRefreshTempCacheSize));
  try {
    SQLite::Transaction transaction(db);
    db.exec(std::string(kCreateWinnerTable));
    {
      SQLite::Statement keep(db, std::string(kKeepWinner));
      int64_t position = 0;
      for_each_image(logs, [&](const ExposureRecord& exposure, const std::string&,
                                  const std::string&) {
        keep.reset();
        keep.bindNoCopy(1, exposure.path);
        keep.bind(2, score_of(exposure));
        keep.bind(3, position++);
        keep.exec();
      }, log_done);
    }
    SQLite::Statement winners(db, std::string(kWinnerPositions));
    SQLite::Statement upsert(db, std::string(kUpsertImageRow));
    int64_t rows = 0;
    bool more = winners.executeStep();
    int64_t position = 0;
    for_each_image(logs, [&](const ExposureRecord& exposure, const std::string& log_path,
                                const std::string& log_relpath) {
      if (more && winners.getColumn(0).getInt64() == position) {
        write_image_row(upsert, exposure, log_path, log_relpath, updated_at);
        ++rows;
        more = winners.executeStep();
      }
      ++position;
    }, log_done);
    if (rows == 0) return 0;
    transaction.commit();
    return rows;
  } catch (const SQLite::Exception& error) {
    fail_naming_database("write image rows to", db.getFilename(), error);
  }
}

void update_preview_metadata(std::string_view image_path, std::string_view preview_path,
                             std::string_view status) {
  SQLite::Database db = open_prepared_database();
  try {
    SQLite::Statement upsert(db, std::string(kUpsertPreview));
    upsert.bind(1, std::string(image_path));
    upsert.bind(2, std::string(preview_path));
    upsert.bind(3, std::string(status));
    upsert.bind(4, now_text());
    upsert.exec();
  } catch (const SQLite::Exception&) {
    // The preview file stands whether or not its row could be written.
  }
}

std::string preview_cache_filename(std::string_view image_path) {
  return platform::digest_hex(platform::DigestKind::sha256, case_fold(image_path)) + ".jpg";
}

}  // namespace kessalo
