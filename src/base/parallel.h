// Running the items of a list on several threads. The run's stages use it
// for work whose items do not depend on each other (the scans of different
// logs, the detail pages of different logs); what they produce is kept by
// item index, so the result does not depend on the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace kessalo {

// The number of threads when none is asked for: the number of cores.
unsigned default_job_count();

// Calls `work(i)` for every i in [0, count) on up to `jobs` threads (the
// calling thread is one of them; 1 runs everything on it, in order). Items
// are taken in increasing order, and `take(i)`, when given, runs under a
// lock at the moment item i is taken, so what it reports comes out in item
// order. After a failure no further item is taken; the first failure is
// thrown once every thread has finished.
void for_each_parallel(size_t count, unsigned jobs, const std::function<void(size_t)>& work,
                       const std::function<void(size_t)>& take = {});

// Like for_each_parallel without `take`, for items whose memory use grows
// with a known weight: an item starts only while the weights of the items in
// progress, its own included, stay within `budget`, so that several heavy
// items never run at once. An item heavier than the budget runs when nothing
// else does. Among the items that fit, the heaviest is taken first (the
// lowest index among equals), so the heavy items start early and a thread
// that has to wait for a heavy item's turn takes lighter ones meanwhile.
void for_each_within_budget(std::span<const int64_t> weights, unsigned jobs, int64_t budget,
                            const std::function<void(size_t)>& work);

}  // namespace kessalo
