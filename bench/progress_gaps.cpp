// Where a run's time goes and how often its progress bar moves: runs the
// report of a search folder into an output folder, then prints, per stage,
// when its first and last progress report arrived (seconds from the start),
// and the longest stretch in which no stage progress arrived (the bar stood
// still that long), where it fell, and how many reports there were. The
// run's start and end count as reports.
//
// Usage: kessalo_progress_gaps SEARCH_FOLDER OUTPUT_FOLDER [JOBS]
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "base/stage_progress.h"
#include "run/report_run.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kStageNames[] = {"scan", "database", "analysis file", "pages"};

struct Heard {
  Clock::time_point at;
  std::string what;
};

struct StageSpan {
  Clock::time_point first;
  Clock::time_point last;
  int64_t reports = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: kessalo_progress_gaps SEARCH_FOLDER OUTPUT_FOLDER [JOBS]\n");
    return 2;
  }
  const unsigned jobs = argc == 4 ? static_cast<unsigned>(std::atoi(argv[3])) : 0;
  std::mutex mutex;
  std::vector<Heard> heard{{Clock::now(), "start"}};
  std::array<StageSpan, kessalo::RUN_STAGE_COUNT> stages{};
  kessalo::generate_report(argv[1], argv[2], {}, true, false, jobs,
                           [&](const kessalo::StageProgress& progress) {
                             const std::lock_guard<std::mutex> lock(mutex);
                             const auto now = Clock::now();
                             const auto stage = static_cast<size_t>(progress.stage);
                             StageSpan& span = stages[stage];
                             if (span.reports++ == 0) span.first = now;
                             span.last = now;
                             heard.push_back({now, std::string(kStageNames[stage]) + " " +
                                                       std::to_string(progress.done) + "/" +
                                                       std::to_string(progress.total)});
                           });
  heard.push_back({Clock::now(), "end"});
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  const Clock::time_point start = heard.front().at;
  for (size_t stage = 0; stage < stages.size(); ++stage) {
    if (stages[stage].reports == 0) continue;
    std::printf("%-14s %6.2f s to %6.2f s (%.2f s)\n", kStageNames[stage],
                seconds(stages[stage].first - start), seconds(stages[stage].last - start),
                seconds(stages[stage].last - stages[stage].first));
  }
  size_t longest = 1;
  for (size_t i = 1; i < heard.size(); ++i) {
    if (heard[i].at - heard[i - 1].at > heard[longest].at - heard[longest - 1].at) longest = i;
  }
  std::printf("%zu progress reports in %.1f s; longest gap %.2f s, from \"%s\" to \"%s\"\n",
              heard.size() - 2, seconds(heard.back().at - start),
              seconds(heard[longest].at - heard[longest - 1].at), heard[longest - 1].what.c_str(),
              heard[longest].what.c_str());
  return 0;
}
