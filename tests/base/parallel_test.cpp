// Running the items of a list on several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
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

TEST(ForEachWithinBudget, HeavyItemsNeverRunTogetherAndLightOnesFillIn) {
  // Two items over the budget, ones that fit beside each other, and a run of
  // light ones. A light item waits until some second item has run beside
  // it, so that the threads' overlap does not hang on timing: without it the
  // wait ends only at its bound and the overlap check below fails.
  const std::vector<int64_t> weights = {30, 40, 30, 5, 5, 25, 1, 1, 1, 1, 1, 1, 60, 0, 0};
  const int64_t budget = 32;
  for (unsigned jobs : {1u, 2u, 4u}) {
    std::mutex mutex;
    std::condition_variable overlapped;
    std::vector<int> runs(weights.size(), 0);
    int64_t in_progress = 0, largest_sum = 0;
    size_t running = 0, most_running = 0;
    bool heavy_shared = false;
    for_each_within_budget(weights, jobs, budget, [&](size_t i) {
      std::unique_lock lock(mutex);
      ++runs[i];
      in_progress += weights[i];
      ++running;
      most_running = std::max(most_running, running);
      if (weights[i] > budget && running > 1) heavy_shared = true;
      if (running > 1) largest_sum = std::max(largest_sum, in_progress);
      overlapped.notify_all();
      if (jobs > 1 && weights[i] == 1) {
        overlapped.wait_for(lock, std::chrono::seconds(10), [&] { return most_running > 1; });
      }
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      lock.lock();
      in_progress -= weights[i];
      --running;
    });
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], 1) << "item " << i;
    EXPECT_LE(largest_sum, budget) << "jobs " << jobs;
    EXPECT_FALSE(heavy_shared) << "jobs " << jobs;
    EXPECT_LE(most_running, jobs);
    if (jobs > 1) {
      EXPECT_GT(most_running, 1u) << "light items should overlap";
    }
  }
}

TEST(ForEachWithinBudget, TheFirstFailureEndsTheRunAndIsThrown) {
  const std::vector<int64_t> weights(50, 1);
  for (unsigned jobs : {1u, 3u}) {
    std::atomic<size_t> started = 0;
    EXPECT_THROW(for_each_within_budget(weights, jobs, 2,
                                        [&](size_t i) {
                                          ++started;
                                          if (i == 4) throw std::runtime_error("item 4");
                                        }),
                 std::runtime_error);
    // Equal weights keep the list order; on one thread nothing after the
    // failing item runs.
    if (jobs == 1) {
      EXPECT_EQ(started, 5u);
    }
  }
  for_each_within_budget({}, 4, 1, [](size_t) { FAIL() << "no items, no calls"; });
}

}  // namespace
}  // namespace kessalo
