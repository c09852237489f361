// The analysis file as the next run's cache, end to end: which logs a second
// run takes over, what makes it scan them again, the pages it leaves as
// they are, and the spill folder's life during a run.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "base/record_file.h"
#include "run/analysis_cache.h"
#include "report/row_spill.h"
#include "report/spill_folder.h"
#include "base/json.h"
#include "run/collected_reports.h"
#include "run/report_run.h"
#include "site/page_records.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::read_file;
using testing::write_file;

constexpr std::string_view kLargeLog = "NINA/Logs/20240115-210344-3.0.0.1234.5678-202401.log";
constexpr std::string_view kSmallLog = "NINA/Logs/20240116-200000-3.0.0.1234.5678-202401.log";

// A relative path as progress lines show it: with the platform's separator.
std::string shown(std::string_view relative) {
  return std::filesystem::path(relative).make_preferred().string();
}

constexpr std::string_view kSmallText =
    "2024-01-16T20:00:00.0000|INFO|App.cs|Start|10|Starting\r\n"
    "2024-01-16T20:01:00.0000|ERROR|Camera.cs|Capture|22|Camera not connected\r\n"
    "System.Exception: no camera\r\n";

// One byte more than the largest log that is scanned with rows.
std::string large_log_text() {
  constexpr std::string_view kLine = "2024-01-15T21:03:44.0000|INFO|Sequence.cs|Run|10|Step done\r\n";
  std::string text = "2024-01-15T21:03:40.0000|ERROR|Dome.cs|Sync|40|Dome not responding\r\n";
  const auto size = static_cast<size_t>(FULL_ROW_MAX_BYTES) + 1;
  while (text.size() + kLine.size() <= size) text += kLine;
  text.append(size - text.size(), 'x');
  return text;
}

class ReportCacheRun : public ::testing::Test {
 protected:
  ReportCacheRun() {
    write_file(root / kSmallLog, kSmallText);
  }

  // The progress lines of one whole run.
  std::vector<std::string> run() {
    std::vector<std::string> lines;
    generate_report(root, out, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
  }
  Json analysis() const { return Json::parse(read_file(out / REPORT_CACHE)); }

  testing::ScopedTempDir dir;
  std::filesystem::path root = dir / "search";
  std::filesystem::path out = dir / "report";
};

bool has_line(const std::vector<std::string>& lines, std::string_view prefix) {
  return std::any_of(lines.begin(), lines.end(),
                     [prefix](const std::string& line) { return line.starts_with(prefix); });
}

TEST_F(ReportCacheRun, UnchangedLargeLogIsTakenOverUntilItsFileOrTheSchemaChanges) {
  const auto large = root / kLargeLog;
  write_file(large, large_log_text());
  const std::string scanned = "[1/2] scan " + shown(kLargeLog) + " (25.0 MB)";
  const std::string cached = "[1/2] cached " + shown(kLargeLog);
  const std::string small_scanned = "[2/2] scan " + shown(kSmallLog) + " (";

  auto first = run();
  EXPECT_TRUE(has_line(first, scanned)) << "first run";
  EXPECT_TRUE(has_line(first, small_scanned)) << "first run";
  const Json first_report = analysis()["reports"][0];

  auto second = run();
  EXPECT_TRUE(has_line(second, cached)) << "second run";
  EXPECT_TRUE(has_line(second, small_scanned)) << "a small log is always scanned again";
  EXPECT_TRUE(has_line(second, "Reused 1 cached logs, scanned 1 logs"));
  const Json reused = analysis()["reports"][0];
  EXPECT_EQ(reused["line_count"], first_report["line_count"]);
  EXPECT_EQ(reused["category_counts"], first_report["category_counts"]);
  EXPECT_EQ(reused["entries_limited"], true);
  EXPECT_EQ(reused["entry_count"], 0);

  struct Change {
    std::string_view label;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"modification time",
       [&] {
         std::filesystem::last_write_time(
             large, std::filesystem::last_write_time(large) + std::chrono::seconds(2));
       }},
      {"size, same modification time",
       [&] {
         const auto written = std::filesystem::last_write_time(large);
         std::filesystem::resize_file(large, std::filesystem::file_size(large) + 1);
         std::filesystem::last_write_time(large, written);
       }},
      {"schema tag",
       [&] {
         std::string text = read_file(out / REPORT_CACHE);
         const std::string tag = "\"analysis_schema\": \"" + std::string(ANALYSIS_SCHEMA) + "\"";
         text.replace(text.find(tag), tag.size(), "\"analysis_schema\": \"older\"");
         write_file(out / REPORT_CACHE, text);
       }},
  };
  for (const Change& change : changes) {
    change.apply();
    EXPECT_TRUE(has_line(run(), "[1/2] scan " + shown(kLargeLog))) << change.label;
    EXPECT_TRUE(has_line(run(), cached)) << change.label << ", run after the rescan";
  }
}

TEST_F(ReportCacheRun, FreshReportsAreStoredWithoutRowsInTheirScanOrder) {
  // What a failed run left: a row file, listed as written.
  const std::string left_over = std::string(40, 'a') + ".rows";
  write_file(out / SPILL_FOLDER / left_over, "cut short");
  write_file(out / SPILL_FOLDER / RECORD_FILE_LIST, left_over + "\n");
  CollectedReports collected = collect_reports(root, out, {});
  EXPECT_FALSE(std::filesystem::exists(out / SPILL_FOLDER / left_over));
  ASSERT_EQ(collected.reports.size(), 1u);
  const Report& spilled = collected.reports[0];
  EXPECT_TRUE(spilled.entries.empty());
  EXPECT_EQ(spilled.row_count, 3);
  EXPECT_EQ(log_rows_for_report(spilled).size(), 3u);
  collected.run_lock.reset();  // the output folder is free for the next run

  run();
  EXPECT_FALSE(std::filesystem::exists(out / SPILL_FOLDER));
  const Json stored = analysis()["reports"][0];
  std::vector<std::string> keys;
  for (auto it = stored.begin(); it != stored.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "path", "relpath", "group", "size", "mtime", "session_date",
                      "session_time", "version", "filename_month", "first_timestamp",
                      "last_timestamp", "line_count", "parsed_records", "unreadable", "status",
                      "severity", "level_counts", "category_counts", "info_problem_total",
                      "issue_total", "examples", "night_events", "successful_exposures",
                      "integration", "entries_limited", "is_duplicate", "source_log_href",
                      "source_log_name", "source_log_relpath", "entry_count"}));
  EXPECT_EQ(stored["entry_count"], 3);
  EXPECT_EQ(stored["night_events"]["problems"].size(), 1u) << "its problem, counted by night";
}

// Every exposure file a run writes into the spill folder (a scanned log's,
// a taken-over report's, the exposures page's runs) is one the next run
// and the run's own end recognise as theirs: an unknown name would keep the
// folder and its files for good.
TEST_F(ReportCacheRun, ExposureFilesLeaveNoSpillFolderBehind) {
  const std::string exposures =
      "2024-01-15T21:01:00.0000|INFO|Camera.cs|StartExposure|90|Starting Exposure - Exposure "
      "Time: 5s; Filter: L; Gain: 100; Offset: 30; Binning: 1x1\r\n"
      "2024-01-15T21:01:06.0000|INFO|ImageSave.cs|Save|120|Saved image C:\\Astro\\L_0001.fits\r\n";
  write_file(root / kLargeLog, exposures + large_log_text());
  write_file(root / kSmallLog, std::string(kSmallText) + exposures);
  for (const char* pass : {"scanned", "taken over"}) {
    const std::vector<std::string> lines = run();
    EXPECT_FALSE(has_line(lines, "Left ")) << pass;
    EXPECT_FALSE(std::filesystem::exists(out / SPILL_FOLDER)) << pass;
    EXPECT_EQ(analysis()["reports"][0]["successful_exposures"].size(), 1u) << pass;
  }
}

TEST_F(ReportCacheRun, ADamagedAnalysisFileIsTreatedAsAbsent) {
  for (std::string_view damaged : {R"({"reports": [{"path": )", "[1, 2]", "\xff\xfe"}) {
    write_file(out / REPORT_CACHE, damaged);
    EXPECT_TRUE(has_line(run(), "Reused 0 cached logs, scanned 1 logs")) << damaged;
    EXPECT_EQ(analysis()["log_count"], 1) << damaged;
  }
}

// The files of a site with their bytes and times, but for those that hold
// the time of the run (the start pages of both languages, the analysis
// file and its index, which names the analysis file's time) and the run's
// lock.
struct SiteFile {
  std::string bytes;
  std::filesystem::file_time_type written;
};
std::map<std::string, SiteFile> site_files(const std::filesystem::path& out) {
  std::map<std::string, SiteFile> files;
  for (const std::string& file : testing::files_below(out)) {
    const std::filesystem::path path = out / file;
    if (path.filename() == "index.html" || file == REPORT_CACHE || file == REPORT_INDEX ||
        file == RUN_LOCK_FILE) {
      continue;
    }
    files[file] = {read_file(path), std::filesystem::last_write_time(path)};
  }
  return files;
}

// What changed between two snapshots: files whose bytes differ, and files
// whose bytes are the same but were written again.
std::pair<std::set<std::string>, std::set<std::string>> changes(
    const std::map<std::string, SiteFile>& before, const std::map<std::string, SiteFile>& after) {
  std::set<std::string> changed;
  std::set<std::string> rewritten;
  for (const auto& [name, file] : after) {
    const auto old = before.find(name);
    if (old == before.end() || old->second.bytes != file.bytes) {
      changed.insert(name);
    } else if (old->second.written != file.written) {
      rewritten.insert(name);
    }
  }
  return {changed, rewritten};
}

// A second run over an unchanged folder leaves every page as it is, its
// time included, and reads no log's rows; what it leaves is what a run
// into an empty folder writes. A log that grew, a page that someone
// removed or edited and a folder list that changed get their pages written
// again, from rows read back from the logs where the scan only counted them.
TEST_F(ReportCacheRun, PagesThatWouldNotChangeAreLeftAsTheyAre) {
  constexpr std::string_view kOtherLog = "NINA/Logs/20240117-200000-3.0.0.1234.5678-202401.log";
  write_file(root / kOtherLog, "2024-01-17T20:00:00.0000|WARNING|Guider.cs|Guide|7|Star lost\r\n");
  const auto fresh = [this](std::string_view name) {
    const std::filesystem::path elsewhere = dir / name;
    generate_report(root, elsewhere, {});
    return site_files(elsewhere);
  };
  // The records name each page's time, which differs from folder to folder.
  const auto same_bytes = [](std::map<std::string, SiteFile> a, std::map<std::string, SiteFile> b) {
    a.erase(std::string(PAGE_RECORDS));
    b.erase(std::string(PAGE_RECORDS));
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
      return x.first == y.first && x.second.bytes == y.second.bytes;
    });
  };
  run();
  const auto first = site_files(out);
  ASSERT_TRUE(first.contains(std::string(PAGE_RECORDS)));
  run();
  const auto second = site_files(out);
  EXPECT_EQ(changes(first, second), std::make_pair(std::set<std::string>{}, std::set<std::string>{}));

  const std::string small_page = "de/logs/20240116-200000-3.0.0.1234.5678-202401.html";
  const std::string other_page = "en/logs/20240117-200000-3.0.0.1234.5678-202401.html";
  write_file(root / kSmallLog,
             std::string(kSmallText) + "2024-01-16T20:02:00.0000|INFO|App.cs|Stop|12|Grown\r\n");
  run();
  auto now = site_files(out);
  const auto [changed, rewritten] = changes(second, now);
  EXPECT_TRUE(changed.contains(small_page));
  EXPECT_TRUE(now[small_page].bytes.find("Grown") != std::string::npos);
  EXPECT_FALSE(changed.contains(other_page));
  EXPECT_TRUE(rewritten.empty()) << *rewritten.begin();
  EXPECT_TRUE(same_bytes(now, fresh("fresh-1")));

  // The other log's rows were only counted by this run's scan.
  std::filesystem::remove(out / other_page);
  write_file(out / small_page, "edited by hand");
  run();
  now = site_files(out);
  EXPECT_TRUE(now[other_page].bytes.find("Star lost") != std::string::npos);
  EXPECT_TRUE(same_bytes(now, fresh("fresh-2")));

  write_file(root / "Backup/NINA/20240118-200000-3.0.0.1234.5678-202401.log",
             "2024-01-18T20:00:00.0000|INFO|App.cs|Start|10|Starting\r\n");
  const auto before = site_files(out);
  run();
  now = site_files(out);
  EXPECT_TRUE(changes(before, now).first.contains(other_page)) << "the folder list is on every page";
  EXPECT_TRUE(same_bytes(now, fresh("fresh-3")));
}

}  // namespace
}  // namespace kessalo
