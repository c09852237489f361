/*
 * Checks the integration summary, which adds up images and exposure seconds per night, target,
 * frame type and filter. A summary arises here in three ways: from a whole exposure list that is
 * compacted first, from single exposures added one by one and then merged, and from its stored
 * JSON. The JSON gives seconds while the summary counts microseconds, so the tests compare JSON
 * where the shown figures matter and summary values where the way back must lose nothing.
 */
#include "report/integration.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/exposure_compaction.h"
#include "report/report_json.h"

namespace kessalo {
namespace {

// An exposure as the scan leaves it; the summary is fed the compacted
// list, as the run's compaction step feeds it.
ExposureRecord saved(std::string_view timestamp, std::string_view path,
                     std::string_view frame_type, std::string_view filter,
                     std::string_view exposure) {
  // The target is left at its default, which the expected groups show as empty text; of_target
  // sets it where a case needs one.
  return ExposureRecord{.timestamp = std::string(timestamp),
                        .path = std::string(path),
                        .content = "Saved image",
                        .exposure = std::string(exposure),
                        .filter_name = std::string(filter),
                        .frame_type = std::string(frame_type)};
}

// Takes the list by value and moves it on, so the constant case tables stay as they are. All
// exposures are held in memory here and none stand in a file.
Json summary_json(std::vector<ExposureRecord> exposures) {
  return integration_json(integration_of_exposures(
      compact_exposures(ExposureList{.held = std::move(exposures), .file = {}})));
}

// Works on its own copy, so it can wrap a saved() call inside a table.
ExposureRecord of_target(ExposureRecord exposure, std::string_view target) {
  exposure.target = std::string(target);
  return exposure;
}

// One expected row. Images counts every image of the group and untimed those among them whose
// exposure text gave no usable time, so seconds covers only the difference of the two.
Json group(std::string_view night, std::string_view frame_type, std::string_view filter,
           int64_t images, double seconds, int64_t untimed, std::string_view target = "") {
  return Json{{"night", night},   {"target", target},   {"frame_type", frame_type},
              {"filter", filter}, {"images", images},   {"seconds", seconds},
              {"untimed", untimed}};
}

// The arrays are compared whole, so the order of the rows is checked too. A night carries the date
// of its evening: 01:00 on 2024-03-02 belongs to 2024-03-01, while 22:00 on 2024-03-02 starts the
// next one.
TEST(Integration, SumsImagesAndSecondsPerNightTargetFrameTypeAndFilter) {
  struct Case {
    const char* label;
    std::vector<ExposureRecord> exposures;
    Json expected;
  };
  // In the first case Ha gives 300 + 300 + 25 = 625 seconds, since " 2.5E1 s " reads as 25. In the
  // second only 0.5s counts: the empty, textual, negative and huge values leave four of the five
  // images untimed. Targets sort as text, so M 101 stands before M 31 and no target before both.
  const Case cases[] = {
      {"mixed filters; 300s, 300.00s and 300 are all 300 seconds",
       {saved("2024-03-01T21:00:00", "C:\\a1.fits", "LIGHT", "Ha", "300s"),
        saved("2024-03-01T21:05:00", "C:\\a2.fits", "LIGHT", "Ha", "300.00s"),
        saved("2024-03-01T21:10:00", "C:\\a3.fits", "LIGHT", "OIII", "300"),
        saved("2024-03-01T21:15:00", "C:\\a4.fits", "LIGHT", "Ha", " 2.5E1 s ")},
       {group("2024-03-01", "LIGHT", "Ha", 3, 625, 0),
        group("2024-03-01", "LIGHT", "OIII", 1, 300, 0)}},
      {"missing and textual times count the image but no time",
       {saved("2024-03-01T21:00:00", "C:\\b1.fits", "LIGHT", "L", ""),
        saved("2024-03-01T21:01:00", "C:\\b2.fits", "LIGHT", "L", "auto"),
        saved("2024-03-01T21:02:00", "C:\\b3.fits", "LIGHT", "L", "-5s"),
        saved("2024-03-01T21:03:00", "C:\\b4.fits", "LIGHT", "L", "1e9s"),
        saved("2024-03-01T21:04:00", "C:\\b5.fits", "LIGHT", "L", "0.5s")},
       {group("2024-03-01", "LIGHT", "L", 5, 0.5, 4)}},
      {"the same image reported twice, in another letter case, counts once",
       {saved("2024-03-01T21:00:00", "C:\\Night\\c1.fits", "LIGHT", "R", "60s"),
        saved("2024-03-01T21:00:02", "c:\\NIGHT\\C1.FITS", "LIGHT", "R", "60s"),
        saved("2024-03-01T21:01:00", "C:\\Night\\c2.fits", "LIGHT", "R", "60s")},
       {group("2024-03-01", "LIGHT", "R", 2, 120, 0)}},
      {"nights newest first, one after midnight with its evening; lights first, then flats, "
       "darks, bias and the rest; no night for a missing or impossible date",
       {saved("2024-03-01T23:00:00", "C:\\d1.fits", "DARK", "", "300s"),
        saved("2024-03-02T01:00:00", "C:\\d2.fits", "LIGHT", "Ha", "300s"),
        saved("2024-03-02T22:00:00", "C:\\d8.fits", "LIGHT", "Ha", "60s"),
        saved("2024-03-01T22:00:00", "C:\\d3.fits", "", "", "1s"),
        saved("2024-03-01T22:30:00", "C:\\d4.fits", "BIAS", "", "0.001s"),
        saved("2024-03-01T21:00:00", "C:\\d5.fits", "FLAT", "Ha", "2s"),
        saved("2024-03-01T21:00:00", "C:\\d6.fits", "LIGHT", "OIII", "300s"),
        saved("", "C:\\d7.fits", "LIGHT", "OIII", "300s"),
        saved("2024-13-45T21:00:00", "C:\\d9.fits", "LIGHT", "OIII", "300s"),
        saved("0000-00-00T21:00:00", "C:\\d10.fits", "LIGHT", "OIII", "300s")},
       {group("2024-03-02", "LIGHT", "Ha", 1, 60, 0),
        group("2024-03-01", "LIGHT", "Ha", 1, 300, 0),
        group("2024-03-01", "LIGHT", "OIII", 1, 300, 0),
        group("2024-03-01", "FLAT", "Ha", 1, 2, 0),
        group("2024-03-01", "DARK", "", 1, 300, 0),
        group("2024-03-01", "BIAS", "", 1, 0.001, 0),
        group("2024-03-01", "", "", 1, 1, 0),
        group("", "LIGHT", "OIII", 3, 900, 0)}},
      {"targets apart, each within its frame type and filter",
       {of_target(saved("2024-03-01T21:00:00", "C:\\e1.fits", "LIGHT", "Ha", "60s"), "M 31"),
        of_target(saved("2024-03-01T21:01:00", "C:\\e2.fits", "LIGHT", "Ha", "60s"), "M 101"),
        of_target(saved("2024-03-01T21:02:00", "C:\\e3.fits", "LIGHT", "Ha", "60s"), "M 31"),
        saved("2024-03-01T21:03:00", "C:\\e4.fits", "LIGHT", "Ha", "60s")},
       {group("2024-03-01", "LIGHT", "Ha", 1, 60, 0),
        group("2024-03-01", "LIGHT", "Ha", 1, 60, 0, "M 101"),
        group("2024-03-01", "LIGHT", "Ha", 2, 120, 0, "M 31")}},
      {"no exposures", {}, Json::array()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(summary_json(c.exposures), c.expected) << c.label;
  }
}

TEST(Integration, SummariesMergeAndReadBackFromTheirStoredForm) {
  IntegrationSummary first;
  add_exposure(first, "2024-03-01T21:00:00", "M 31", "LIGHT", "Ha", "300s");
  add_exposure(first, "2024-03-01T21:05:00", "M 31", "LIGHT", "Ha", "n/a");
  IntegrationSummary second;
  add_exposure(second, "2024-03-01T22:00:00", "M 31", "LIGHT", "Ha", "0.1s");
  add_exposure(second, "2024-03-02T22:00:00", "M 31", "LIGHT", "Ha", "0.2s");
  merge_integration(first, second);
  EXPECT_EQ(integration_json(first),
            Json::array({group("2024-03-02", "LIGHT", "Ha", 1, 0.2, 0, "M 31"),
                          group("2024-03-01", "LIGHT", "Ha", 3, 300.1, 1, "M 31")}));

  // Compares the summaries and not their JSON: 300.1 seconds must come back as the same number of
  // microseconds, which a product cut down instead of rounded can miss by one.
  EXPECT_EQ(integration_from_json(integration_json(first)), first);
}

TEST(Integration, DamagedStoredSummariesGiveWhatIsReadable) {
  // The text item gives no row. The two items of 2024-03-01 have the same key and end as one row
  // with 2 images and no time, as 1e300 seconds is beyond any 64-bit count of microseconds. In the
  // last item negative numbers become 0, a list as target becomes empty text, and the readable
  // untimed count is kept.
  const Json stored = Json::parse(R"([
      "not a mapping",
      {"night": "2024-03-01", "frame_type": "LIGHT", "filter": "L", "images": "x", "seconds": "60"},
      {"night": "2024-03-01", "frame_type": "LIGHT", "filter": "L", "images": 2, "seconds": 1e300},
      {"night": "2024-03-02", "target": ["x"], "images": -4, "seconds": -1, "untimed": 3}])");
  const IntegrationSummary expected = {
      {{.night = "2024-03-01", .frame_type = "LIGHT", .filter = "L"},
       {.images = 2, .untimed = 0, .microseconds = 0}},
      {{.night = "2024-03-02", .frame_type = "", .filter = ""},
       {.images = 0, .untimed = 3, .microseconds = 0}}};
  EXPECT_EQ(integration_from_json(stored), expected);
  // Stored data that is no list at all gives an empty summary and no exception.
  EXPECT_TRUE(integration_from_json(Json("text")).empty());
  EXPECT_TRUE(integration_from_json(Json::object()).empty());
}

}  // namespace
}  // namespace kessalo
