// How this works: a run file is an exposure file (exposure_spill.h) of one
// log's exposures in merge order. Merging keeps one record per run in a heap
// ordered newest first; on equal keys the earlier run comes first, which is
// what makes the merge stable. Groups of runs merged into one keep their
// place in the order of the runs, so merging in stages gives the same list.
#include "site/exposure_runs.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <system_error>

#include <fmt/format.h>

namespace kessalo {

namespace {

// Files open at once while merging; well below the limits of every
// platform's C library.
constexpr size_t kMaxOpenRuns = 64;
// Each run is read this much at a time: a merge of many runs would
// otherwise hold a megabyte for each.
constexpr size_t kRunBlockBytes = 64 * 1024;

bool newer(const ExposureRecord& a, const ExposureRecord& b) {
  if (a.timestamp != b.timestamp) return a.timestamp > b.timestamp;
  return a.path > b.path;
}

// Writes the exposures that `next` hands out, until it gives null, into
// the run file `file`.
template <typename Next>
void write_records(const std::filesystem::path& file, Next next) {
  RecordFileWriter writer(file);
  while (const ExposureRecord* record = next()) write_exposure(writer, *record);
  writer.close();
}

// Heap order of the runs: the run whose current exposure comes later in
// the merge sorts first, so that the next one is at the back.
struct ComesLater {
  const std::vector<ExposureRecord>* current;
  bool operator()(size_t a, size_t b) const {
    const ExposureRecord& x = (*current)[a];
    const ExposureRecord& y = (*current)[b];
    if (newer(x, y)) return false;
    if (newer(y, x)) return true;
    return a > b;
  }
};

}  // namespace

void write_exposure_run(const std::filesystem::path& file,
                        const std::vector<ExposureRecord>& exposures) {
  std::vector<size_t> order(exposures.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&exposures](size_t a, size_t b) {
    return newer(exposures[a], exposures[b]);
  });
  size_t written = 0;
  write_records(file, [&]() -> const ExposureRecord* {
    return written < order.size() ? &exposures[order[written++]] : nullptr;
  });
}

void reduce_exposure_runs(std::vector<std::filesystem::path>& runs) {
  while (runs.size() > kMaxOpenRuns) {
    std::vector<std::filesystem::path> merged;
    for (size_t first = 0; first < runs.size(); first += kMaxOpenRuns) {
      const auto begin = runs.begin() + static_cast<std::ptrdiff_t>(first);
      const std::vector<std::filesystem::path> group(
          begin, begin + static_cast<std::ptrdiff_t>(std::min(kMaxOpenRuns, runs.size() - first)));
      std::filesystem::path file = group.front();
      file.replace_filename(fmt::format("{}-{}{}", file.stem().string(), merged.size(),
                                        file.extension().string()));
      {
        MergedExposures merge = open_merged_exposures(group);
        write_records(file, [&merge] { return next_merged_exposure(merge); });
      }
      for (const std::filesystem::path& run : group) {
        std::error_code ignored;  // the spill folder goes at the end of the run anyway
        std::filesystem::remove(run, ignored);
      }
      merged.push_back(std::move(file));
    }
    runs = std::move(merged);
  }
}

MergedExposures open_merged_exposures(const std::vector<std::filesystem::path>& runs) {
  MergedExposures merge;
  merge.current.resize(runs.size());
  merge.files.reserve(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    merge.files.emplace_back(runs[i], EXPOSURE_RECORDS, kRunBlockBytes);
    if (read_exposure(merge.files.back(), merge.current[i])) merge.waiting.push_back(i);
  }
  std::make_heap(merge.waiting.begin(), merge.waiting.end(), ComesLater{&merge.current});
  return merge;
}

const ExposureRecord* next_merged_exposure(MergedExposures& merge) {
  const ComesLater order{&merge.current};
  // The exposure handed out last is replaced by its run's next one only
  // now, so that the caller could use it until this call.
  if (merge.taken != MergedExposures::kNoRun) {
    const size_t run = merge.taken;
    merge.taken = MergedExposures::kNoRun;
    if (read_exposure(merge.files[run], merge.current[run])) {
      merge.waiting.push_back(run);
      std::push_heap(merge.waiting.begin(), merge.waiting.end(), order);
    }
  }
  if (merge.waiting.empty()) return nullptr;
  std::pop_heap(merge.waiting.begin(), merge.waiting.end(), order);
  merge.taken = merge.waiting.back();
  merge.waiting.pop_back();
  return &merge.current[merge.taken];
}

}  // namespace kessalo
