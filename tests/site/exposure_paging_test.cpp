// Spreading a long list of exposure rows over pages, and reading the rows of
// many logs back merged newest first.
#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "site/exposure_paging.h"
#include "site/exposure_runs.h"
#include "test_support.h"

namespace kessalo {
namespace {

// What a test expects of one page: its row count and its smallest and largest day. The defaulted
// equality lets a single EXPECT_EQ compare whole lists of pages.
struct Span {
  size_t count;
  std::string first;
  std::string last;
  bool operator==(const Span&) const = default;
};

// googletest prints through this when a comparison fails, so a page reads as "4 [d1..d2]" rather
// than as raw bytes.
std::ostream& operator<<(std::ostream& out, const Span& span) {
  return out << span.count << " [" << span.first << ".." << span.last << "]";
}

// Feeds the days one row at a time, in the given order, to a single paging and then finishes it.
// Finishing takes the paging by move, so no row can be added after that.
std::vector<Span> pages_of(const std::vector<std::string>& days, size_t limit) {
  ExposurePaging paging;
  paging.row_limit = limit;
  for (const std::string& day : days) add_exposure_page_row(paging, day);
  std::vector<Span> spans;
  for (const ExposurePageSpan& page : finish_exposure_paging(std::move(paging))) {
    spans.push_back({page.count, page.first_day, page.last_day});
  }
  return spans;
}

// "a" x 3 -> {"a", "a", "a"}
std::vector<std::string> days(std::initializer_list<std::pair<const char*, int>> runs) {
  std::vector<std::string> list;
  // A count of 0 adds nothing. A negative count would turn into a huge size_t, so the cases use
  // positive ones.
  for (const auto& [day, count] : runs) list.insert(list.end(), static_cast<size_t>(count), day);
  return list;
}

// All cases run with a limit of 4, so half full means two rows. With d3 x 2 and d2 x 3 the page
// already holds two rows and d2 moves on whole, giving pages of 2 and 3. With d3 x 1 and d2 x 4
// one row would be too few, so the page takes three rows of d2 and leaves one for the next.
TEST(ExposurePaging, FillsPagesWithWholeDaysUnlessThatLeavesThemLessThanHalfFull) {
  struct Case {
    std::string_view label;
    std::vector<std::string> days;
    std::vector<Span> pages;
  };
  const std::vector<Case> cases = {
      {"no rows: one empty page", {}, {{0, "", ""}}},
      {"up to the limit: one page", days({{"d2", 2}, {"d1", 2}}), {{4, "d1", "d2"}}},
      {"a day that would cross the end moves on whole",
       days({{"d3", 2}, {"d2", 3}}),
       {{2, "d3", "d3"}, {3, "d2", "d2"}}},
      {"a page less than half full takes part of the next day",
       days({{"d3", 1}, {"d2", 4}}),
       {{4, "d2", "d3"}, {1, "d2", "d2"}}},
      {"a day longer than a page is split",
       days({{"d1", 9}}),
       {{4, "d1", "d1"}, {4, "d1", "d1"}, {1, "d1", "d1"}}},
      {"a page ending with its day starts the next with a new day",
       days({{"d3", 4}, {"d2", 1}}),
       {{4, "d3", "d3"}, {1, "d2", "d2"}}},
      {"rows without a day widen no range",
       days({{"d2", 1}, {"", 2}}),
       {{3, "d2", "d2"}}},
      {"only rows without a day", days({{"", 5}}), {{4, "", ""}, {1, "", ""}}},
      {"days in any order give the smallest and largest",
       days({{"d1", 1}, {"d3", 1}, {"d2", 1}}),
       {{3, "d1", "d3"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(pages_of(c.days, 4), c.pages) << c.label;
}

TEST(ExposurePaging, EveryRowLandsOnOnePageOfAtMostTheLimit) {
  // A fixed start value makes the same lists on every run, so a failure can be repeated. The state
  // carries on from one limit to the next, which gives each limit a list of its own.
  uint64_t state = 7;
  for (const size_t limit : {1u, 2u, 3u, 10u}) {
    std::vector<std::string> list;
    for (int i = 0; i < 500; ++i) {
      // The unsigned product and sum wrap modulo 2^64, which is well defined and wanted here.
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      // The top four bits give 0 to 15, so the divisor is 1 to 16. At i = 100 with top bits 3 the
      // day is 999 - 100 / 4 = 974. The quotient stays below 500, so a day has three digits, and
      // the changing divisor makes days jump back and forth.
      list.push_back(fmt::format("d{:03}", 999 - static_cast<uint64_t>(i) / (1 + (state >> 60))));
    }
    size_t total = 0;
    for (const Span& page : pages_of(list, limit)) {
      // An empty page is allowed only for a list without rows, and this list has 500.
      EXPECT_GE(page.count, 1u) << limit;
      EXPECT_LE(page.count, limit) << limit;
      total += page.count;
    }
    EXPECT_EQ(total, list.size()) << limit;
  }
}

// The page without days adds its row to the count, 3 + 1 + 2 = 6, but its empty strings must not
// become the first day.
TEST(ExposurePagesRange, SpansTheDaysOfEveryPage) {
  const ExposurePageSpan range =
      exposure_pages_range({{3, "2024-01-05", "2024-01-09"}, {1, "", ""}, {2, "2024-01-01", "2024-01-02"}});
  EXPECT_EQ(range.count, 6u);
  EXPECT_EQ(range.first_day, "2024-01-01");
  EXPECT_EQ(range.last_day, "2024-01-09");
}

ExposureRecord image(std::string timestamp, std::string path, int64_t tag) {
  ExposureRecord record;
  record.timestamp = std::move(timestamp);
  record.path = std::move(path);
  record.gain = std::to_string(tag);  // tells equal keys apart
  record.message_count = tag;
  return record;
}

// Takes the paths by value, so the caller's list still names the original files whatever the
// reduction does to this copy. The stage test relies on that when it looks for its first run
// afterwards.
std::vector<std::tuple<std::string, std::string, std::string>> merged(
    std::vector<std::filesystem::path> runs) {
  reduce_exposure_runs(runs);
  std::vector<std::tuple<std::string, std::string, std::string>> out;
  MergedExposures merge = open_merged_exposures(runs);
  // A null pointer ends the merge. The fields are copied out before the next call, so the result
  // doesn't depend on how long a returned record stays valid.
  while (const ExposureRecord* item = next_merged_exposure(merge)) {
    out.emplace_back(item->timestamp, item->path, item->gain);
  }
  return out;
}

TEST(ExposureRuns, MergeAsTheStableSortOfAllRunsNewestFirstAlsoInStages) {
  testing::ScopedTempDir dir;
  // 150 runs, more than are opened at once, with many equal keys across
  // and within runs.
  std::vector<std::filesystem::path> runs;
  std::vector<std::tuple<std::string, std::string, std::string>> expected;
  int64_t tag = 0;
  for (int run = 0; run < 150; ++run) {
    std::vector<ExposureRecord> items;
    for (int i = 0; i < 40; ++i) {
      // Five days, three hours and four paths make 60 keys for 6000 images, so most of the order
      // is decided by ties. Run 1 with i = 0 gives 1 + 7 % 5 = 3, the key 2024-01-03T20 with p0.
      items.push_back(image(fmt::format("2024-01-{:02}T2{}", 1 + (run * 7 + i) % 5, i % 3),
                            fmt::format("p{}", i % 4), ++tag));
      items.back().content = "not kept";
    }
    for (const ExposureRecord& item : items) {
      // Collected in run order and then in item order, which is the order ties must keep in the
      // merge.
      expected.emplace_back(item.timestamp, item.path, item.gain);
    }
    runs.push_back(dir / fmt::format("run-{}.bin", run));
    write_exposure_run(runs.back(), items);
  }
  // Compares timestamp and path only, both descending, so p3 comes before p0 at the same time. The
  // gain stays out of it: it shows whether images with equal keys kept their order.
  std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) > std::tie(std::get<0>(b), std::get<1>(b));
  });
  EXPECT_EQ(merged(runs), expected);
  EXPECT_FALSE(std::filesystem::exists(runs[0])) << "merged runs are deleted";
}

TEST(ExposureRuns, KeepEveryShownValue) {
  testing::ScopedTempDir dir;
  ExposureRecord full = image("2024-01-01T20:00:00", "C:\\Grüße\\a.fits", 3);
  full.frame_type = "LIGHT";
  full.exposure = "300";
  full.filter_name = "Ha";
  full.offset = "10";
  full.binning = "2x2";
  full.width = "6248";
  full.height = "4176";
  // The default record has an empty timestamp, the smallest key, so it has to come back after the
  // full one.
  write_exposure_run(dir / "run.bin", {full, ExposureRecord{}});
  MergedExposures merge = open_merged_exposures({dir / "run.bin"});
  const ExposureRecord* back = next_merged_exposure(merge);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::tie(back->timestamp, back->path, back->frame_type, back->exposure,
                     back->filter_name, back->gain, back->offset, back->binning, back->width,
                     back->height, back->message_count),
            std::tie(full.timestamp, full.path, full.frame_type, full.exposure, full.filter_name,
                     full.gain, full.offset, full.binning, full.width, full.height,
                     full.message_count));
  ASSERT_NE(next_merged_exposure(merge), nullptr) << "the empty exposure comes last";
  EXPECT_EQ(next_merged_exposure(merge), nullptr);
}

TEST(ExposureRuns, ACutRunFileIsAnErrorNamingIt) {
  testing::ScopedTempDir dir;
  const auto file = dir / "run.bin";
  write_exposure_run(file, {image("t", "p", 1), image("t", "q", 2)});
  // Three bytes less leave the file present but its end incomplete, which must not pass for a
  // normal end of the run.
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - 3);
  try {
    MergedExposures merge = open_merged_exposures({file});
    // Reads to the end because the error may show up only at the damaged part. Opening is inside
    // the try as well, so either step may report it.
    while (next_merged_exposure(merge) != nullptr) {
    }
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
  }
  // A file that doesn't exist fails on opening, before any record is asked for.
  EXPECT_THROW(open_merged_exposures({dir / "missing.bin"}), std::runtime_error);
}

}  // namespace
}  // namespace kessalo
