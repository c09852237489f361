#include "analysis/exposure_compaction.h"

#include <string>

#include <gtest/gtest.h>

#include "base/text.h"

namespace kessalo {
namespace {

// The compacted exposures of a report holding `items`, as the analysis file
// stores them.
Json compact(const Json& items, size_t max_content = EXPOSURE_CONTENT_LIMIT) {
  Json result = Json::array();
  for (const ExposureRecord& record :
       compact_report_exposures(Json{{"successful_exposures", items}}, max_content)) {
    result.push_back(compacted_exposure_json(record));
  }
  return result;
}

Json exposure(std::string_view timestamp, std::string_view path, std::string_view content) {
  return Json{{"line_number", 1}, {"timestamp", timestamp}, {"path", path},
              {"content", content}, {"exposure", ""}, {"filter", ""}, {"gain", ""},
              {"offset", ""}, {"bin", ""}, {"width", ""}, {"height", ""}, {"frame_type", ""},
              {"message_count", 1}, {"metadata_source", "log"}};
}

TEST(CompactReportExposures, FoldsPathsThatDifferOnlyInCase) {
  Json first = exposure("2024-01-15T21:00:05", "C:\\N\\Straße\\M31.fits", "Saving image");
  first["filter"] = "Ha";
  Json second = exposure("2024-01-15T21:00:03", "c:\\n\\STRASSE\\m31.FITS", "Image saved");
  second["filter"] = "OIII";
  second["gain"] = "100";
  second["message_count"] = 2;
  second["metadata_source"] = "log+fits";
  Json third = exposure("2024-01-15T21:00:09", "C:\\N\\STRASSE\\M31.fits", "Saving image");
  third["metadata_source"] = "log";
  const Json input = Json::array({first, "not a mapping", second, third});
  const Json before = input;

  Json got = compact(input);
  ASSERT_EQ(got.size(), 1u);
  const Json& item = got[0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : item.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "path", "content", "exposure", "filter",
                                            "gain", "offset", "bin", "width", "height",
                                            "frame_type", "message_count", "metadata_source"}));
  EXPECT_EQ(item["timestamp"], "2024-01-15T21:00:03");
  EXPECT_EQ(item["path"], "C:\\N\\Straße\\M31.fits");
  EXPECT_EQ(item["content"], "Saving image | Image saved");
  EXPECT_EQ(item["filter"], "Ha");
  EXPECT_EQ(item["gain"], "100");
  EXPECT_EQ(item["message_count"], 4);
  EXPECT_EQ(item["metadata_source"], "log+fits");
  EXPECT_EQ(input, before);
}

TEST(CompactReportExposures, KeepsContentWithinTheLimit) {
  const std::string long_text(400, 'x');
  Json got = compact(Json::array({
      exposure("t", "C:\\a.fits", long_text),
      exposure("t", "C:\\b.fits", "first"),
      exposure("t", "C:\\b.fits", std::string(400, 'y')),
  }));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["content"], std::string(EXPOSURE_CONTENT_LIMIT, 'x'));
  EXPECT_EQ(got[1]["content"], "first | " + std::string(EXPOSURE_CONTENT_LIMIT - 8, 'y'));

  Json short_limit = compact(
      Json::array({exposure("t", "C:\\c.fits", "\xC3\xA4\xC3\xA4\xC3\xA4")}), 2);
  EXPECT_EQ(short_limit[0]["content"], "\xC3\xA4\xC3\xA4");

  // Pages keep no message text; a merged image still counts its messages,
  // and images without a path still merge by their message's start.
  Json none = compact(Json::array({exposure("t", "C:\\b.fits", "first"),
                                   exposure("t", "C:\\b.fits", "second"),
                                   exposure("t", "", "saved"), exposure("t", "", "saved")}),
                      0);
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[0]["content"], "");
  EXPECT_EQ(none[0]["message_count"], 2);
  EXPECT_EQ(none[1]["message_count"], 2);
}

TEST(CompactReportExposures, FillsMissingKeysAndRepairsText) {
  Json got = compact(Json::array({
      Json{{"path", "C:\\a.fits"}, {"filter", "\xC3\x83\xC2\xA4"}, {"message_count", 0}},
      Json{{"path", "C:\\a.fits"}, {"width", 6248}},
  }));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["timestamp"], "");
  EXPECT_EQ(got[0]["filter"], "\xC3\xA4");
  EXPECT_EQ(got[0]["width"], "6248");
  EXPECT_EQ(got[0]["message_count"], 2);
  EXPECT_EQ(got[0]["metadata_source"], "log");
}

TEST(CompactReportExposures, WithoutAPathMergesOnTimestampAndMessageStart) {
  const std::string start(160, 'm');
  struct Case {
    std::string_view label;
    Json second;
    size_t groups;
  };
  const Case cases[] = {
      {"same start, other case, other tail", exposure("t1", "", std::string(160, 'M') + " tail"),
       1},
      {"other timestamp", exposure("t2", "", start), 2},
      {"other start", exposure("t1", "", std::string(159, 'm') + "n"), 2},
      {"with a path", exposure("t1", "C:\\a.fits", start), 2},
  };
  for (const Case& c : cases) {
    Json got = compact(Json::array({exposure("t1", "", start), c.second}));
    EXPECT_EQ(got.size(), c.groups) << c.label;
  }
}

}  // namespace
}  // namespace kessalo
