// Reading the previous analysis file back as a cache: what counts as a usable
// report, where its exposures wait, and when it still matches its log.
#include <algorithm>
#include <cstddef>
#include <ctime>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analysis/exposure_spill.h"
#include "base/paths.h"
#include "base/record_file.h"
#include "platform/platform.h"
#include "report/compacted_exposures.h"
#include "report/report_json.h"
#include "report/spill_folder.h"
#include "run/analysis_cache.h"
#include "run/data_files.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::read_file;
using testing::write_file;

// The files in the spill folder of `out`, without their list.
std::ptrdiff_t spill_files(const std::filesystem::path& out) {
  // The iterator throws when the folder does not exist, so a count of 0 also proves that the spill
  // folder is there. It does not descend into subfolders.
  return std::count_if(std::filesystem::directory_iterator(out / SPILL_FOLDER),
                       std::filesystem::directory_iterator(), [](const auto& entry) {
                         return entry.path().filename() != RECORD_FILE_LIST;
                       });
}

// The exposures of a stored report, read back from wherever they wait.
std::vector<ExposureRecord> stored_exposures(const Report& report) {
  std::vector<ExposureRecord> items;
  // Each record is copied out, because the visitor only gets a reference. The order of visiting is
  // kept, and the tests rely on it when they index the result.
  for_each_exposure(report.exposures, [&items](const ExposureRecord& item) { items.push_back(item); });
  return items;
}

// Stored reports as a run leaves them for the writers: exposures compacted
// into the spill folder of `out` and summed.
std::vector<Report> run_reports(const std::vector<Json>& stored, const std::filesystem::path& out) {
  std::vector<Report> reports;
  // The order matters: the reports must be parsed before there are exposures to compact, and the
  // spill folder is prepared before anything is written into it. Compaction changes the reports in
  // place, and they may then refer to files under `out`, so the caller's temporary folder has to
  // outlive them.
  for (const Json& report : stored) reports.push_back(report_from_json(report));
  prepare_spill_folder(out);
  compact_run_exposures(reports, out);
  return reports;
}

// The cache key of a path as written in these tests ("/data/..."), as
// this system resolves it (a drive is put before it on Windows).
std::string key(std::string_view path) {
  // Lookups use `at`, which throws on an unknown key, so a report filed under an unexpected key
  // ends the test instead of comparing an empty report.
  return path_lookup_key(resolved_path(platform::path_from_text(path)));
}

// Stored modification times are local time without a zone, to the second. For 1700000000 this
// gives "2023-11-14T22:13:20" on a machine set to UTC and another hour elsewhere, which is why the
// tests compute the text instead of spelling it out. The 19 characters and the terminator fit the
// buffer.
std::string local_text(std::time_t seconds) {
  const std::tm local = platform::local_time(seconds);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Four stored reports become three entries. The first two paths differ only in case and share a
// key, so size 2 replaces size 1. A report without a path, or with an empty one, is keyed by its
// relpath below the root passed in, with backslashes taken as separators: "Sub\B.log" becomes
// "/root/sub/b.log".
TEST(LoadReportCache, KeysAreLowerCasedPathsAndTheLaterReportWins) {
  testing::ScopedTempDir out;
  write_file(out / REPORT_CACHE, R"({
    "analysis_schema": "old-tag",
    "reports": [
      {"path": "/Data/NINA/A.log", "size": 1},
      {"path": "/data/nina/a.LOG", "size": 2},
      {"relpath": "Sub\\B.log", "size": 3},
      {"path": "", "relpath": "C.log", "size": 4}
    ]})");
  const ReportCache cache = load_report_cache(out.path(), "/root");
  ASSERT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.at(key("/data/nina/a.log")).size, 2);
  EXPECT_EQ(cache.at(key("/root/sub/b.log")).size, 3);
  EXPECT_EQ(cache.at(key("/root/c.log")).size, 4);
  // The tag stands once at the top of the file, and loading copies it into each report, where
  // `cache_matches` looks for it.
  EXPECT_EQ(cache.at(key("/root/c.log")).analysis_schema, "old-tag");
}

TEST(LoadReportCache, AMinimumSizeLeavesOutSmallerAndUnsizedReports) {
  testing::ScopedTempDir out;
  write_file(out / REPORT_CACHE, R"({
    "reports": [
      {"path": "/a.log", "size": 100},
      {"path": "/b.log", "size": 101},
      {"path": "/c.log", "size": "200"},
      {"path": "/d.log"}
    ],
    "analysis_schema": "tag after the list"})");
  // The limit is exclusive: with 100, a report of 100 bytes is left out and one of 101 stays. A
  // size written as text counts as no size, so "200" does not pass either.
  const ReportCache cache = load_report_cache(out.path(), "/root", 100);
  ASSERT_EQ(cache.size(), 1u);
  // The tag follows the list in this file, so it can only be known once the reports have been
  // read, and must still reach them.
  EXPECT_EQ(cache.at(key("/b.log")).analysis_schema, "tag after the list");
  // Without a minimum nothing is filtered by size, not even the report whose size is text or the
  // one that has none.
  EXPECT_EQ(load_report_cache(out.path(), "/root").size(), 4u);
}

TEST(LoadReportCache, DamagedOrForeignFilesGiveAnEmptyCache) {
  testing::ScopedTempDir out;
  EXPECT_TRUE(load_report_cache(out.path(), "/root").empty()) << "no file";
  // The bad UTF-8 case is an ordinary string literal because a raw one would keep the escape as
  // letters. The hex escape ends at the dot, which is no hex digit, so exactly one byte 0xFF lands
  // in the path.
  const std::pair<std::string_view, std::string_view> damaged[] = {
      {"top-level list", R"([{"path": "/a.log"}])"},
      {"reports not a list", R"({"reports": {"path": "/a.log"}})"},
      {"not utf-8", "{\"reports\": [{\"path\": \"/\xff.log\"}]}"},
      {"not json", "reports: /a.log"},
  };
  for (const auto& [label, bytes] : damaged) {
    write_file(out / REPORT_CACHE, bytes);
    EXPECT_TRUE(load_report_cache(out.path(), "/root").empty()) << label;
  }
}

// Wrong kinds are handled at the smallest level possible. Items that are no mapping are dropped, a
// path that is a list counts as missing so that the relpath decides the key, and an exposure list
// that is text reads as empty. The two mappings survive, so one odd value does not cost the whole
// cache.
TEST(LoadReportCache, ItemsOfTheWrongKindAreSkippedOrTolerated) {
  testing::ScopedTempDir out;
  write_file(out / REPORT_CACHE, R"({"reports": [
      1, "text", null, [],
      {"path": "/a.log", "successful_exposures": "not a list", "size": "12", "mtime": 5},
      {"path": ["odd"], "relpath": "b.log", "successful_exposures": [3, {"path": null}]}
    ]})");
  const ReportCache cache = load_report_cache(out.path(), "/root");
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.at(key("/a.log")).analysis_schema, "");
  // The file compared with exists, so the answer comes from the stored values: the size is text,
  // the time is a number and the tag is empty.
  EXPECT_FALSE(cache_matches(cache.at(key("/a.log")), out / REPORT_CACHE));
  const std::vector<ExposureRecord> b_exposures = stored_exposures(cache.at(key("/root/b.log")));
  ASSERT_EQ(b_exposures.size(), 1u) << "the item that is no mapping is left out";
  EXPECT_EQ(b_exposures[0].path, "");
  // A null path reads as empty text, and a missing metadata source falls back to "log".
  EXPECT_EQ(b_exposures[0].metadata_source, "log");
  EXPECT_TRUE(stored_exposures(cache.at(key("/a.log"))).empty());
}

// Cuts at every byte also fall inside escapes and inside the two-byte letters of "Grüße". Since
// one byte less than the whole must already give an empty cache, the file has to end with its
// closing brace, without a line break after it.
TEST(LoadReportCache, EveryCutOffAnalysisFileLoadsAsValidOrEmpty) {
  testing::ScopedTempDir dir;
  const std::vector<Report> reports = run_reports(
      {Json::parse(R"({"path": "/data/Grüße/a.log", "size": 10, "successful_exposures": [
           {"timestamp": "t", "path": "C:\\x_LIGHT.fits", "content": "Saved \"x\""}]})"),
       Json::parse(R"({"path": "/data/b.log", "category_counts": {"Kat": 2}})")},
      dir.path());
  save_data(reports, {}, dir.path(), "/data", true, 0);
  const std::string whole = read_file(dir / REPORT_CACHE);
  // A folder of its own holds just the cut file. The index that `save_data` leaves in `dir` is not
  // beside it, so each load has to read the cut text itself.
  const auto cut = dir / "cut";
  // The bound is inclusive: the last round writes the complete file and is the one that expects
  // both reports. Each round reads its text from the start, so the total work grows with the
  // square of the file's length; the two reports are kept small for that.
  for (size_t length = 0; length <= whole.size(); ++length) {
    write_file(cut / REPORT_CACHE, whole.substr(0, length));
    const size_t loaded = load_report_cache(cut, "/data").size();
    EXPECT_EQ(loaded, length == whole.size() ? 2u : 0u) << length;
  }
}

// An edited analysis file whose report holds 200,000 category keys took
// minutes to read: every key was looked for among all earlier ones.
TEST(LoadReportCache, AReportWithManyKeysLoadsWhole) {
  testing::ScopedTempDir out;
  constexpr int kKeys = 200000;
  std::string counts;
  for (int i = 0; i < kKeys; ++i) counts += fmt::format("{}\"Kategorie {}\": {}", i ? ", " : "", i, i);
  // This is a format string, so doubled braces stand for single ones. The run of braces around the
  // placeholder yields "{", the counts, and "}".
  write_file(out / REPORT_CACHE, fmt::format(R"({{"reports": [{{"path": "/data/a.log",
    "size": 200, "category_counts": {{{}}}}}]}})",
                                             counts));
  const ReportCache cache = load_report_cache(out.path(), "/root");
  ASSERT_EQ(cache.size(), 1u);
  const Counter& categories = cache.at(key("/data/a.log")).category_counts;
  // No time limit is checked, so a slow key lookup shows only as a long test run. The count and
  // the two ends check that no key is lost and that the order of the file is kept.
  ASSERT_EQ(categories.items.size(), size_t{kKeys});
  EXPECT_EQ(categories.items.front().first, "Kategorie 0");
  EXPECT_EQ(categories.items.back(), (std::pair<std::string, int64_t>{"Kategorie 199999", 199999}));
}

// A missing frame type is derived from the other texts: the folder "Flat" in the path gives FLAT
// for the first item, and the content gives DARK for the second, whose path says nothing. A stored
// type such as BIAS is taken as it stands, and a stored metadata source is not overwritten by the
// default.
TEST(StoredExposure, FillsTheFrameTypeAndTheMetadataSource) {
  const Json exposures = Json::parse(R"([
      {"path": "D:\\Flat\\img_0001.fits", "content": "saved"},
      {"path": "x.fits", "content": "Saved DARK frame", "filter": "L", "metadata_source": "log+fits"},
      {"path": "y.fits", "frame_type": "BIAS"}])");
  const ExposureRecord flat = stored_exposure(exposures[0]);
  EXPECT_EQ(flat.frame_type, "FLAT");
  EXPECT_EQ(flat.metadata_source, "log");
  EXPECT_EQ(flat.exposure, "");
  const ExposureRecord dark = stored_exposure(exposures[1]);
  EXPECT_EQ(dark.frame_type, "DARK");
  EXPECT_EQ(dark.filter_name, "L");
  EXPECT_EQ(dark.metadata_source, "log+fits");
  EXPECT_EQ(stored_exposure(exposures[2]).frame_type, "BIAS");
}

// With a limit of 100, the place of "size" matters. It precedes the exposures of the big and small
// logs, so the choice is known before their lists begin. For the late log it follows the list, so
// the list has been dealt with before the report is rejected.
TEST(LoadReportCache, KeptReportsExposuresWaitInTheSpillFolder) {
  testing::ScopedTempDir out;
  write_file(out / REPORT_CACHE, R"({"analysis_schema": {"nested": [1, {"x": [2]}]}, "reports": [
      {"path": "/big.log", "size": 500, "successful_exposures": [
          {"path": "C:\\a_LIGHT.fits", "content": "saved", "deep": {"list": [1, [2]]}},
          {"path": "C:\\b.fits", "frame_type": "DARK"}], "after": [{"k": "v"}]},
      {"path": "/small.log", "size": 5, "successful_exposures": [{"path": "C:\\c.fits"}]},
      {"path": "/late.log", "successful_exposures": [{"path": "C:\\d.fits"}], "size": 6},
      {"path": "/none.log", "size": 700, "successful_exposures": []}
    ]})");
  const ReportCache cache = load_report_cache(out.path(), "/root", 100);
  ASSERT_EQ(cache.size(), 2u);
  const Report& big = cache.at(key("/big.log"));
  // Nothing is held in memory; the records have to come from the spill file that
  // `stored_exposures` reads below.
  EXPECT_TRUE(big.exposures.held.empty());
  ASSERT_EQ(big.unknown_keys.size(), 1u);
  EXPECT_EQ(big.unknown_keys[0].key, "after") << "keys after the list are read";
  // An unknown value is kept as compact JSON text, so the space after the colon in the source is
  // gone.
  EXPECT_EQ(big.unknown_keys[0].json, R"([{"k":"v"}])");
  EXPECT_EQ(big.analysis_schema, "") << "a tag that is no text matches nothing";
  const std::vector<ExposureRecord> exposures = stored_exposures(big);
  ASSERT_EQ(exposures.size(), 2u);
  EXPECT_EQ(exposures[0].frame_type, "LIGHT") << "named by its path";
  EXPECT_EQ(exposures[1].frame_type, "DARK");
  EXPECT_EQ(cache.at(key("/none.log")).exposures.file, "") << "no file for no exposures";
  // Only the kept report's file is left: the small log's list was skipped,
  // the late one's removed once its size ruled it out.
  EXPECT_EQ(spill_files(out.path()), 1);

  testing::ScopedTempDir damaged;
  write_file(damaged / REPORT_CACHE, R"({"reports": [{"path": "/big.log", "size": 500,
      "successful_exposures": [{"path": "C:\\a.fits"}]}, {"path": "/cut.log")");
  // The first report is complete and large enough to be kept, and the text breaks off only inside
  // the second one. Exposures may therefore already have been spilled when the damage is noticed,
  // and both they and the finished report must go.
  EXPECT_TRUE(load_report_cache(damaged.path(), "/root", 100).empty());
  EXPECT_EQ(spill_files(damaged.path()), 0)
      << "a damaged file leaves no exposure file behind";
}

TEST(CacheMatches, SizeModificationTimeAndSchemaMustAgree) {
  testing::ScopedTempDir dir;
  const auto log = dir / "a.log";
  write_file(log, "12345");
  const std::time_t written = 1700000000;
  // The fraction of a second is cut off, never rounded up.
  std::filesystem::last_write_time(
      log, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(written)) +
               std::chrono::milliseconds(900));
  // The file's time lies 0.9 seconds after this one, so rounding to the nearest second would give
  // the next second and the "unchanged" case would fail.
  const std::string mtime = local_text(written);

  struct Case {
    std::string label;
    Json stored;
    std::string schema;
    bool matches;
  };
  const std::string schema(ANALYSIS_SCHEMA);
  // The log has five bytes, so the first case agrees in all three values. Each later case changes
  // or drops exactly one of them, which shows that each is enough to reject the report.
  const Case cases[] = {
      {"unchanged", {{"size", 5}, {"mtime", mtime}}, schema, true},
      {"other size", {{"size", 6}, {"mtime", mtime}}, schema, false},
      {"size as text", {{"size", "5"}, {"mtime", mtime}}, schema, false},
      {"no size", {{"mtime", mtime}}, schema, false},
      {"other time", {{"size", 5}, {"mtime", local_text(written + 1)}}, schema, false},
      {"other schema", {{"size", 5}, {"mtime", mtime}}, "old", false},
      {"no schema", {{"size", 5}, {"mtime", mtime}}, "", false},
  };
  for (const Case& c : cases) {
    Report report = report_from_json(c.stored);
    // The tag belongs to the analysis file and not to a single report, so parsing a report alone
    // does not supply it and it is set by hand.
    report.analysis_schema = c.schema;
    EXPECT_EQ(cache_matches(report, log), c.matches) << c.label;
  }
  Report unchanged = report_from_json(cases[0].stored);
  unchanged.analysis_schema = schema;
  // A log that is gone and a path that is a folder both give a mismatch instead of an exception.
  EXPECT_FALSE(cache_matches(unchanged, dir / "missing.log"));
  EXPECT_FALSE(cache_matches(unchanged, dir.path()));
}

TEST(CacheMatches, LogsAboveTheRescanLimitIgnoreTheSchema) {
  testing::ScopedTempDir dir;
  const auto log = dir / "huge.log";
  write_file(log, "");
  // The two sizes lie on either side of the limit: at exactly the limit an old tag still forces a
  // new analysis, one byte more and the report is taken over.
  for (const int64_t size : {SCHEMA_RESCAN_MAX_BYTES, SCHEMA_RESCAN_MAX_BYTES + 1}) {
    // Sparse: no disk space is used.
    std::filesystem::resize_file(log, static_cast<uintmax_t>(size));
    // The time is read after the resize, which changes it, and is cut down to whole seconds like
    // the stored form. Size and time then agree, so the tag alone decides the result.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(std::filesystem::last_write_time(log)));
    Report report;
    report.size = size;
    report.mtime = local_text(std::chrono::system_clock::to_time_t(seconds));
    report.analysis_schema = "old";
    EXPECT_EQ(cache_matches(report, log), size > SCHEMA_RESCAN_MAX_BYTES) << size;
  }
}

// The integration summary goes into the analysis file beside the
// exposures and comes back with its report on the next run.
TEST(SaveData, IntegrationSummariesRoundTripThroughTheAnalysisFile) {
  testing::ScopedTempDir dir;
  // The first two exposures name the same file apart from case and count as one image. With x2 the
  // LIGHT row holds 2 images and 300 + 0.1 = 300.1 seconds. The "?" of x3 cannot be read as a
  // time, so that image adds no seconds and is counted as untimed.
  const std::vector<Report> reports = run_reports(
      {Json::parse(R"({"path": "/data/a.log", "successful_exposures": [
           {"timestamp": "2024-01-15T22:00:00", "path": "C:\\x1.fits", "exposure": "300.00s",
            "filter": "Ha", "frame_type": "LIGHT"},
           {"timestamp": "2024-01-15T22:05:00", "path": "c:\\X1.FITS", "exposure": "300s",
            "filter": "Ha", "frame_type": "LIGHT"},
           {"timestamp": "2024-01-16T01:00:00", "path": "C:\\x2.fits", "exposure": "0.1",
            "filter": "Ha", "frame_type": "LIGHT"},
           {"timestamp": "2024-01-16T01:00:10", "path": "C:\\x3.fits", "exposure": "?",
            "filter": "", "frame_type": "DARK"}]})"),
       Json::parse(R"({"path": "/data/b.log"})")},
      dir.path());
  save_data(reports, {}, dir.path(), "/data", true, 0);
  // The images after midnight belong to the night before.
  const Json expected = Json::parse(R"([
      {"night": "2024-01-15", "target": "", "frame_type": "LIGHT", "filter": "Ha", "images": 2,
       "seconds": 300.1, "untimed": 0},
      {"night": "2024-01-15", "target": "", "frame_type": "DARK", "filter": "", "images": 1,
       "seconds": 0.0, "untimed": 1}])");
  EXPECT_EQ(integration_json(reports[0].integration), expected);
  EXPECT_TRUE(reports[1].integration.empty());

  const ReportCache cache = load_report_cache(dir.path(), "/data");
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.at(key("/data/a.log")).integration, reports[0].integration);
  // Four exposures went in and three come back, because the repeated image was merged before the
  // file was written.
  EXPECT_EQ(stored_exposures(cache.at(key("/data/a.log"))).size(), 3u);
}

// The stored reports of `cache` as text, with their exposures, for
// comparing two reads of one file.
std::string cache_text(const ReportCache& cache) {
  std::vector<std::string> items;
  for (const auto& [log, report] : cache) {
    std::string text = log + " ";
    append_report_json(text, report, JsonStyle{}, 0, {});
    text += fmt::format(" {} exposures", stored_exposures(report).size());
    items.push_back(std::move(text));
  }
  // Sorting makes the text independent of the order in which the cache hands out its entries.
  std::sort(items.begin(), items.end());
  return fmt::format("{}", fmt::join(items, "\n"));
}

// The index written beside the analysis file lets the next run read only
// the reports it can take over, and gives exactly what reading the whole
// file gives. An index that no longer describes the file, or that is
// damaged, is passed over for the whole file.
TEST(LoadReportCache, TheIndexReadsWhatTheWholeFileWouldGive) {
  testing::ScopedTempDir dir;
  std::vector<Json> stored;
  // The sizes are 0, 100, 200, 300 and 400, so the limit of 150 used below keeps the last three
  // logs. Each report also carries an unknown key and one exposure, so the comparison covers more
  // than the plain fields.
  for (int i = 0; i < 5; ++i) {
    Json report = Json::parse(fmt::format(
        R"({{"path": "/data/{}.log", "size": {}, "unknown": {{"kept": [{}]}},
            "successful_exposures": [{{"path": "C:\\x{}.fits", "timestamp": "2024-01-15T22:00:0{}"}}]}})",
        i, i * 100, i, i, i));
    stored.push_back(std::move(report));
  }
  save_data(run_reports(stored, dir.path()), {}, dir.path(), "/data", true, 0);
  ASSERT_TRUE(std::filesystem::exists(dir / REPORT_INDEX));
  const std::string indexed = cache_text(load_report_cache(dir.path(), "/data", 150));
  const std::string indexed_all = cache_text(load_report_cache(dir.path(), "/data"));

  // The index bytes are saved before the file is removed, because the damaged and outdated cases
  // below are built from them. With the index gone, the next loads must read the whole analysis
  // file.
  const std::string index_bytes = read_file(dir / REPORT_INDEX);
  std::filesystem::remove(dir / REPORT_INDEX);
  const std::string whole = cache_text(load_report_cache(dir.path(), "/data", 150));
  EXPECT_EQ(indexed, whole);
  EXPECT_EQ(indexed_all, cache_text(load_report_cache(dir.path(), "/data")));
  // Two empty texts would be equal as well, so these checks pin down that the limit kept log 3 and
  // left out log 1.
  EXPECT_NE(whole.find("/3.log"), std::string::npos) << whole;
  EXPECT_EQ(whole.find("/1.log"), std::string::npos) << whole;

  // An index of no reports, current for the file, is believed: the file
  // itself is not read.
  write_analysis_index(dir.path(), {});
  EXPECT_TRUE(load_report_cache(dir.path(), "/data").empty());

  // The recorded size of 500 is above the limit of 150, so the entry is not passed over for its
  // size. Its 40 bytes start right after the opening brace, where no report begins.
  const StoredReportPlace wrong_place{.offset = 1, .length = 40, .size = 500};
  write_analysis_index(dir.path(), std::span(&wrong_place, 1));
  EXPECT_EQ(cache_text(load_report_cache(dir.path(), "/data", 150)), whole)
      << "a place that holds no report";

  // The cuts start with an empty index and stay below the full length, so the complete index is
  // never among them.
  for (size_t cut = 0; cut < index_bytes.size(); cut += 7) {
    write_file(dir / REPORT_INDEX, index_bytes.substr(0, cut));
    EXPECT_EQ(cache_text(load_report_cache(dir.path(), "/data", 150)), whole) << cut;
  }
  const auto written = std::filesystem::last_write_time(dir / REPORT_CACHE);
  // Only the time of the analysis file moves; its bytes stay the same. The index written back is
  // complete, so the time is what sets it apart from a current one.
  std::filesystem::last_write_time(dir / REPORT_CACHE, written + std::chrono::seconds(1));
  write_file(dir / REPORT_INDEX, index_bytes);
  EXPECT_EQ(cache_text(load_report_cache(dir.path(), "/data", 150)), whole)
      << "an index of the file as it was before";
}

}  // namespace
}  // namespace kessalo
