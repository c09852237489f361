#include "base/stage_progress.h"

#include <algorithm>
#include <utility>

namespace kessalo {

double run_fraction(const StageProgress& progress) {
  const double within =
      progress.total > 0
          ? std::clamp(static_cast<double>(progress.done) / static_cast<double>(progress.total),
                       0.0, 1.0)
          : 0.0;
  return (static_cast<double>(progress.stage) + within) / static_cast<double>(RUN_STAGE_COUNT);
}

StageCounter::StageCounter(StageCallback callback, RunStage stage, int64_t total)
    : callback_(std::move(callback)), progress_{stage, 0, total} {
  if (callback_) callback_(progress_);
}

void StageCounter::finish_one() {
  if (!callback_) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  ++progress_.done;
  callback_(progress_);
}

}  // namespace kessalo
