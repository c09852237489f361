#include "base/parallel.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kessalo {

unsigned default_job_count() {
  return std::max(1u, std::thread::hardware_concurrency());
}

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

  const size_t threads = std::min<size_t>(std::max(1u, jobs), count);
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < threads; ++i) helpers.emplace_back(run);
  run();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kessalo
