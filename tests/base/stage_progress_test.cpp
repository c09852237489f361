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

// Overlapping stages reach the callback one after another: a later stage's
// reports wait until every earlier one has finished, and then its latest
// goes on at once.
TEST(InStageOrder, PassesLaterStagesOnOnlyOnceTheEarlierOnesAreDone) {
  struct Step {
    StageProgress heard;
    std::vector<std::pair<RunStage, int64_t>> passed;  // stage and done
  };
  const Step steps[] = {
      {{RunStage::scan, 0, 2}, {{RunStage::scan, 0}}},
      {{RunStage::scan, 2, 2}, {{RunStage::scan, 2}}},
      {{RunStage::analysis_file, 0, 4}, {}},  // the database has not begun
      {{RunStage::analysis_file, 2, 4}, {}},
      {{RunStage::database, 0, 2}, {{RunStage::database, 0}}},
      {{RunStage::pages, 0, 3}, {}},
      {{RunStage::pages, 1, 3}, {}},
      {{RunStage::database, 1, 2}, {{RunStage::database, 1}}},
      {{RunStage::database, 2, 2}, {{RunStage::database, 2}, {RunStage::analysis_file, 2}}},
      {{RunStage::pages, 2, 3}, {}},
      {{RunStage::analysis_file, 4, 4}, {{RunStage::analysis_file, 4}, {RunStage::pages, 2}}},
      {{RunStage::pages, 3, 3}, {{RunStage::pages, 3}}},
  };
  std::vector<std::pair<RunStage, int64_t>> passed;
  const StageCallback ordered = in_stage_order([&](const StageProgress& progress) {
    passed.emplace_back(progress.stage, progress.done);
  });
  for (size_t i = 0; i < std::size(steps); ++i) {
    passed.clear();
    ordered(steps[i].heard);
    EXPECT_EQ(passed, steps[i].passed) << "step " << i;
  }
  EXPECT_FALSE(in_stage_order({})) << "no callback, none made";
}

}  // namespace
}  // namespace kessalo
