// Throughput and memory of the scan of one large log without rows, the path
// that the report run takes for every log above the row limit.
//
// The log (about 300 MiB, KESSALO_BENCH_LOG_MB to change) is written by our
// own generator into bench/corpus/NINA/Logs (KESSALO_BENCH_CORPUS to move
// it) and reused while it has the expected size. It is written in a child
// process so that the generator's memory never enters the peak resident
// size measured here. The image metadata database of the scan goes to
// LOCALAPPDATA inside the corpus folder, never to the user's.
//
// Benchmarks:
//   BM_ScanLogWithoutRows  scan_log(path, folder, false): MB/s and the peak
//                          resident memory above the baseline before the
//                          first benchmark (it runs first).
//   BM_ReadLinesOnly       the line reader alone (reading, splitting, UTF-8
//                          check): the floor under the scan's cost.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "analysis/line_reader.h"
#include "analysis/log_scan.h"
#include "log_generator.h"

namespace {

namespace fs = std::filesystem;

// Reused logs may be this much larger than asked: the generator stops at
// the first block boundary past its target.
constexpr uint64_t kSizeSlack = uint64_t{4} << 20;

struct BenchLog {
  fs::path search_folder;
  fs::path path;
  uint64_t size = 0;
  // The process's resident size before the first benchmark. ru_maxrss is a
  // high-water mark for the whole process, so every peak is measured
  // against this one baseline; later repetitions report the same peak.
  double baseline_rss_mib = 0;
};

BenchLog& bench_log() {
  static BenchLog log;
  return log;
}

uint64_t env_number(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  return std::strtoull(text, nullptr, 10);
}

kessalo::loggen::LogProfile bench_profile(uint64_t bytes) {
  kessalo::loggen::LogProfile profile;
  profile.seed = 300;
  profile.target_bytes = bytes;
  profile.start = {2024, 3, 1, 20, 15, 2};
  profile.version = "3.0.0.2017";
  profile.pid = 7040;
  profile.chatter_ms = 250;  // DEBUG-level polling, as in the large real logs
  profile.incident_per_mille = 40;
  return profile;
}

double max_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

// Generates the log in a child process; returns false on failure.
bool generate(const fs::path& path, const kessalo::loggen::LogProfile& profile) {
  fs::path partial = path;
  partial += ".partial";
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    try {
      kessalo::loggen::write_log_file(partial, profile);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "generating %s failed: %s\n", partial.c_str(), error.what());
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return false;
  }
  std::error_code error;
  fs::rename(partial, path, error);
  return !error;
}

bool prepare_log() {
  const char* root_env = std::getenv("KESSALO_BENCH_CORPUS");
  fs::path root = root_env && *root_env ? fs::path(root_env) : fs::path(KESSALO_BENCH_CORPUS_DIR);
  uint64_t bytes = env_number("KESSALO_BENCH_LOG_MB", 300) << 20;
  kessalo::loggen::LogProfile profile = bench_profile(bytes);

  fs::create_directories(root / "NINA" / "Logs");
  root = fs::canonical(root);
  fs::path path = root / "NINA" / "Logs" / kessalo::loggen::log_file_name(profile);
  std::error_code error;
  uint64_t size = fs::file_size(path, error);
  if (error || size < bytes || size >= bytes + kSizeSlack) {
    fmt::print(stderr, "generating {} ({} MiB) ...\n", path.string(), bytes >> 20);
    if (!generate(path, profile)) {
      fmt::print(stderr, "cannot generate {}\n", path.string());
      return false;
    }
    size = fs::file_size(path);
  }
  fmt::print(stderr, "log: {} ({:.1f} MiB)\n", path.string(), static_cast<double>(size) / (1 << 20));

  // The scan opens the image metadata database below LOCALAPPDATA.
  fs::path local = root / "LocalAppData";
  fs::create_directories(local);
  setenv("LOCALAPPDATA", local.c_str(), 1);

  bench_log() = {root, path, size, max_rss_mib()};
  return true;
}

void BM_ScanLogWithoutRows(benchmark::State& state) {
  const BenchLog& log = bench_log();
  kessalo::LogReport last;
  for (auto _ : state) {
    kessalo::LogReport report = kessalo::scan_log(log.path, log.search_folder, false);
    benchmark::DoNotOptimize(report.line_count);
    last = std::move(report);
  }
  double peak = max_rss_mib();
  if (!last.unreadable.empty()) {
    state.SkipWithError(last.unreadable.c_str());
    return;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(log.size));
  state.counters["log_MiB"] = static_cast<double>(log.size) / (1 << 20);
  state.counters["lines"] = static_cast<double>(last.line_count);
  state.counters["problems"] = static_cast<double>(last.issue_total + last.info_problem_total);
  state.counters["exposures"] = static_cast<double>(last.successful_exposures.size());
  state.counters["rss_baseline_MiB"] = log.baseline_rss_mib;
  state.counters["peak_rss_above_baseline_MiB"] = peak - log.baseline_rss_mib;
}
BENCHMARK(BM_ScanLogWithoutRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadLinesOnly(benchmark::State& state) {
  const BenchLog& log = bench_log();
  int64_t lines = 0;
  for (auto _ : state) {
    lines = 0;
    kessalo::read_lines_from_file(log.path, [&](std::string_view line) {
      benchmark::DoNotOptimize(line.data());
      ++lines;
    });
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(log.size));
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ReadLinesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!prepare_log()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
