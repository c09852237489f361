// Running the items of a list on several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "base/parallel.h"

namespace kessalo {
namespace {

TEST(ForEachParallel, RunsEveryItemOnceAndTakesThemInOrder) {
  for (unsigned jobs : {1u, 2u, 8u}) {
    std::vector<std::atomic<int>> runs(100);
    std::vector<size_t> taken;  // appended under the lock of for_each_parallel
    for_each_parallel(
        runs.size(), jobs, [&](size_t i) { ++runs[i]; }, [&](size_t i) { taken.push_back(i); });
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i], 1) << "item " << i << ", jobs " << jobs;
      EXPECT_EQ(taken[i], i) << "jobs " << jobs;
    }
  }
  for_each_parallel(0, 4, [](size_t) { FAIL() << "no items, no calls"; });
}

TEST(ForEachParallel, TheFirstFailureEndsTheRunAndIsThrown) {
  for (unsigned jobs : {1u, 3u}) {
    std::atomic<size_t> started = 0;
    EXPECT_THROW(for_each_parallel(1000, jobs,
                                   [&](size_t i) {
                                     ++started;
                                     if (i == 5) throw std::runtime_error("item 5");
                                   }),
                 std::runtime_error);
    // On one thread nothing after the failing item runs.
    if (jobs == 1) {
      EXPECT_EQ(started, 6u);
    }
  }
  EXPECT_THROW(for_each_parallel(
                   3, 2, [](size_t) {},
                   [](size_t i) {
                     if (i == 1) throw std::logic_error("take 1");
                   }),
               std::logic_error);
}

}  // namespace
}  // namespace kessalo
