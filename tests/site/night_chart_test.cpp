// A night's chart: dots per filter at each image's HFR with gaps, the star
// line broken where no count was logged, the markers, and names kept text.
#include "site/night_chart.h"

#include <gtest/gtest.h>

#include "site_fixture.h"

namespace kessalo {
namespace {

using testing::count_of;
using testing::slice;

// The night the tests start from, running from 20:00 to 04:00. Image times are seconds and error
// times minutes, both counted from noon, so 8 * 3600 is 20:00 and 13 * 60 is 01:00. That keeps
// times after midnight larger than those before it.
Night night_with_images() {
  Night night;
  night.date = "2024-01-15";
  night.first_time = "2024-01-15T20:00:00.0000";
  night.last_time = "2024-01-16T04:00:00.0000";
  night.image_filters = {"Ha", "<script>x</script>"};
  const int32_t eight_pm = 8 * 3600;
  // A value of -1 stands for one that wasn't logged. The second image lacks its HFR and the third
  // its star count, so dots and star line have their gaps at different images.
  night.images = {{.second = eight_pm + 600, .filter = 0, .hfr = 2.0f, .stars = 1000},
                  {.second = eight_pm + 1200, .filter = 0, .hfr = -1, .stars = 900},
                  {.second = eight_pm + 1800, .filter = 1, .hfr = 4.0f, .stars = -1},
                  {.second = eight_pm + 2400, .filter = 1, .hfr = 3.0f, .stars = 800}};
  AutofocusRun good;
  good.start.timestamp = "2024-01-15T22:00:00";
  good.outcome = "completed";
  AutofocusRun bad;
  bad.start.timestamp = "2024-01-16T01:00:00";
  bad.outcome = "failed";
  night.autofocus_runs = {good, bad};
  MeridianFlip flip;
  flip.start.timestamp = "2024-01-16T00:30:00";
  flip.outcome = "completed";
  night.flips = {flip};
  // Two entries share the minute 21:00. They must become one tick, while their counts still add up
  // with the third to 3 + 1 + 2 = 6.
  night.error_minutes = {{9 * 60, 3}, {9 * 60, 1}, {13 * 60, 2}};
  return night;
}

TEST(NightChart, DrawsImagesStarsAndMarkersOverTheNight) {
  const std::string chart = night_chart(night_with_images(), "en");
  ASSERT_TRUE(chart.starts_with("<figure class=\"night-chart\"><svg")) << chart;
  // 20:00 to 04:00 over 700 units: the images of 20:10 to 20:40.
  EXPECT_EQ(count_of(chart, "<path class=\"night-hfr\""), 2u) << "one path per filter";
  EXPECT_NE(chart.find("<path class=\"night-hfr\" stroke=\"#a3185a\" d=\"M25 "), std::string::npos)
      << "Ha in its colour, the image without HFR left out:\n"
      << chart;
  // Each dot is a stroke of no length, written "h0". Ha has two images but only one with an HFR,
  // so its path holds one.
  EXPECT_EQ(count_of(slice(chart, "stroke=\"#a3185a\" d=\"", "\"/>"), "h0"), 1u);
  const std::string stars = slice(chart, "<path class=\"night-stars\" d=\"", "\"/>");
  // The counts are 1000, 900, none, 800. The first two are joined by one line, and the last starts
  // anew with a move, which makes two "M" and one "L".
  EXPECT_EQ(count_of(stars, "M"), 2u) << "broken at the image without a count: " << stars;
  EXPECT_EQ(count_of(stars, "L"), 1u);
  // The largest HFR and the largest star count of the night appear as labels.
  EXPECT_NE(chart.find("HFR 4.00</text>"), std::string::npos);
  EXPECT_NE(chart.find("Stars 1000</text>"), std::string::npos);
  EXPECT_EQ(count_of(chart, "<g class=\"night-af\">"), 1u);
  EXPECT_EQ(count_of(chart, "<g class=\"night-af failed\">"), 1u);
  EXPECT_NE(chart.find("<title>01:00 Autofocus runs</title>"), std::string::npos);
  EXPECT_EQ(count_of(chart, "<g class=\"night-flip\">"), 1u);
  const std::string errors = slice(chart, "<path class=\"night-errors\"", "</path>");
  EXPECT_EQ(count_of(errors, "M"), 2u) << "one tick per minute";
  EXPECT_NE(errors.find("<title>Errors: 6</title>"), std::string::npos);
  EXPECT_NE(chart.find(">20:00</text>"), std::string::npos);
  EXPECT_NE(chart.find(">04:00</text>"), std::string::npos);
  EXPECT_NE(chart.find("HFR &lt;script&gt;x&lt;/script&gt;</li>"), std::string::npos);
  EXPECT_EQ(chart.find("<script"), std::string::npos) << "names stay text";
}

// The 5000 images lie within six seconds of an eight-hour night, about 0.15 of the 700 units. They
// share one place, so the path must not grow with the number of images.
TEST(NightChart, DotsOnTheSamePlaceAreDrawnOnce) {
  Night night = night_with_images();
  night.images.clear();
  for (int i = 0; i < 5000; ++i) {
    night.images.push_back({.second = 9 * 3600 + i % 7, .filter = 0, .hfr = 2.0f, .stars = 100});
  }
  const std::string chart = night_chart(night, "en");
  EXPECT_EQ(count_of(chart, "h0"), 1u);
  // A line needs a second place to go to, so the star path has no "L" either.
  EXPECT_EQ(count_of(slice(chart, "<path class=\"night-stars\" d=\"", "\"/>"), "L"), 0u);
}

TEST(NightChart, NothingToDrawGivesNoChart) {
  Night empty;
  empty.first_time = "2024-01-15T20:00:00";
  empty.last_time = "2024-01-15T23:00:00";
  EXPECT_EQ(night_chart(empty, "de"), "");
  // Here only autofocus runs remain, and their times can't be read. With no start or end of the
  // night either, nothing can be placed on a time axis.
  Night undated = night_with_images();
  undated.first_time.clear();
  undated.last_time.clear();
  undated.images.clear();
  undated.error_minutes.clear();
  undated.flips.clear();
  for (AutofocusRun& run : undated.autofocus_runs) run.start.timestamp = "no time";
  EXPECT_EQ(night_chart(undated, "de"), "");
  // Images without any HFR or star count still mark the night's markers.
  Night no_quality = night_with_images();
  // Both values are cleared in one statement. The images keep their times, so the chart is still
  // drawn, without dots and star line.
  for (NightImage& image : no_quality.images) image.hfr = -1, image.stars = -1;
  const std::string chart = night_chart(no_quality, "de");
  EXPECT_EQ(chart.find("night-hfr\" stroke"), std::string::npos);
  EXPECT_EQ(chart.find("<path class=\"night-stars\""), std::string::npos);
  EXPECT_NE(chart.find("<g class=\"night-flip\">"), std::string::npos);
}

}  // namespace
}  // namespace kessalo
