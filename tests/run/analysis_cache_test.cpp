// Reading the previous analysis file back as a cache: what counts as a usable
// report, how it is normalised, when it still matches its log, and how a
// report is compacted for storage.
#include <ctime>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analysis/exposure_compaction.h"
#include "analysis/exposure_spill.h"
#include "analysis/report_json.h"
#include "report/spill_folder.h"
#include "base/paths.h"
#include "platform/platform.h"
#include "run/analysis_cache.h"
#include "run/data_files.h"
#include "report/integration.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::read_file;
using testing::write_file;

// The exposures of a stored report, read back from wherever they wait, in
// the mapping form of a scan.
Json stored_exposures(const Json& report) {
  Json items = Json::array();
  for_each_report_exposure(report, [&items](const ExposureRecord& item) {
    items.push_back(exposure_to_json(item));
  });
  return items;
}

// The report as the analysis file stores it, read back.
Json compacted(const Json& report) {
  std::string text;
  append_compact_report(text, report, JsonStyle{}, 0);
  return Json::parse(text);
}

// The cache key of a path as written in these tests ("/data/..."), as
// this system resolves it (a drive is put before it on Windows).
std::string key(std::string_view path) {
  return path_lookup_key(resolved_path(platform::path_from_text(path)));
}

std::string local_text(std::time_t seconds) {
  const std::tm local = platform::local_time(seconds);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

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
  EXPECT_EQ(cache.at(key("/data/nina/a.log"))["size"], 2);
  EXPECT_EQ(cache.at(key("/root/sub/b.log"))["size"], 3);
  EXPECT_EQ(cache.at(key("/root/c.log"))["size"], 4);
  EXPECT_EQ(cache.at(key("/root/c.log"))["_analysis_schema"], "old-tag");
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
  const ReportCache cache = load_report_cache(out.path(), "/root", 100);
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.at(key("/b.log"))["_analysis_schema"], "tag after the list");
  EXPECT_EQ(load_report_cache(out.path(), "/root").size(), 4u);
}

TEST(LoadReportCache, DamagedOrForeignFilesGiveAnEmptyCache) {
  testing::ScopedTempDir out;
  EXPECT_TRUE(load_report_cache(out.path(), "/root").empty()) << "no file";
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

TEST(LoadReportCache, ItemsOfTheWrongKindAreSkippedOrTolerated) {
  testing::ScopedTempDir out;
  write_file(out / REPORT_CACHE, R"({"reports": [
      1, "text", null, [],
      {"path": "/a.log", "successful_exposures": "not a list", "size": "12", "mtime": 5},
      {"path": ["odd"], "relpath": "b.log", "successful_exposures": [3, {"path": null}]}
    ]})");
  const ReportCache cache = load_report_cache(out.path(), "/root");
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_TRUE(cache.at(key("/a.log"))["_analysis_schema"].is_null());
  EXPECT_FALSE(cache_matches(cache.at(key("/a.log")), out / REPORT_CACHE));
  const Json b_exposures = stored_exposures(cache.at(key("/root/b.log")));
  ASSERT_EQ(b_exposures.size(), 1u) << "the item that is no mapping is left out";
  EXPECT_EQ(b_exposures[0]["path"], "");
  EXPECT_EQ(b_exposures[0]["metadata_source"], "log");
  EXPECT_EQ(compacted(cache.at(key("/a.log")))["successful_exposures"], Json::array());
}

TEST(LoadReportCache, EveryCutOffAnalysisFileLoadsAsValidOrEmpty) {
  testing::ScopedTempDir dir;
  const std::vector<Json> reports = {
      Json::parse(R"({"path": "/data/Grüße/a.log", "size": 10, "successful_exposures": [
          {"timestamp": "t", "path": "C:\\x_LIGHT.fits", "content": "Saved \"x\""}]})"),
      Json::parse(R"({"path": "/data/b.log", "category_counts": {"Kat": 2}})"),
  };
  save_data(reports, dir.path(), "/data", true);
  const std::string whole = read_file(dir / REPORT_CACHE);
  const auto cut = dir / "cut";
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
  write_file(out / REPORT_CACHE, fmt::format(R"({{"reports": [{{"path": "/data/a.log",
    "size": 200, "category_counts": {{{}}}}}]}})",
                                             counts));
  const ReportCache cache = load_report_cache(out.path(), "/root");
  ASSERT_EQ(cache.size(), 1u);
  const Json& categories = cache.at(key("/data/a.log"))["category_counts"];
  ASSERT_EQ(categories.size(), size_t{kKeys});
  EXPECT_EQ(categories.begin().key(), "Kategorie 0");
  EXPECT_EQ(int_of(categories, "Kategorie 199999"), 199999);
}

TEST(NormalizeCachedExposure, FillsMissingExposureValues) {
  Json exposures = Json::parse(R"([
      {"path": "D:\\Flat\\img_0001.fits", "content": "saved"},
      {"path": "x.fits", "content": "Saved DARK frame", "filter": "L", "metadata_source": "log+fits"},
      {"path": "y.fits", "frame_type": "BIAS"},
      "not a mapping"])");
  for (Json& exposure : exposures) normalize_cached_exposure(exposure);
  EXPECT_EQ(exposures[0], Json::parse(R"({"path": "D:\\Flat\\img_0001.fits", "content": "saved",
      "exposure": "", "filter": "", "gain": "", "offset": "", "bin": "", "width": "",
      "height": "", "frame_type": "FLAT", "metadata_source": "log"})"));
  EXPECT_EQ(exposures[1]["frame_type"], "DARK");
  EXPECT_EQ(exposures[1]["filter"], "L");
  EXPECT_EQ(exposures[1]["metadata_source"], "log+fits");
  EXPECT_EQ(exposures[2]["frame_type"], "BIAS");
  EXPECT_EQ(exposures[3], "not a mapping");
}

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
  const Json& big = cache.at(key("/big.log"));
  EXPECT_EQ(big["successful_exposures"], Json::array());
  EXPECT_EQ(big["after"], Json::parse(R"([{"k": "v"}])")) << "keys after the list are read";
  EXPECT_EQ(big["_analysis_schema"], Json::parse(R"({"nested": [1, {"x": [2]}]})"));
  const Json exposures = stored_exposures(big);
  ASSERT_EQ(exposures.size(), 2u);
  EXPECT_EQ(exposures[0]["frame_type"], "LIGHT") << "normalised";
  EXPECT_EQ(exposures[1]["frame_type"], "DARK");
  EXPECT_FALSE(cache.at(key("/none.log")).contains("_exposure_file")) << "no file for no exposures";
  // Only the kept report's file is left: the small log's list was skipped,
  // the late one's removed once its size ruled it out.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out / SPILL_FOLDER),
                          std::filesystem::directory_iterator()),
            1);

  testing::ScopedTempDir damaged;
  write_file(damaged / REPORT_CACHE, R"({"reports": [{"path": "/big.log", "size": 500,
      "successful_exposures": [{"path": "C:\\a.fits"}]}, {"path": "/cut.log")");
  EXPECT_TRUE(load_report_cache(damaged.path(), "/root", 100).empty());
  EXPECT_TRUE(std::filesystem::is_empty(damaged / SPILL_FOLDER))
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
  const std::string mtime = local_text(written);

  struct Case {
    std::string label;
    Json report;
    bool matches;
  };
  const std::string schema(ANALYSIS_SCHEMA);
  const Case cases[] = {
      {"unchanged", {{"size", 5}, {"mtime", mtime}, {"_analysis_schema", schema}}, true},
      {"other size", {{"size", 6}, {"mtime", mtime}, {"_analysis_schema", schema}}, false},
      {"size as text", {{"size", "5"}, {"mtime", mtime}, {"_analysis_schema", schema}}, false},
      {"no size", {{"mtime", mtime}, {"_analysis_schema", schema}}, false},
      {"other time",
       {{"size", 5}, {"mtime", local_text(written + 1)}, {"_analysis_schema", schema}},
       false},
      {"other schema", {{"size", 5}, {"mtime", mtime}, {"_analysis_schema", "old"}}, false},
      {"no schema", {{"size", 5}, {"mtime", mtime}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cache_matches(c.report, log), c.matches) << c.label;
  }
  EXPECT_FALSE(cache_matches(cases[0].report, dir / "missing.log"));
  EXPECT_FALSE(cache_matches(cases[0].report, dir.path()));
}

TEST(CacheMatches, LogsAboveTheRescanLimitIgnoreTheSchema) {
  testing::ScopedTempDir dir;
  const auto log = dir / "huge.log";
  write_file(log, "");
  for (const int64_t size : {SCHEMA_RESCAN_MAX_BYTES, SCHEMA_RESCAN_MAX_BYTES + 1}) {
    // Sparse: no disk space is used.
    std::filesystem::resize_file(log, static_cast<uintmax_t>(size));
    const auto seconds = std::chrono::floor<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(std::filesystem::last_write_time(log)));
    const Json report = {{"size", size},
                         {"mtime", local_text(std::chrono::system_clock::to_time_t(seconds))},
                         {"_analysis_schema", "old"}};
    EXPECT_EQ(cache_matches(report, log), size > SCHEMA_RESCAN_MAX_BYTES) << size;
  }
}

TEST(AppendCompactReport, DropsRowsAndRunKeysAndCountsRows) {
  struct Case {
    std::string label;
    std::string report;
    std::string compact;
  };
  const Case cases[] = {
      {"spilled rows counted, entry_count added last",
       R"({"path": "p", "entries": [], "_row_count": 3, "_row_file": "f", "x": 1})",
       R"({"path": "p", "x": 1, "entry_count": 3, "successful_exposures": [], "integration": []})"},
      {"own rows counted, entry_count replaced in place",
       R"({"entry_count": 9, "entries": [{}, {}], "_row_count": 0, "successful_exposures": []})",
       R"({"entry_count": 2, "successful_exposures": [], "integration": []})"},
      {"no rows at all; a stored summary is made afresh after the exposures",
       R"({"integration": [{"day": "x"}], "successful_exposures": [], "entry_count": 5})",
       R"({"successful_exposures": [], "integration": [], "entry_count": 0})"},
  };
  for (const Case& c : cases) {
    const Json report = Json::parse(c.report);
    EXPECT_EQ(compacted(report).dump(), Json::parse(c.compact).dump()) << c.label;
    EXPECT_EQ(report, Json::parse(c.report)) << c.label << ": argument changed";
  }
}

TEST(AppendCompactReport, LaysOutTheTextAsTheWholeMappingWouldBe) {
  testing::ScopedTempDir dir;
  Json exposures = Json::array();
  for (int i = 0; i < 4000; ++i) {
    exposures.push_back(Json{{"timestamp", "2024-01-02T03:04:05"},
                             {"path", fmt::format("C:\\img\\{}.fits", i % 3000)},
                             {"content", std::string(400, 'c')},
                             {"line_number", i}});
  }
  std::vector<ExposureRecord> records;
  for (const Json& exposure : exposures) records.push_back(exposure_record_of(exposure));
  ASSERT_TRUE(spill_exposure_records(records, dir / "exposures-0.bin"));
  Json report = {{"path", "p"},
                 {"successful_exposures", Json::array()},
                 {"_x", 1},
                 {"size", 5},
                 {"_exposure_file", (dir / "exposures-0.bin").string()}};

  // The same report compacted as a whole: 3000 images, the first thousand
  // reported twice, content cut to the limit.
  // None of them has a readable exposure time.
  Json expected = {{"path", "p"},
                   {"successful_exposures", Json::array()},
                   {"integration", Json::array({Json{{"day", "2024-01-02"},
                                                     {"frame_type", ""},
                                                     {"filter", ""},
                                                     {"images", 3000},
                                                     {"seconds", 0.0},
                                                     {"untimed", 3000}}})},
                   {"size", 5},
                   {"entry_count", 0}};
  for (int i = 0; i < 3000; ++i) {
    const bool twice = i < 1000;
    expected["successful_exposures"].push_back(Json{
        {"timestamp", "2024-01-02T03:04:05"}, {"path", fmt::format("C:\\img\\{}.fits", i)},
        {"content", std::string(EXPOSURE_CONTENT_LIMIT, 'c')},
        {"exposure", ""}, {"filter", ""}, {"gain", ""}, {"offset", ""}, {"bin", ""},
        {"width", ""}, {"height", ""}, {"frame_type", ""}, {"message_count", twice ? 2 : 1},
        {"metadata_source", "log"}});
  }
  for (const JsonStyle style : {JsonStyle{}, JsonStyle{2, "\r\n"}}) {
    std::string whole;
    append_json(whole, expected, style, 2);
    std::string streamed;
    std::string pieces;
    append_compact_report(streamed, report, style, 2, [&pieces](std::string& text) {
      pieces += text;
      text.clear();
    });
    EXPECT_GT(pieces.size(), 0u) << "handed on in pieces";
    EXPECT_EQ(pieces + streamed, whole) << style.indent;
  }
}

// The integration summary goes into the analysis file beside the
// exposures and comes back with its report on the next run.
TEST(SaveData, IntegrationSummariesRoundTripThroughTheAnalysisFile) {
  testing::ScopedTempDir dir;
  const std::vector<Json> reports = {
      Json::parse(R"({"path": "/data/a.log", "successful_exposures": [
          {"timestamp": "2024-01-15T22:00:00", "path": "C:\\x1.fits", "exposure": "300.00s",
           "filter": "Ha", "frame_type": "LIGHT"},
          {"timestamp": "2024-01-15T22:05:00", "path": "c:\\X1.FITS", "exposure": "300s",
           "filter": "Ha", "frame_type": "LIGHT"},
          {"timestamp": "2024-01-16T01:00:00", "path": "C:\\x2.fits", "exposure": "0.1",
           "filter": "Ha", "frame_type": "LIGHT"},
          {"timestamp": "2024-01-16T01:00:10", "path": "C:\\x3.fits", "exposure": "?",
           "filter": "", "frame_type": "DARK"}]})"),
      Json::parse(R"({"path": "/data/b.log"})"),
  };
  const std::vector<Json> summaries = save_data(reports, dir.path(), "/data", true);
  const Json expected = Json::parse(R"([
      {"day": "2024-01-16", "frame_type": "LIGHT", "filter": "Ha", "images": 1, "seconds": 0.1,
       "untimed": 0},
      {"day": "2024-01-16", "frame_type": "DARK", "filter": "", "images": 1, "seconds": 0.0,
       "untimed": 1},
      {"day": "2024-01-15", "frame_type": "LIGHT", "filter": "Ha", "images": 1,
       "seconds": 300.0, "untimed": 0}])");
  EXPECT_EQ(summaries, (std::vector<Json>{expected, Json::array()}));

  const ReportCache cache = load_report_cache(dir.path(), "/data");
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.at(key("/data/a.log"))["integration"], expected);
  EXPECT_EQ(integration_of_report(cache.at(key("/data/a.log"))),
            integration_of_exposures(compact_report_exposures(reports[0])));
  testing::ScopedTempDir again;
  EXPECT_EQ(save_data({cache.at(key("/data/a.log")), cache.at(key("/data/b.log"))}, again.path(), "/data",
                      true),
            summaries)
      << "second run";
}

}  // namespace
}  // namespace kessalo
