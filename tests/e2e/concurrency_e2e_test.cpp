// A report run and preview requests of other processes at the same time on
// one image metadata database, as when the window runs a report while the
// browser asks for previews: every process succeeds and no row is lost.
#include <memory>
#include <set>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "analysis/fits_cache.h"
#include "base/json.h"
#include "log_generator.h"
#include "run/analysis_cache.h"
#include "preview/fits_test_file.h"
#include "test_support.h"

namespace kessalo {
namespace {

namespace fs = std::filesystem;
using testing::KessaloProcess;
using testing::RunResult;

constexpr size_t kImages = 12;
constexpr size_t kPreviewsAtOnce = 4;
// Rounds go on while the report runs, up to this many.
constexpr size_t kMaxRounds = 40;

// The database starts absent, so that every process also races to create
// its tables.
TEST(SharedDatabase, ReportRunAndPreviewsAtOnceLoseNoRow) {
  testing::ScopedTempDir dir;
  const std::vector<std::string> env = {"LOCALAPPDATA=" + (dir / "local").string()};
  loggen::LogProfile profile;
  profile.target_bytes = 8 << 20;
  loggen::write_log_file(dir / "search/NINA/Logs" / loggen::log_file_name(profile), profile);
  std::vector<fs::path> images;
  for (size_t i = 0; i < kImages; ++i) {
    images.push_back(dir / "images" / ("Light_" + std::to_string(i) + ".fits"));
    testing::write_file(images.back(), testing::fits_image(16, 64, 48, [i](int64_t p) {
                          return double((p * (static_cast<int64_t>(i) + 1)) % 4096);
                        }));
  }

  KessaloProcess report({"--cli", "--root", (dir / "search").string(), "--out",
                         (dir / "report").string()},
                        env);
  bool report_running = true;
  size_t requests = 0;
  for (size_t round = 0; round < kMaxRounds && (report_running || requests < kImages); ++round) {
    std::vector<std::unique_ptr<KessaloProcess>> previews;
    std::vector<fs::path> asked;
    for (size_t k = 0; k < kPreviewsAtOnce; ++k, ++requests) {
      asked.push_back(images[requests % kImages]);
      previews.push_back(std::make_unique<KessaloProcess>(
          std::vector<std::string>{"--preview-image", asked.back().string(), "--preview-out",
                                   (dir / "previews").string()},
          env));
    }
    for (size_t k = 0; k < previews.size(); ++k) {
      const RunResult result = previews[k]->wait();
      EXPECT_EQ(result.status, 0) << asked[k] << ": " << result.out << result.err;
    }
    report_running = report.running();
  }
  const RunResult result = report.wait();
  ASSERT_EQ(result.status, 0) << result.err;

  const Json analysis = Json::parse(testing::read_file(dir / "report" / REPORT_CACHE));
  std::set<std::string> logged;
  for (const Json& log : analysis["reports"]) {
    for (const Json& exposure : list_of(log, "successful_exposures")) {
      logged.insert(text_of(exposure, "path"));
    }
  }
  ASSERT_GE(logged.size(), 10u);
  // The run writes a row per path text it met; the analysis file keeps the
  // exposures folded, so it may name fewer.
  const int64_t report_rows = int_of(analysis, "image_metadata_cache_rows");
  EXPECT_GE(report_rows, int64_t(logged.size()));

  SQLite::Database db((dir / "local/Tovimar/Kessalo" / FITS_HEADER_CACHE_NAME).string());
  SQLite::Statement row(db,
                        "SELECT log_relpath, preview_status FROM image_metadata_cache "
                        "WHERE path = ?");
  auto check = [&](const std::string& path, bool from_log) {
    row.reset();
    row.bind(1, path);
    ASSERT_TRUE(row.executeStep()) << "no row of " << path;
    if (from_log) {
      EXPECT_FALSE(row.getColumn(0).getString().empty()) << path;
    } else {
      const std::string status = row.getColumn(1).getString();
      EXPECT_TRUE(status == "ok" || status == "cached") << path << ": " << status;
    }
  };
  for (const std::string& path : logged) check(path, true);
  for (const fs::path& image : images) check(image.string(), false);
  EXPECT_EQ(db.execAndGet("SELECT count(*) FROM image_metadata_cache").getInt64(),
            report_rows + int64_t(kImages));
}

}  // namespace
}  // namespace kessalo
