#include "base/stage_progress.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kessalo {
namespace {

TEST(StageProgress, EveryStageIsAQuarterOfTheRun) {
  struct Case {
    StageProgress progress;
    double fraction;
  };
  const Case cases[] = {
      {{RunStage::scan, 0, 40}, 0.0},
      {{RunStage::scan, 20, 40}, 0.125},
      {{RunStage::database, 0, 0}, 0.25},  // nothing to count
      {{RunStage::analysis_file, 3, 3}, 0.75},
      {{RunStage::pages, 9, 10}, 0.975},
      {{RunStage::pages, 12, 10}, 1.0},  // never beyond the end
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(run_fraction(c.progress), c.fraction)
        << static_cast<int>(c.progress.stage) << " " << c.progress.done << "/" << c.progress.total;
  }
}

// Items finished on several threads arrive as one count after another, each
// once, starting from the 0 reported when the stage begins.
TEST(StageCounter, CountsFromManyThreadsArriveInOrder) {
  std::vector<int64_t> seen;
  const StageCallback record = [&](const StageProgress& progress) {
    EXPECT_EQ(progress.stage, RunStage::pages);
    EXPECT_EQ(progress.total, 400);
    seen.push_back(progress.done);
  };
  {
    StageCounter counter(record, RunStage::pages, 400);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 100; ++i) counter.finish_one();
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  ASSERT_EQ(seen.size(), 401u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<int64_t>(i));

  StageCounter silent({}, RunStage::scan, 3);
  silent.finish_one();  // no callback: nothing to call, nothing to fail
}

}  // namespace
}  // namespace kessalo
