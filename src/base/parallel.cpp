#include "base/parallel.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kessalo {

unsigned default_job_count() {
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// Runs `run` on up to `jobs` threads but never more than `count`, the
// calling thread being one of them, and returns when all have returned.
void run_on_threads(size_t count, unsigned jobs, const std::function<void()>& run) {
  const size_t threads = std::min<size_t>(std::max(1u, jobs), count);
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < threads; ++i) helpers.emplace_back(run);
  run();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace

void for_each_parallel(size_t count, unsigned jobs, const std::function<void(size_t)>& work,
                       const std::function<void(size_t)>& take) {
  std::mutex mutex;
  size_t next = 0;
  std::exception_ptr failure;

  auto run = [&] {
    for (;;) {
      size_t item;
      {
        std::lock_guard lock(mutex);
        if (failure || next == count) return;
        item = next++;
        try {
          if (take) take(item);
        } catch (...) {
          failure = std::current_exception();
          return;
        }
      }
      try {
        work(item);
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
        return;
      }
    }
  };

  run_on_threads(count, jobs, run);
  if (failure) std::rethrow_exception(failure);
}

void for_each_within_budget(std::span<const int64_t> weights, unsigned jobs, int64_t budget,
                            const std::function<void(size_t)>& work) {
  // Heaviest first: the heavy items, which may have to run one after
  // another, start early, and the light ones fill the other threads.
  std::vector<size_t> order(weights.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&weights](size_t a, size_t b) { return weights[a] > weights[b]; });
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<char> taken(weights.size(), 0);
  size_t first_pending = 0;  // every item of `order` before it is taken
  size_t running = 0;
  int64_t in_progress = 0;
  std::exception_ptr failure;

  // The next item that may start now, or nothing while none fits.
  auto next_fitting = [&]() -> std::optional<size_t> {
    while (first_pending < order.size() && taken[order[first_pending]]) ++first_pending;
    for (size_t at = first_pending; at < order.size(); ++at) {
      const size_t i = order[at];
      if (!taken[i] && (running == 0 || in_progress + weights[i] <= budget)) return i;
    }
    return std::nullopt;
  };

  auto run = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      std::optional<size_t> item;
      finished.wait(lock, [&] {
        if (failure || first_pending == weights.size()) return true;
        item = next_fitting();
        return item.has_value() || first_pending == weights.size();
      });
      if (failure || !item) return;
      taken[*item] = 1;
      ++running;
      in_progress += weights[*item];
      lock.unlock();
      std::exception_ptr error;
      try {
        work(*item);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      --running;
      in_progress -= weights[*item];
      if (error && !failure) failure = error;
      finished.notify_all();
    }
  };

  run_on_threads(weights.size(), jobs, run);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kessalo
