// How this works: a run file is a sequence of records, each the shown texts
// of one exposure as length-prefixed byte strings followed by its message
// count. Merging keeps one record per run in a heap ordered newest first;
// on equal keys the earlier run comes first, which is what makes the merge
// stable. Groups of runs merged into one keep their place in the order of
// the runs, so merging in stages gives the same list.
#include "site/exposure_runs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

// Files open at once while merging; well below the limits of every
// platform's C library.
constexpr size_t kMaxOpenRuns = 64;
constexpr size_t kFlushBytes = 1 << 20;

using TextField = std::string ExposureRecord::*;
constexpr std::array<TextField, 10> kShownFields = {
    &ExposureRecord::timestamp, &ExposureRecord::path,    &ExposureRecord::frame_type,
    &ExposureRecord::exposure,  &ExposureRecord::filter_name, &ExposureRecord::gain,
    &ExposureRecord::offset,    &ExposureRecord::binning, &ExposureRecord::width,
    &ExposureRecord::height};

template <typename Number>
void append_number(std::string& out, Number value) {
  char bytes[sizeof(Number)];
  std::memcpy(bytes, &value, sizeof(Number));
  out.append(bytes, sizeof(Number));
}

void append_record(std::string& out, const ExposureRecord& record) {
  for (TextField field : kShownFields) {
    const std::string& text = record.*field;
    append_number(out, static_cast<uint32_t>(text.size()));
    out += text;
  }
  append_number(out, record.message_count);
}

[[noreturn]] void throw_unreadable(const std::filesystem::path& file) {
  throw std::runtime_error(
      fmt::format("cannot read the exposures kept in {}", platform::path_text(file)));
}

template <typename Number>
bool read_number(std::istream& in, Number& value) {
  return static_cast<bool>(in.read(reinterpret_cast<char*>(&value), sizeof(Number)));
}

// The next record of `in` into `record`; false at the end of the file.
// Throws when the file ends inside a record.
bool read_record(std::istream& in, ExposureRecord& record, const std::filesystem::path& file) {
  uint32_t length = 0;
  for (size_t i = 0; i < kShownFields.size(); ++i) {
    if (!read_number(in, length)) {
      if (i == 0 && in.eof() && in.gcount() == 0) return false;
      break;
    }
    std::string& text = record.*kShownFields[i];
    text.resize(length);
    if (!in.read(text.data(), length)) break;
    if (i + 1 == kShownFields.size() && read_number(in, record.message_count)) return true;
  }
  throw_unreadable(file);
}

bool newer(const ExposureRecord& a, const ExposureRecord& b) {
  if (a.timestamp != b.timestamp) return a.timestamp > b.timestamp;
  return a.path > b.path;
}

// Writes the exposures that `next` hands out, until it gives null, into
// the run file `file`.
template <typename Next>
void write_records(const std::filesystem::path& file, Next next) {
  replace_file(file, [&next](std::ostream& out) {
    std::string text;
    while (const ExposureRecord* record = next()) {
      append_record(text, *record);
      if (text.size() >= kFlushBytes) flush_text(out, text);
    }
    flush_text(out, text);
  });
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
  merge.runs = runs;
  merge.current.resize(runs.size());
  merge.files.reserve(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    std::ifstream& file = merge.files.emplace_back(runs[i], std::ios::binary);
    if (!file) throw_unreadable(runs[i]);
    if (read_record(file, merge.current[i], runs[i])) merge.waiting.push_back(i);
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
    if (read_record(merge.files[run], merge.current[run], merge.runs[run])) {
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
