// Moving a report's exposures into a file of their own and reading them back.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/exposure_spill.h"
#include "analysis/report_json.h"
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
  EXPECT_EQ(report_exposures(Json{{"_exposure_file", (dir / "exposures-1.json").string()}}),
            expected);
  EXPECT_FALSE(spill_exposure_records(records, dir / "exposures-2.json")) << "nothing to write";
  EXPECT_FALSE(std::filesystem::exists(dir / "exposures-2.json"));
}

TEST(ReportExposures, OwnListsAreReadWithoutItemsThatAreNoMappings) {
  const Json own = Json::parse(R"([{"path": "x.fits"}, 3])");
  const Json read = report_exposures(Json{{"successful_exposures", own}});
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]["path"], "x.fits");
  EXPECT_EQ(report_exposures(Json{{"path", "a.log"}}), Json::array());
}

// Texts of every byte and length, line breaks and tabs come back as written.
TEST(ReportExposures, ReadsAFileBackUnchangedAndLeavesItInPlace) {
  testing::ScopedTempDir dir;
  std::vector<ExposureRecord> records(2);
  records[0] = {.line_number = 12,
                .timestamp = "2024-01-15T21:03:44.1230",
                .path = "C:\\Bilder\\M 31 \"Grüße\".fits",
                .exposure = "300",
                .message_count = 2,
                .metadata_source = "log+fits"};
  records[1].content = std::string("Saved\ttab\u2028\nnext line\0\xff", 24);
  Json expected = Json::array();
  for (const ExposureRecord& record : records) expected.push_back(exposure_to_json(record));
  const auto file = dir / "exposures-0.bin";
  ASSERT_TRUE(spill_exposure_records(records, file));
  const Json report = {{"_exposure_file", file.string()}};
  EXPECT_EQ(report_exposures(report), expected);
  EXPECT_EQ(report_exposures(report), expected) << "reading leaves the file in place";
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
    const Json read = report_exposures(Json{{"_exposure_file", file.string()}});
    ASSERT_EQ(read.size(), 1u) << c.label;
    EXPECT_EQ(read[0]["path"], "C:\\img\\a.fits") << c.label;
  }
}

TEST(ReportExposures, EveryCutOffFileIsAnErrorNamingIt) {
  testing::ScopedTempDir dir;
  std::vector<ExposureRecord> records(2);
  records[0].path = "a.fits";
  records[0].gain = "1";
  records[1].path = "b.fits";
  ASSERT_TRUE(spill_exposure_records(records, dir / "whole.json"));
  const std::string whole = read_file(dir / "whole.json");
  const auto file = dir / "cut.json";
  const Json cut_report = {{"_exposure_file", file.string()}};
  for (size_t length = 0; length < whole.size(); ++length) {
    write_file(file, whole.substr(0, length));
    try {
      report_exposures(cut_report);
      ADD_FAILURE() << "no error for a file cut to " << length << " bytes";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
    }
  }
  const Json missing = {{"_exposure_file", (dir / "none.json").string()}};
  EXPECT_THROW(report_exposures(missing), std::runtime_error);
}

}  // namespace
}  // namespace kessalo
