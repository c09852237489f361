/*
 * Checks the SQLite database that holds two tables: header values per image file, and one metadata
 * row per image found in the logs. The header tests write small FITS or XISF files, look them up
 * through cached_fits_metadata and change content, size or time to see whether the stored row or
 * the file answers. The bulk tests build exposures per log, pass them through refresh to
 * cache_image_metadata and read back which one won. The fixture redirects LOCALAPPDATA to a
 * temporary folder, so the code under test and the direct SQL checks open the same database file.
 */
#include "analysis/fits_cache.h"

#include <array>
#include <initializer_list>
#include <ostream>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analysis/xisf_test_file.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::ScopedTempDir;
using testing::read_file;
using testing::ScopedEnv;
using testing::write_file;

// Makes each text exactly one 80-character card and fills up one 2880-byte block. END is not
// added, so callers list it themselves. More than 36 cards would be cut off by the last resize. An
// empty list gives a block of blanks.
std::string fits_bytes(const std::vector<std::string>& cards) {
  std::string bytes;
  // Takes a copy of each card, because the text is resized in place and the caller's list is
  // const.
  for (std::string text : cards) {
    text.resize(80, ' ');
    bytes += text;
  }
  bytes.resize(2880, ' ');
  return bytes;
}

// Puts the eight values in one fixed order so that a single comparison covers them all. fields({})
// gives eight empty strings, the form in which a lookup without a result is expected.
std::array<std::string, 8> fields(const ExposureValues& v) {
  return {v.frame_type, v.exposure, v.filter, v.gain, v.offset, v.bin, v.width, v.height};
}

std::vector<std::string> column_names(SQLite::Database& db, const std::string& table) {
  std::vector<std::string> names;
  SQLite::Statement query(db, "PRAGMA table_info(" + table + ")");
  while (query.executeStep()) names.push_back(query.getColumn("name").getString());
  return names;
}

// Every test gets its own per-user folder, so databases never leak between
// tests.
class FitsCacheTest : public ::testing::Test {
 protected:
  // Spells the path out by hand, so the test of fits_cache_path compares against an independent
  // value and notices a changed folder or file name.
  std::filesystem::path db_path() const {
    return dir_ / "Local" / "Tovimar" / "Kessalo" / "nina_fits_header_cache.sqlite";
  }
  // Creates a missing database file but not a missing folder. A test that opens the database
  // before the code under test has run must create the parent folder first.
  SQLite::Database open() const {
    return SQLite::Database(db_path().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  }
  // Needs the table to exist; on a database that has not been prepared the query throws.
  int64_t header_rows() const {
    SQLite::Database db = open();
    return db.execAndGet("SELECT count(*) FROM fits_header_cache").getInt64();
  }
  std::filesystem::path write_fits(std::string_view name, const std::vector<std::string>& cards) {
    auto path = dir_ / "images" / name;
    write_file(path, fits_bytes(cards));
    return path;
  }

  // Must be declared before local_, whose initialiser uses it. Destruction runs the other way
  // round, so the variable is restored before the folder it points to disappears.
  ScopedTempDir dir_;
  ScopedEnv local_{"LOCALAPPDATA", (dir_ / "Local").string()};
};

TEST_F(FitsCacheTest, DatabaseLiesBelowLocalAppDataOrTheHomeFolder) {
  EXPECT_EQ(fits_cache_path(), db_path());
  // Nothing has opened the database yet, so the folder can only come from the call to
  // fits_cache_path: asking for the path also creates its directory.
  EXPECT_TRUE(std::filesystem::is_directory(db_path().parent_path()));

  ScopedEnv home(testing::home_variable(), (dir_ / "home").string());
  const std::filesystem::path below_home =
      dir_ / "home" / "AppData" / "Local" / "Tovimar" / "Kessalo" / FITS_HEADER_CACHE_NAME;
  // An empty LOCALAPPDATA must be treated like an unset one; taken literally it would give a
  // relative path. The disengaged optional stands for removing the variable.
  for (const std::optional<std::string>& local : {std::optional<std::string>(""),
                                                  std::optional<std::string>()}) {
    ScopedEnv unset("LOCALAPPDATA", local);
    EXPECT_EQ(fits_cache_path(), below_home) << (local ? "empty" : "unset");
    EXPECT_TRUE(std::filesystem::is_directory(below_home.parent_path()));
  }
}

TEST_F(FitsCacheTest, PreparingCreatesTablesColumnsAndIndexes) {
  ensure_fits_header_cache();
  SQLite::Database db = open();
  // The order of columns is part of the check, since the list is compared as a whole.
  EXPECT_EQ(column_names(db, "fits_header_cache"),
            (std::vector<std::string>{"path", "size", "mtime", "frame_type", "checked_at",
                                      "exposure", "filter", "gain", "offset", "bin", "width",
                                      "height"}));
  EXPECT_EQ(column_names(db, "image_metadata_cache"),
            (std::vector<std::string>{
                "path", "timestamp", "frame_type", "exposure", "filter", "gain", "offset", "bin",
                "width", "height", "content", "log_path", "log_relpath", "line_number",
                "message_count", "metadata_source", "preview_path", "preview_status",
                "preview_updated_at", "updated_at"}));
  std::vector<std::string> indexes;
  // The name filter leaves out the indexes SQLite makes itself for text primary keys, whose names
  // start with sqlite_autoindex. Sorting makes the result independent of the order of creation.
  SQLite::Statement query(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND "
                              "name LIKE 'idx_%' ORDER BY name");
  while (query.executeStep()) indexes.push_back(query.getColumn(0).getString());
  EXPECT_EQ(indexes,
            (std::vector<std::string>{"idx_image_metadata_frame_type",
                                      "idx_image_metadata_log_relpath",
                                      "idx_image_metadata_timestamp"}));
}

TEST_F(FitsCacheTest, OldHeaderTableGainsTheMissingColumnsAndKeepsItsRows) {
  std::filesystem::create_directories(db_path().parent_path());
  {
    SQLite::Database db = open();
    // Imitates an older table that already has filter but lacks seven of the newer columns, so the
    // upgrade has to decide column by column what to add.
    db.exec("CREATE TABLE fits_header_cache (path TEXT PRIMARY KEY, size INTEGER NOT NULL, "
            "mtime REAL NOT NULL, frame_type TEXT NOT NULL, checked_at TEXT NOT NULL, "
            "filter TEXT NOT NULL DEFAULT '')");
    db.exec("INSERT INTO fits_header_cache VALUES ('a.fits', 1, 2.5, 'DARK', 'then', 'L')");
  }
  ensure_fits_header_cache();
  SQLite::Database db = open();
  // Added columns go to the end, which puts filter before exposure here, unlike in a newly created
  // table. Code that reads these rows must therefore go by column name, not by position.
  EXPECT_EQ(column_names(db, "fits_header_cache"),
            (std::vector<std::string>{"path", "size", "mtime", "frame_type", "checked_at",
                                      "filter", "exposure", "gain", "offset", "bin", "width",
                                      "height"}));
  SQLite::Statement row(db, "SELECT frame_type, filter, exposure, height FROM fits_header_cache");
  ASSERT_TRUE(row.executeStep());
  EXPECT_EQ(row.getColumn(0).getString(), "DARK");
  EXPECT_EQ(row.getColumn(1).getString(), "L");
  // Columns added to an existing row read back as empty text, the same as a value the header did
  // not give.
  EXPECT_EQ(row.getColumn(2).getString(), "");
  EXPECT_EQ(row.getColumn(3).getString(), "");
}

TEST_F(FitsCacheTest, AFileThatIsNotADatabaseFailsAndIsLeftAsItWas) {
  // The file must not be empty, because SQLite accepts an empty file as a new database. With 4096
  // wrong bytes it fails when the file header is first read.
  const std::string garbage(4096, '\x5a');
  write_file(db_path(), garbage);
  auto image = write_fits("light.fits", {"GAIN    = 100", "END"});

  // The unary plus turns both lambdas into plain function pointers. Without it they would have two
  // different types and could not share one initialiser list. The second operation passes no
  // images and must still report the error, as preparing comes first.
  for (auto operation : {+[] { ensure_fits_header_cache(); },
                         +[] { cache_image_metadata({}); }}) {
    try {
      operation();
      ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
      EXPECT_EQ(std::string(error.what()), "prepare the image metadata database " +
                                               db_path().string() + ": file is not a database");
    }
  }
  // The image itself is readable, yet the lookup throws. A database that cannot be prepared is an
  // error, unlike a locked one, where the lookup falls back to the header.
  EXPECT_THROW(cached_fits_metadata(image.string()), std::exception);
  EXPECT_EQ(read_file(db_path()), garbage);
}

TEST_F(FitsCacheTest, OnlyFitsAndXisfExtensionsAreLookedUp) {
  const std::vector<std::string> cards = {"GAIN    = 100", "END"};
  for (std::string_view name : {"a.tif", "a.fits.fz", "a.xisf.gz", "a.cr2", "a.NEF", "a.fts"}) {
    auto path = write_fits(name, cards);
    // The files hold a valid GAIN card, so an empty result shows that the extension was refused,
    // not that the content was unreadable. Even .fts is not accepted.
    EXPECT_EQ(fields(cached_fits_metadata(path.string())), fields({})) << name;
  }
  // The extension is checked before the database is touched, so refused names do not even create
  // the file.
  EXPECT_FALSE(std::filesystem::exists(db_path()));

  for (std::string_view name : {"b.FIT", "b.Fits", "b.fit"}) {
    auto path = write_fits(name, cards);
    EXPECT_EQ(cached_fits_metadata(path.string()).gain, "100") << name;
  }
  const std::string xisf = testing::xisf_bytes({.keywords = {{"GAIN", "100"}}});
  for (std::string_view name : {"c.xisf", "c.XISF"}) {
    auto path = dir_ / "images" / name;
    write_file(path, xisf);
    EXPECT_EQ(cached_fits_metadata(path.string()).gain, "100") << name;
  }
  // Each format is read by its own reader: FITS cards in an .xisf file
  // give nothing, and the empty row keeps the file from being read again.
  auto fits_named_xisf = write_fits("d.xisf", cards);
  EXPECT_EQ(fields(cached_fits_metadata(fits_named_xisf.string())), fields({}));
  // Three FITS names, two XISF names and the .xisf file with the wrong content make 6 rows; the
  // six refused names add none.
  EXPECT_EQ(header_rows(), 6);
}

TEST_F(FitsCacheTest, XisfRowsHoldTheEightValuesAndAreServedUntilTheFileChanges) {
  auto path = dir_ / "images" / "light.xisf";
  // Both gains used here have three digits, so the rewritten file keeps its size and only the
  // modification time can reveal the change.
  auto xisf = [](std::string_view gain) {
    return testing::xisf_bytes({.geometry = "6248:4176:1",
                                .keywords = {{"IMAGETYP", "'LIGHT'"},
                                             {"EXPTIME", "300."},
                                             {"FILTER", "'Ha'"},
                                             {"GAIN", std::string(gain)},
                                             {"OFFSET", "30"},
                                             {"XBINNING", "1"}}});
  };
  write_file(path, xisf("100"));
  const auto written = std::filesystem::last_write_time(path);
  // Shows the normalised values: "300." loses its dot, a lone XBINNING of 1 becomes "1x1", and
  // width and height come from the geometry attribute.
  const std::array<std::string, 8> expected = {"LIGHT", "300", "Ha", "100", "30", "1x1",
                                               "6248", "4176"};
  EXPECT_EQ(fields(cached_fits_metadata(path.string())), expected);

  write_file(path, xisf("200"));
  // Writing has just changed the modification time, so it is set back. With equal size and time
  // the row counts as current, and the old gain of 100 is expected although the file now says 200.
  std::filesystem::last_write_time(path, written);
  EXPECT_EQ(fields(cached_fits_metadata(path.string())), expected) << "served from the row";
  std::filesystem::last_write_time(path, written + std::chrono::seconds(10));
  EXPECT_EQ(cached_fits_metadata(path.string()).gain, "200") << "read again";

  // The reread replaced the values in the existing row. The single joined text also shows that all
  // eight columns are filled, each with its own value.
  SQLite::Database db = open();
  EXPECT_EQ(db.execAndGet("SELECT frame_type || exposure || filter || gain || offset || bin || "
                          "width || height FROM fits_header_cache")
                .getString(),
            "LIGHT300Ha200301x162484176");
}

TEST_F(FitsCacheTest, FilesWithoutStatusGiveEmptyValuesAndNoRow) {
  // A directory with a .fits name does exist but is no regular file, so it must be treated like
  // the missing one.
  std::filesystem::create_directories(dir_ / "images" / "folder.fits");
  for (auto path : {dir_ / "images" / "missing.fits", dir_ / "images" / "folder.fits"}) {
    EXPECT_EQ(fields(cached_fits_metadata(path.string())), fields({})) << path;
  }
  // Makes sure the table exists before counting, whether or not the lookups above have created it.
  ensure_fits_header_cache();
  EXPECT_EQ(header_rows(), 0);
}

TEST_F(FitsCacheTest, UnchangedFilesAreServedFromTheDatabaseAndChangedOnesReread) {
  // The two headers written under this name differ only in the digits of the gain, so their size
  // stays at 2880 bytes and a wrongly served or reread value shows at once.
  auto path = write_fits("light.fits", {"IMAGETYP= 'LIGHT'", "GAIN    = 100", "END"});
  const auto written = std::filesystem::last_write_time(path);
  EXPECT_EQ(cached_fits_metadata(path.string()).gain, "100");

  // Same size and modification time: the file is not read again.
  write_file(path, fits_bytes({"IMAGETYP= 'LIGHT'", "GAIN    = 200", "END"}));
  std::filesystem::last_write_time(path, written);
  EXPECT_EQ(cached_fits_metadata(path.string()).gain, "100");

  // Another modification time alone makes it read again.
  std::filesystem::last_write_time(path, written + std::chrono::seconds(10));
  EXPECT_EQ(cached_fits_metadata(path.string()).gain, "200");

  // Another size alone too.
  write_file(path, fits_bytes({"GAIN    = 300", "END"}) + fits_bytes({}));
  // Sets the same time as before the rewrite, so only the size differs: the extra blank block
  // makes it 5760 instead of 2880 bytes.
  std::filesystem::last_write_time(path, written + std::chrono::seconds(10));
  ExposureValues values = cached_fits_metadata(path.string());
  EXPECT_EQ(values.gain, "300");
  // The new header has no IMAGETYP card. The old LIGHT must vanish with it, because a reread
  // replaces the whole row and does not fill gaps from the earlier one.
  EXPECT_EQ(values.frame_type, "");

  EXPECT_EQ(header_rows(), 1);
  SQLite::Database db = open();
  EXPECT_EQ(db.execAndGet("SELECT gain || '|' || size FROM fits_header_cache").getString(),
            "300|5760");
}

TEST_F(FitsCacheTest, RowsAreKeyedByTheNormalFormOfThePath) {
  auto path = write_fits("light.fits", {"GAIN    = 100", "END"});
  // The doubled slash and the "." step name the same file. Without normalising, the second lookup
  // would add another row for it.
  const std::string spelt_oddly =
      (dir_ / "images").string() + "//./light.fits";
  EXPECT_EQ(cached_fits_metadata(spelt_oddly).gain, "100");
  EXPECT_EQ(cached_fits_metadata(path.string()).gain, "100");
  SQLite::Database db = open();
  EXPECT_EQ(db.execAndGet("SELECT path FROM fits_header_cache").getString(), path.string());
  EXPECT_EQ(header_rows(), 1);
}

TEST_F(FitsCacheTest, ALockedDatabaseFallsBackToReadingTheHeader) {
  auto known = write_fits("known.fits", {"GAIN    = 100", "END"});
  auto fresh = write_fits("fresh.fits", {"GAIN    = 200", "END"});
  // Stores the row for known.fits and creates both tables before the lock is taken.
  EXPECT_EQ(cached_fits_metadata(known.string()).gain, "100");
  {
    SQLite::Database other = open();
    // An IMMEDIATE transaction takes the write lock at once, while other connections can still
    // read. The known image is therefore served from its row, and only storing a new row is
    // blocked.
    SQLite::Transaction hold(other, SQLite::TransactionBehavior::IMMEDIATE);
    other.exec("INSERT INTO image_metadata_cache (path, updated_at) VALUES ('x', 'now')");
    EXPECT_EQ(cached_fits_metadata(known.string()).gain, "100");
    // Storing the new row waits five seconds for the lock, then gives up.
    EXPECT_EQ(cached_fits_metadata(fresh.string()).gain, "200");
  }
  // Leaving the block rolls the held transaction back, as it was not committed. The one row
  // belongs to known.fits; the values of fresh.fits were returned but not stored.
  EXPECT_EQ(header_rows(), 1);
}

// Fills the timestamp, the exposure time and the line number 7 for each record. Two records made
// here can therefore differ in completeness only through gain and filter.
ExposureRecord exposure(std::string_view path, std::string_view gain,
                        std::string_view filter = "") {
  return ExposureRecord{.line_number = 7,
                        .timestamp = "2024-01-02T03:04:05.123",
                        .path = std::string(path),
                        .content = "saved",
                        .exposure = "300",
                        .filter_name = std::string(filter),
                        .gain = std::string(gain),
                        .message_count = 1,
                        .metadata_source = "log"};
}

// The exposures of one log, as the refresh receives them.
struct TestLog {
  std::string relpath;
  ExposureList exposures;
};

// Keeps the exposures in memory through held and leaves the file part of the list empty.
TestLog report(std::string_view log, std::vector<ExposureRecord> exposures) {
  return {std::string(log), ExposureList{.held = std::move(exposures), .file = {}}};
}

int64_t refresh(const std::vector<TestLog>& logs) {
  std::vector<LogImages> images;
  // Has to loop by reference: each LogImages entry stores a pointer to log.exposures, which would
  // dangle if log were a copy made for one pass. The order of the logs is kept, since it decides
  // ties.
  for (const TestLog& log : logs) {
    images.push_back({"C:\\logs\\" + log.relpath, log.relpath, &log.exposures});
  }
  return cache_image_metadata(images);
}

struct ImageRow {
  std::string gain;
  std::string filter;
  std::string log_relpath;
  int64_t line_number;
};

// Compares the path exactly, letter case included, and returns nothing if there is no such row, so
// a missing row is not confused with one holding empty values.
std::optional<ImageRow> image_row(SQLite::Database& db, std::string_view path) {
  SQLite::Statement query(db, "SELECT gain, filter, log_relpath, line_number "
                              "FROM image_metadata_cache WHERE path = ?");
  query.bind(1, std::string(path));
  if (!query.executeStep()) return std::nullopt;
  return ImageRow{query.getColumn(0).getString(), query.getColumn(1).getString(),
                  query.getColumn(2).getString(), query.getColumn(3).getInt64()};
}

// Every column of image_metadata_cache is not null, its key too; a table
// made before the key was declared so keeps working.
TEST_F(FitsCacheTest, ImagePathIsNotNullInNewDatabasesAndOldOnesKeepWorking) {
  ensure_fits_header_cache();
  {
    SQLite::Database db = open();
    {
      // The column name is quoted because NOTNULL is also an operator in SQLite.
      SQLite::Statement column(db, "SELECT \"notnull\" FROM pragma_table_info("
                                   "'image_metadata_cache') WHERE name = 'path'");
      ASSERT_TRUE(column.executeStep());
      EXPECT_EQ(column.getColumn(0).getInt(), 1);
    }
    // SQLite allows NULL in a text primary key unless NOT NULL is declared as well, so the key
    // alone would not make this insert fail.
    EXPECT_THROW(db.exec("INSERT INTO image_metadata_cache (path, updated_at) VALUES "
                         "(NULL, 'now')"),
                 SQLite::Exception);
    // Swaps in a table that differs in its key, which is declared without NOT NULL. The enclosing
    // block closes this connection before the refresh opens its own.
    db.exec("DROP TABLE image_metadata_cache");
    db.exec("CREATE TABLE image_metadata_cache (path TEXT PRIMARY KEY, "
            "timestamp TEXT NOT NULL DEFAULT '', frame_type TEXT NOT NULL DEFAULT '', "
            "exposure TEXT NOT NULL DEFAULT '', filter TEXT NOT NULL DEFAULT '', "
            "gain TEXT NOT NULL DEFAULT '', offset TEXT NOT NULL DEFAULT '', "
            "bin TEXT NOT NULL DEFAULT '', width TEXT NOT NULL DEFAULT '', "
            "height TEXT NOT NULL DEFAULT '', content TEXT NOT NULL DEFAULT '', "
            "log_path TEXT NOT NULL DEFAULT '', log_relpath TEXT NOT NULL DEFAULT '', "
            "line_number INTEGER NOT NULL DEFAULT 0, message_count INTEGER NOT NULL DEFAULT 1, "
            "metadata_source TEXT NOT NULL DEFAULT 'log', preview_path TEXT NOT NULL DEFAULT '', "
            "preview_status TEXT NOT NULL DEFAULT '', preview_updated_at TEXT NOT NULL "
            "DEFAULT '', updated_at TEXT NOT NULL)");
  }
  EXPECT_EQ(refresh({report("a.log", {exposure("C:\\a.fits", "100")})}),
            1);
}

// The database's own messages name no file; ours add the step and the file.
TEST_F(FitsCacheTest, FailuresNameTheStepAndTheDatabaseFile) {
  struct Case {
    std::string_view label;
    std::string_view table;  // an image table of another program or version
    std::string prefix;
    std::string_view reason;
  };
  // The first table lacks the timestamp column that an index needs, so preparing already fails.
  // The second has the three indexed columns and passes that step, then fails on the first column
  // the write needs but does not find. Together they show that the message names the step that
  // broke.
  const Case cases[] = {
      {"an index column is missing", "path TEXT PRIMARY KEY, updated_at TEXT",
       "prepare the image metadata database ", "no such column: timestamp"},
      {"a written column is missing",
       "path TEXT PRIMARY KEY, timestamp TEXT, frame_type TEXT, log_relpath TEXT",
       "write image rows to ", "has no column named"},
  };
  for (const Case& c : cases) {
    // Removes the whole folder, so that no table from the case before is left. It has to be
    // created again, because open makes only the file.
    std::filesystem::remove_all(db_path().parent_path());
    std::filesystem::create_directories(db_path().parent_path());
    {
      SQLite::Database db = open();
      db.exec(fmt::format("CREATE TABLE image_metadata_cache ({})", c.table));
    }
    try {
      refresh({report("a.log", {exposure("C:\\a.fits", "100")})});
      ADD_FAILURE() << c.label << ": no error";
    } catch (const SQLite::Exception& error) {
      // Only SQLite::Exception is caught, so the added text must not change the type of the error;
      // another type would fail the test.
      const std::string message = error.what();
      EXPECT_TRUE(message.starts_with(c.prefix + db_path().string() + ": ")) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
}

TEST_F(FitsCacheTest, BulkRefreshKeepsTheMostCompleteRowPerPath) {
  // Both records for 1.fits have timestamp, exposure and gain, but the one in a.log also has the
  // filter Ha and wins with 4 values to 3. For 2.fits it is 3 to 3, so the later b.log wins. The
  // record without a path is dropped, although it has a filter.
  const std::vector<TestLog> reports = {
      report("a.log", {exposure("C:\\img\\1.fits", "100", "Ha"),
                       exposure("C:\\img\\2.fits", "100"), exposure("", "100", "L")}),
      report("b.log", {exposure("C:\\img\\1.fits", "120"),  // less complete: loses
                       exposure("C:\\img\\2.fits", "120"),  // as complete: later wins
                       exposure("C:\\IMG\\1.fits", "130")}),
      report("c.log", {}),
  };
  // The result counts the rows written, not the exposures passed in: six exposures leave three
  // distinct paths.
  EXPECT_EQ(refresh(reports), 3);

  SQLite::Database db = open();
  struct Expect {
    std::string_view path;
    std::string_view gain;
    std::string_view log_relpath;
  };
  for (const Expect& e : {Expect{"C:\\img\\1.fits", "100", "a.log"},
                          Expect{"C:\\img\\2.fits", "120", "b.log"},
                          Expect{"C:\\IMG\\1.fits", "130", "b.log"}}) {
    auto row = image_row(db, e.path);
    ASSERT_TRUE(row) << e.path;
    EXPECT_EQ(row->gain, e.gain) << e.path;
    EXPECT_EQ(row->log_relpath, e.log_relpath) << e.path;
  }
  EXPECT_EQ(db.execAndGet("SELECT count(*) FROM image_metadata_cache").getInt64(), 3);
}

// What one bulk refresh leaves in the table for a path: the values that
// tell the competing exposures apart and where the winner came from.
struct StoredImage {
  std::string path;
  std::string values;  // timestamp|frame_type|gain|filter
  std::string log_relpath;
  int64_t line_number = 0;
  // Lets whole vectors of rows be compared with ==; all four members take part.
  bool operator==(const StoredImage&) const = default;
};

// GoogleTest picks this operator up to print the rows when a comparison fails; without it the
// message would show raw bytes.
std::ostream& operator<<(std::ostream& out, const StoredImage& row) {
  return out << row.path << " [" << row.values << "] from " << row.log_relpath << ":"
             << row.line_number;
}

// Orders by path in byte order, where upper case comes before lower case: "C:\x.fits" precedes
// "c:\X.FITS". The expected rows must be listed in that order.
std::vector<StoredImage> stored_images(SQLite::Database& db) {
  std::vector<StoredImage> rows;
  SQLite::Statement query(db, "SELECT path, timestamp || '|' || frame_type || '|' || gain || "
                              "'|' || filter, log_relpath, line_number "
                              "FROM image_metadata_cache ORDER BY path");
  while (query.executeStep()) {
    rows.push_back({query.getColumn(0).getString(), query.getColumn(1).getString(),
                    query.getColumn(2).getString(), query.getColumn(3).getInt64()});
  }
  return rows;
}

// An exposure with exactly the given values (the rest empty); `line` 0
// means no line number, as in an exposure taken over from the analysis file.
ExposureRecord image(std::string_view path,
                     std::initializer_list<std::pair<std::string_view, std::string_view>> values,
                     int64_t line) {
  ExposureRecord item{.line_number = line, .path = std::string(path)};
  for (const auto& [key, value] : values) {
    // The count is the only numeric value, so it cannot go through the pointer to a string member
    // used for the others.
    if (key == "message_count") {
      item.message_count = std::stoll(std::string(value));
      continue;
    }
    // Picks the member to set from its key. Any key not named here ends up in metadata_source, so
    // a further field needs its own branch before a test can use it.
    std::string ExposureRecord::*field = key == "timestamp"    ? &ExposureRecord::timestamp
                                         : key == "content"    ? &ExposureRecord::content
                                         : key == "frame_type" ? &ExposureRecord::frame_type
                                         : key == "gain"       ? &ExposureRecord::gain
                                         : key == "filter"     ? &ExposureRecord::filter_name
                                         : key == "bin"        ? &ExposureRecord::binning
                                                               : &ExposureRecord::metadata_source;
    item.*field = std::string(value);
  }
  return item;
}

TEST_F(FitsCacheTest, BulkRefreshScoringRules) {
  const std::string_view ts = "2024-01-02T03:04:05.123";
  struct Case {
    std::string_view label;
    std::vector<TestLog> reports;
    std::vector<StoredImage> expected;  // ordered by path
  };
  // The score is the number of filled values, and a candidate replaces the best one so far when it
  // has at least as many. In the first case of three reports the scores are 1, 3 and 2, so b.log
  // stays; in the next they are 2, 1 and 2, so c.log wins the tie.
  const std::vector<Case> cases = {
      {"a later, less complete report loses",
       {report("a.log", {image("p", {{"gain", "1"}, {"filter", "L"}}, 3)}),
        report("b.log", {image("p", {{"gain", "2"}}, 4)})},
       {{"p", "||1|L", "a.log", 3}}},
      {"a later, more complete report wins",
       {report("a.log", {image("p", {{"gain", "1"}}, 3)}),
        report("b.log", {image("p", {{"gain", "2"}, {"frame_type", "LIGHT"}}, 4)})},
       {{"p", "|LIGHT|2|", "b.log", 4}}},
      {"equally complete: the later report wins",
       {report("a.log", {image("p", {{"gain", "1"}}, 3)}),
        report("b.log", {image("p", {{"filter", "R"}}, 4)})},
       {{"p", "|||R", "b.log", 4}}},
      {"equally complete in one report: the later item wins",
       {report("a.log", {image("p", {{"gain", "1"}}, 3), image("p", {{"gain", "2"}}, 9)})},
       {{"p", "||2|", "a.log", 9}}},
      {"the best of three stays against a worse third",
       {report("a.log", {image("p", {{"gain", "1"}}, 1)}),
        report("b.log", {image("p", {{"gain", "2"}, {"filter", "L"}, {"timestamp", ts}}, 2)}),
        report("c.log", {image("p", {{"gain", "3"}, {"filter", "R"}}, 3)})},
       {{"p", "2024-01-02T03:04:05.123||2|L", "b.log", 2}}},
      {"a third as complete as the best wins",
       {report("a.log", {image("p", {{"gain", "1"}, {"filter", "L"}}, 1)}),
        report("b.log", {image("p", {{"gain", "2"}}, 2)}),
        report("c.log", {image("p", {{"gain", "3"}, {"frame_type", "DARK"}}, 3)})},
       {{"p", "|DARK|3|", "c.log", 3}}},
      {"the timestamp counts; message text and counts do not",
       {report("a.log", {image("p", {{"timestamp", ts}}, 1)}),
        report("b.log", {image("p", {{"content", "saved"}, {"message_count", "4"},
                                     {"metadata_source", "log+fits"}}, 2)})},
       {{"p", "2024-01-02T03:04:05.123|||", "a.log", 1}}},
      {"empty texts do not count",
       {report("a.log", {image("p", {{"gain", "1"}}, 1)}),
        report("b.log", {image("p", {{"gain", ""}, {"filter", ""}, {"bin", ""}}, 2)})},
       {{"p", "||1|", "a.log", 1}}},
      {"paths differing in letter case are separate images",
       {report("a.log", {image("C:\\x.fits", {{"gain", "1"}}, 1)}),
        report("b.log", {image("c:\\X.FITS", {}, 2)})},
       {{"C:\\x.fits", "||1|", "a.log", 1}, {"c:\\X.FITS", "|||", "b.log", 2}}},
      {"items without a path are skipped",
       {report("a.log", {image("", {{"gain", "9"}, {"filter", "L"}}, 1), image("p", {}, 2)})},
       {{"p", "|||", "a.log", 2}}},
      {"an image without a line number is stored with 0",
       {report("a.log", {image("p", {{"gain", "1"}}, 0)})},
       {{"p", "||1|", "a.log", 0}}},
  };
  for (const Case& c : cases) {
    // Starts each case without a database. Rows of an earlier case would otherwise show up in the
    // comparison, and a stored line number could be kept for an image that has none.
    std::filesystem::remove(db_path());
    EXPECT_EQ(refresh(c.reports),
              static_cast<int64_t>(c.expected.size()))
        << c.label;
    SQLite::Database db = open();
    EXPECT_EQ(stored_images(db), c.expected) << c.label;
  }
}

TEST_F(FitsCacheTest, BulkRefreshOverwritesEarlierRunsWhateverTheirScore) {
  // Stores a row with three values, more than either candidate of the next run has, to show that
  // the score only decides within one run.
  refresh(
      {report("a.log", {image("p", {{"gain", "1"}, {"filter", "L"}, {"bin", "2x2"}}, 5)})});
  // A later run replaces the row even with fewer values; the winner of this
  // run has no line number and keeps the stored one, not that of the loser
  // of this run.
  refresh({report("b.log", {image("p", {{"gain", "2"}}, 8),
                                                      image("p", {{"gain", "3"}}, 0)})});
  SQLite::Database db = open();
  // Filter and bin of the first run are gone, so the row is replaced and not merged. The two
  // candidates tie with one value each and the later one wins. Its line number 0 leaves the stored
  // 5 in place, while the log name does change to b.log.
  EXPECT_EQ(stored_images(db), (std::vector<StoredImage>{{"p", "||3|", "b.log", 5}}));
}

TEST_F(FitsCacheTest, BulkRefreshFillsDefaultsAndCutsContent) {
  // Sets the count to 0 and the source to an empty text, overriding the defaults of the record, so
  // that the replacements of 1 and "log" must happen while the row is written.
  const ExposureRecord sparse{.path = "C:\\img\\s.fits",
                              .content = std::string(1500, 'c'),
                              .gain = "5",
                              .message_count = 0,
                              .metadata_source = ""};
  ASSERT_EQ(refresh({report("a.log", {sparse})}), 1);
  SQLite::Database db = open();
  SQLite::Statement row(db, "SELECT length(content), message_count, metadata_source, gain, "
                            "line_number, timestamp, updated_at FROM image_metadata_cache");
  ASSERT_TRUE(row.executeStep());
  EXPECT_EQ(row.getColumn(0).getInt(), 1200);
  EXPECT_EQ(row.getColumn(1).getInt(), 1);
  EXPECT_EQ(row.getColumn(2).getString(), "log");
  EXPECT_EQ(row.getColumn(3).getString(), "5");
  EXPECT_EQ(row.getColumn(4).getInt(), 0);
  EXPECT_EQ(row.getColumn(5).getString(), "");
  EXPECT_EQ(row.getColumn(6).getString().size(), 19u);  // YYYY-MM-DDTHH:MM:SS
}

TEST_F(FitsCacheTest, BulkRefreshWithoutImagesCreatesTheDatabase) {
  // The only exposure has no path, so nothing is written, yet the database is still prepared.
  EXPECT_EQ(refresh({report("a.log", {exposure("", "1")})}), 0);
  EXPECT_TRUE(std::filesystem::exists(db_path()));
}

TEST_F(FitsCacheTest, PreviewColumnsSurviveARefresh) {
  const std::string image = "C:\\img\\p.fits";
  // No row exists for the image yet, so the update has to create one. Source "log" and count 1 in
  // the check below are the defaults of such a row.
  update_preview_metadata(image, "previews/abc.jpg", "ok");
  // This connection stays open while the calls below write through their own. Each query here is
  // finished at the end of its statement, so it holds no read lock that would block them.
  SQLite::Database db = open();
  const std::string preview_query =
      "SELECT preview_path || '|' || preview_status || '|' || metadata_source || '|' || "
      "message_count FROM image_metadata_cache";
  EXPECT_EQ(db.execAndGet(preview_query).getString(), "previews/abc.jpg|ok|log|1");

  // The refresh writes log values into the row that the preview update created. It must leave the
  // preview columns alone, or the link to the preview image would be lost with each new scan.
  ASSERT_EQ(refresh({report("a.log", {exposure(image, "100", "Ha")})}),
            1);
  EXPECT_EQ(db.execAndGet(preview_query).getString(), "previews/abc.jpg|ok|log|1");
  EXPECT_EQ(image_row(db, image)->gain, "100");

  // A later run whose exposure carries no line number (taken over from the
  // analysis file) keeps the one the row holds.
  ExposureRecord compacted = exposure(image, "110", "Ha");
  compacted.line_number = 0;
  refresh({report("a.log", {compacted})});
  EXPECT_EQ(image_row(db, image)->line_number, 7);

  // A failed preview replaces both preview columns, and the empty path clears the old one. The
  // gain of 110 from the last refresh stays, so the two kinds of update do not disturb each other.
  update_preview_metadata(image, "", "error: decode");
  EXPECT_EQ(db.execAndGet(preview_query).getString(), "|error: decode|log|1");
  EXPECT_EQ(image_row(db, image)->gain, "110");
}

TEST(PreviewCacheFilename, IsTheDigestOfTheCaseFoldedPath) {
  // The expected name is a fixed text, because it must stay the same between program runs: a
  // change in folding or digest would give existing previews names that are no longer looked up.
  EXPECT_EQ(preview_cache_filename("C:\\Images\\LIGHT.fits"),
            "2df440db578ef69978a8688c465318c604b77db4dccc40e97ddb5a011311d969.jpg");
  EXPECT_EQ(preview_cache_filename("c:\\images\\light.fits"),
            preview_cache_filename("C:\\IMAGES\\LIGHT.FITS"));
  // Covers a letter outside ASCII, where the result depends on how the path is folded and encoded
  // before the digest is taken.
  EXPECT_EQ(preview_cache_filename("C:\\Bilder\\Straße.fits"),
            "eae9519ef50baef90c5fa1dfa6ed682bb2cd14afd46cef1e220989beb87df9eb.jpg");
}

}  // namespace
}  // namespace kessalo
