// How far a report run is, told beside its progress lines (whose words stay
// as they are, since scripts read them): the stage the run is in and how
// many of that stage's items are done. The window draws its progress bar
// from it, and so does the command line on a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kessalo {

// The stages of a run in the order it passes them.
enum class RunStage : uint8_t {
  scan,           // logs scanned or taken over, of all logs found
  database,       // reports whose images went into the image metadata database
  analysis_file,  // reports whose exposures are compacted, and reports written into the
                  // analysis file
  pages,          // logs whose pages are written, and the summary pages
};
inline constexpr size_t RUN_STAGE_COUNT = 4;

struct StageProgress {
  RunStage stage = RunStage::scan;
  int64_t done = 0;
  int64_t total = 0;  // 0 when the stage has nothing to count
};

// Receives the progress of a run, one call at a time, on any of its threads;
// within a stage `done` never decreases.
using StageCallback = std::function<void(const StageProgress&)>;

// The part of the whole run that is done, from 0 to 1: every stage counts
// the same, and within a stage its items do.
double run_fraction(const StageProgress& progress);

// A callback that passes the progress of a run whose stages overlap (the
// data files are written beside the pages) on to `callback` in stage order,
// so that what it draws only moves forward: a stage's progress goes on only
// once every earlier stage has reported and finished, and the moment the
// last of them finishes, the latest progress of the next stage goes on.
// Safe to call from several threads; calls `callback` under its own lock.
StageCallback in_stage_order(StageCallback callback);

// Counts the finished items of one stage on any number of threads and
// reports each new count, starting with 0 when it is made. Reports go out
// one at a time under the counter's lock, so `done` arrives in order. A
// counter without a callback counts nothing.
class StageCounter {
 public:
  StageCounter(StageCallback callback, RunStage stage, int64_t total);
  StageCounter(const StageCounter&) = delete;
  StageCounter& operator=(const StageCounter&) = delete;

  // One more item of the stage is finished.
  void finish_one();

 private:
  const StageCallback callback_;
  StageProgress progress_;
  std::mutex mutex_;
};

}  // namespace kessalo
