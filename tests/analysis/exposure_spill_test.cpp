// Moving a report's exposures into a file of their own and reading them back.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/exposure_spill.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::write_file;

// Every exposure of `report`, read back as for_each_report_exposure hands
// them over.
Json report_exposures(const Json& report) {
  Json items = Json::array();
  for_each_report_exposure(report, [&items](const Json& item) { items.push_back(item); });
  return items;
}

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(SpillReportExposures, MovesTheListOutAndReadsItBackUnchanged) {
  testing::ScopedTempDir dir;
  const Json exposures = Json::parse(R"([
    {"timestamp": "2024-01-15T21:03:44.1230", "path": "C:\\Bilder\\M 31 \"Grüße\".fits",
     "exposure": "300", "line_number": 12, "message_count": 2},
    {"timestamp": "", "path": "", "content": "Saved\ttab\u2028\nnext line"}])");
  Json report = {{"path", "a.log"}, {"successful_exposures", exposures}, {"entries_limited", false}};
  const auto file = dir / "exposures-0.json";
  spill_report_exposures(report, file);

  EXPECT_EQ(report["successful_exposures"], Json::array());
  EXPECT_EQ(keys_of(report), (std::vector<std::string>{"path", "successful_exposures",
                                                       "entries_limited", "_exposures_cache"}));
  EXPECT_EQ(report["_exposures_cache"], file.string());
  EXPECT_EQ(report_exposures(report), exposures);
  EXPECT_EQ(report_exposures(report), exposures) << "reading leaves the file in place";
}

TEST(SpillReportExposures, AListLongerThanAWrittenPieceComesBackWhole) {
  testing::ScopedTempDir dir;
  Json exposures = Json::array();
  for (int i = 0; i < 6000; ++i) {
    exposures.push_back(Json{{"path", "C:\\img\\" + std::to_string(i) + ".fits"},
                             {"content", std::string(300, 'x')}, {"line_number", i}});
  }
  Json report = {{"successful_exposures", exposures}};
  spill_report_exposures(report, dir / "exposures-3.json");
  EXPECT_GT(std::filesystem::file_size(dir / "exposures-3.json"), size_t{1} << 21);
  EXPECT_EQ(report_exposures(report), exposures);
}

TEST(SpillReportExposures, OwnListsAreReadAndEmptyListsWriteNoFile) {
  testing::ScopedTempDir dir;
  const Json own = Json::parse(R"([{"path": "x.fits"}])");
  EXPECT_EQ(report_exposures(Json{{"successful_exposures", own}}), own);
  EXPECT_EQ(report_exposures(Json{{"path", "a.log"}}), Json::array());

  Json empty = {{"successful_exposures", Json::array()}};
  spill_report_exposures(empty, dir / "exposures-1.json");
  EXPECT_FALSE(empty.contains("_exposures_cache"));
  EXPECT_FALSE(std::filesystem::exists(dir / "exposures-1.json"));
}

TEST(ReportExposures, AMissingOrDamagedFileIsAnErrorNamingIt) {
  testing::ScopedTempDir dir;
  for (const char* content : {"", "[{\"path\": \"x.fits\"}", "{}", "[\n{\"path\": \"x.fits\"}",
                              "[\n{\"path\": \"x.fits\"},\n]", "[\n{\"path\": \"x.fits\"},",
                              "[\n{\"path\": \"x.fits\"}\n]\n{}", "[\n{\"path\": \n]"}) {
    const auto file = dir / "exposures-2.json";
    write_file(file, content);
    Json report = {{"successful_exposures", Json::array()}, {"_exposures_cache", file.string()}};
    try {
      report_exposures(report);
      ADD_FAILURE() << "no error for '" << content << "'";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
    }
  }
  const Json missing = {{"_exposures_cache", (dir / "none.json").string()}};
  EXPECT_THROW(report_exposures(missing), std::runtime_error);
}

}  // namespace
}  // namespace kessalo
