// Moving a report's exposures into a file of their own and reading them back.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/exposure_spill.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::read_file;
using testing::write_file;

// Every exposure of `report` as for_each_report_exposure hands them over,
// in the mapping form of a scan.
Json report_exposures(const Json& report) {
  Json items = Json::array();
  for_each_report_exposure(report, [&items](const ExposureRecord& item) {
    items.push_back(exposure_to_json(item));
  });
  return items;
}

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(ExposureRecordOf, ReadsTheFieldsAsTextAndFillsNothingIn) {
  const ExposureRecord record = exposure_record_of(Json::parse(
      R"({"path": "C:\\a.fits", "gain": 120, "width": 6248.0, "line_number": 12, "x": 1})"));
  EXPECT_EQ(record.path, "C:\\a.fits");
  EXPECT_EQ(record.gain, "120");
  EXPECT_EQ(record.width, text_of(Json(6248.0)));
  EXPECT_EQ(record.line_number, 12);
  EXPECT_EQ(record.message_count, 0) << "absent, for the reader's own default";
  EXPECT_EQ(record.metadata_source, "");
  EXPECT_EQ(record.timestamp, "");
}

TEST(SpillReportExposures, MovesTheListOutAndReadsItBackUnchanged) {
  testing::ScopedTempDir dir;
  const Json exposures = Json::parse(R"([
    {"line_number": 12, "timestamp": "2024-01-15T21:03:44.1230",
     "path": "C:\\Bilder\\M 31 \"Grüße\".fits", "content": "", "exposure": "300", "filter": "",
     "gain": "", "offset": "", "bin": "", "width": "", "height": "", "frame_type": "",
     "message_count": 2, "metadata_source": "log+fits"},
    "not a mapping",
    {"line_number": 0, "timestamp": "", "path": "", "content": "Saved\ttab\u2028\nnext line",
     "exposure": "", "filter": "", "gain": "", "offset": "", "bin": "", "width": "",
     "height": "", "frame_type": "", "message_count": 1, "metadata_source": "log"}])");
  Json report = {{"path", "a.log"}, {"successful_exposures", exposures}, {"entries_limited", false}};
  const auto file = dir / "exposures-0.json";
  spill_report_exposures(report, file);

  EXPECT_EQ(report["successful_exposures"], Json::array());
  EXPECT_EQ(keys_of(report), (std::vector<std::string>{"path", "successful_exposures",
                                                       "entries_limited", "_exposures_cache"}));
  EXPECT_EQ(report["_exposures_cache"], file.string());
  const Json expected = Json::array({exposures[0], exposures[2]});
  EXPECT_EQ(report_exposures(report), expected) << "items that are no mappings are left out";
  EXPECT_EQ(report_exposures(report), expected) << "reading leaves the file in place";
}

TEST(SpillExposureRecords, WritesAScansRecordsAndEmptiesTheList) {
  testing::ScopedTempDir dir;
  std::vector<ExposureRecord> records(3000);
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].path = "C:\\img\\" + std::to_string(i) + ".fits";
    records[i].content = std::string(400, 'x');  // more than a written piece in all
    records[i].line_number = static_cast<int64_t>(i) + 1;
  }
  Json expected = Json::array();
  for (const ExposureRecord& record : records) expected.push_back(exposure_to_json(record));

  EXPECT_TRUE(spill_exposure_records(records, dir / "exposures-1.json"));
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(report_exposures(Json{{"_exposures_cache", (dir / "exposures-1.json").string()}}),
            expected);
  EXPECT_FALSE(spill_exposure_records(records, dir / "exposures-2.json")) << "nothing to write";
  EXPECT_FALSE(std::filesystem::exists(dir / "exposures-2.json"));
}

TEST(SpillReportExposures, OwnListsAreReadAndEmptyListsWriteNoFile) {
  testing::ScopedTempDir dir;
  const Json own = Json::parse(R"([{"path": "x.fits"}, 3])");
  const Json read = report_exposures(Json{{"successful_exposures", own}});
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]["path"], "x.fits");
  EXPECT_EQ(report_exposures(Json{{"path", "a.log"}}), Json::array());

  Json empty = {{"successful_exposures", Json::array()}};
  spill_report_exposures(empty, dir / "exposures-1.json");
  EXPECT_FALSE(empty.contains("_exposures_cache"));
  EXPECT_FALSE(std::filesystem::exists(dir / "exposures-1.json"));
}

// What stands under an exposure file's name goes first: a link planted
// there would have the exposures written wherever it points.
TEST(SpillExposureRecords, WritesANewFileInsteadOfThroughWhatStandsThere) {
  testing::ScopedTempDir dir;
  const auto outside = dir / "outside.txt";
  write_file(outside, "not an exposure file");
  const struct {
    std::string_view label;
    std::function<void(const std::filesystem::path&)> plant;
  } cases[] = {
      {"a link", [&](const auto& file) { std::filesystem::create_symlink(outside, file); }},
      {"a file of an earlier run", [](const auto& file) { write_file(file, "old"); }},
  };
  for (const auto& c : cases) {
    const auto file = dir / "exposures-0.bin";
    std::filesystem::remove(file);
    c.plant(file);
    std::vector<ExposureRecord> records(1);
    records[0].path = "C:\\img\\a.fits";
    ASSERT_TRUE(spill_exposure_records(records, file)) << c.label;
    EXPECT_EQ(read_file(outside), "not an exposure file") << c.label;
    EXPECT_FALSE(std::filesystem::is_symlink(file)) << c.label;
    const Json read = report_exposures(Json{{"_exposures_cache", file.string()}});
    ASSERT_EQ(read.size(), 1u) << c.label;
    EXPECT_EQ(read[0]["path"], "C:\\img\\a.fits") << c.label;
  }
}

TEST(ReportExposures, EveryCutOffFileIsAnErrorNamingIt) {
  testing::ScopedTempDir dir;
  Json report = {{"successful_exposures",
                  Json::parse(R"([{"path": "a.fits", "gain": "1"}, {"path": "b.fits"}])")}};
  spill_report_exposures(report, dir / "whole.json");
  const std::string whole = read_file(dir / "whole.json");
  const auto file = dir / "cut.json";
  const Json cut_report = {{"_exposures_cache", file.string()}};
  for (size_t length = 0; length < whole.size(); ++length) {
    write_file(file, whole.substr(0, length));
    try {
      report_exposures(cut_report);
      ADD_FAILURE() << "no error for a file cut to " << length << " bytes";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
    }
  }
  const Json missing = {{"_exposures_cache", (dir / "none.json").string()}};
  EXPECT_THROW(report_exposures(missing), std::runtime_error);
}

}  // namespace
}  // namespace kessalo
