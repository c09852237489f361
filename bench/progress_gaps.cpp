// How often a run's progress bar moves: runs the report of a search folder
// into an output folder and prints the longest stretch in which no stage
// progress arrived (the bar stood still that long), where it fell, and how
// many reports there were. The run's start and end count as reports.
//
// Usage: kessalo_progress_gaps SEARCH_FOLDER OUTPUT_FOLDER
#include <chrono>
#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kessalo_progress_gaps SEARCH_FOLDER OUTPUT_FOLDER\n");
    return 2;
  }
  std::mutex mutex;
  std::vector<Heard> heard{{Clock::now(), "start"}};
  kessalo::generate_report(argv[1], argv[2], {}, true, false, 0,
                           [&](const kessalo::StageProgress& progress) {
                             const std::lock_guard<std::mutex> lock(mutex);
                             heard.push_back(
                                 {Clock::now(), std::string(kStageNames[static_cast<int>(
                                                    progress.stage)]) +
                                                    " " + std::to_string(progress.done) + "/" +
                                                    std::to_string(progress.total)});
                           });
  heard.push_back({Clock::now(), "end"});
  size_t longest = 1;
  for (size_t i = 1; i < heard.size(); ++i) {
    if (heard[i].at - heard[i - 1].at > heard[longest].at - heard[longest - 1].at) longest = i;
  }
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  std::printf("%zu progress reports in %.1f s; longest gap %.2f s, from \"%s\" to \"%s\"\n",
              heard.size() - 2, seconds(heard.back().at - heard.front().at),
              seconds(heard[longest].at - heard[longest - 1].at), heard[longest - 1].what.c_str(),
              heard[longest].what.c_str());
  return 0;
}
