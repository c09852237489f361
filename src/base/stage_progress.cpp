/*
 * Counts finished items per stage and merges overlapping stages into one sequence. A StageCounter
 * reports under its own lock; a callback made by in_stage_order stores that report under a second,
 * shared lock, then forwards or holds it. run_fraction places a report within the whole run.
 */
#include "base/stage_progress.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

namespace kessalo {

double run_fraction(const StageProgress& progress) {
  // Stage 3 with 1 of 2 items done gives (3 + 0.5) / 4 = 0.875.
  const double within =
      progress.total > 0
          ? std::clamp(static_cast<double>(progress.done) / static_cast<double>(progress.total),
                       0.0, 1.0)
          : 0.0;
  return (static_cast<double>(progress.stage) + within) / static_cast<double>(RUN_STAGE_COUNT);
}

StageCallback in_stage_order(StageCallback callback) {
  if (!callback) return {};
  struct Order {
    StageCallback callback;
    std::mutex mutex;
    std::array<std::optional<StageProgress>, RUN_STAGE_COUNT> latest;
    size_t shown = 0;  // the stage whose reports go on
  };
  // Shared because std::function needs a copyable target and a mutex cannot be copied.
  auto order = std::make_shared<Order>();
  order->callback = std::move(callback);
  return [order](const StageProgress& progress) {
    const std::lock_guard<std::mutex> lock(order->mutex);
    const auto stage = static_cast<size_t>(progress.stage);
    order->latest[stage] = progress;
    if (stage != order->shown) return;  // a later stage waits
    order->callback(progress);
    // A finished stage hands over to the next, whose latest report, if it
    // has made one, goes on at once.
    while (order->shown + 1 < RUN_STAGE_COUNT) {
      const std::optional<StageProgress>& current = order->latest[order->shown];
      // A total of 0 counts as finished, since 0 < 0 is false.
      if (current->done < current->total) return;
      const std::optional<StageProgress>& next = order->latest[++order->shown];
      // `shown` has already advanced, so that stage's first report will pass straight through.
      if (!next) return;
      order->callback(*next);
    }
  };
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
