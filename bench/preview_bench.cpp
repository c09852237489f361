// Time and memory of one preview request for a full-size camera frame: a
// 6000 × 4000 32-bit float FITS file (the program's own renderer) and a
// 6000 × 4000 RGB PNG (the image library's path).
//
// Both images are written into bench/corpus/previews (KESSALO_BENCH_CORPUS
// to move it) on first use and reused afterwards. The image metadata
// database goes to LOCALAPPDATA inside the corpus folder, never to the
// user's.
//
// Benchmarks:
//   BM_FitsPreview, BM_PngPreview  generate_preview_for_image with the
//       preview removed before every iteration, so each one renders. The
//       counter process_peak_MiB is the peak resident size of the built
//       executable making the same preview in a process of its own, which
//       is what a user's request costs (process_baseline_MiB: the same
//       executable printing its version); in-process figures would mix both
//       images and the corpus generation into one high-water mark.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "analysis/fits_cache.h"
#include "preview/fits_test_file.h"
#include "preview/raster_test_file.h"
#include "preview/preview.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct BenchImage {
  fs::path path;
  fs::path preview_folder;
  double image_mib = 0;
  double process_peak_mib = 0;
};

struct Corpus {
  BenchImage fits;
  BenchImage png;
  // The executable's peak when it only prints its version.
  double process_baseline_mib = 0;
};

Corpus& corpus() {
  static Corpus value;
  return value;
}

// A sky background with a gentle gradient, noise and a few hundred stars.
double sky_value(int64_t i) {
  const int64_t x = i % kWidth, y = i / kWidth;
  uint32_t noise = static_cast<uint32_t>(i) * 2654435761u;
  double value = 1200.0 + 0.02 * double(x) + 0.01 * double(y) + double(noise >> 26);
  if ((x * 7919 + y * 104729) % 90001 == 0) value += 40000.0;
  return value;
}

void write_fits(const fs::path& path) {
  fs::path partial = path;
  partial += ".partial";
  std::string bytes = kessalo::testing::fits_image(-32, kWidth, kHeight, sky_value);
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    throw std::runtime_error("cannot write " + partial.string());
  }
  fs::rename(partial, path);
}

void write_png(const fs::path& path) {
  fs::path partial = path;
  partial += ".partial.png";
  // Gradients with a little noise in each channel.
  auto level = [](int x, int y, int channel) {
    const uint32_t noise = static_cast<uint32_t>(y * kWidth + x) * 2654435761u >> 29;
    const int ramp = channel == 0   ? x * 255 / kWidth
                     : channel == 1 ? y * 255 / kHeight
                                    : (x + y) * 255 / (kWidth + kHeight);
    return std::min(255, ramp + static_cast<int>(noise));
  };
  kessalo::testing::write_png(partial, {kWidth, kHeight, 3, 8, level});
  fs::rename(partial, path);
}

// Runs the built executable with `args` under /usr/bin/time and returns its
// peak resident size in MiB, or NaN when it fails. Spawning it directly would
// not do: Linux carries the spawning process's high-water mark over into the
// child, and this process holds the generated images.
double process_peak_mib(const fs::path& folder, const std::vector<std::string>& args) {
  const fs::path report = folder / "time-report.txt";
  std::vector<std::string> command = {"/usr/bin/time",   "-f", "%M", "-o", report.string(),
                                      KESSALO_EXECUTABLE};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (failed || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nan("");
  }
  std::ifstream in(report);
  double kib = std::nan("");
  in >> kib;
  return kib / 1024.0;
}

BenchImage prepare_image(const fs::path& folder, const char* name, void (*write)(const fs::path&)) {
  BenchImage image;
  image.path = folder / name;
  image.preview_folder = folder / (std::string(name) + "-previews");
  if (!fs::exists(image.path)) {
    fmt::print(stderr, "generating {} ...\n", image.path.string());
    write(image.path);
  }
  image.image_mib = static_cast<double>(fs::file_size(image.path)) / (1 << 20);
  const fs::path process_folder = image.preview_folder.string() + "-process";
  fs::remove_all(process_folder);
  image.process_peak_mib = process_peak_mib(
      folder, {"--preview-image", image.path.string(), "--preview-out", process_folder.string()});
  return image;
}

bool prepare_corpus() {
  const char* root_env = std::getenv("KESSALO_BENCH_CORPUS");
  fs::path root = root_env && *root_env ? fs::path(root_env) : fs::path(KESSALO_BENCH_CORPUS_DIR);
  fs::path folder = root / "previews";
  fs::create_directories(folder);
  folder = fs::canonical(folder);
  fs::path local = fs::canonical(root) / "LocalAppData";
  fs::create_directories(local);
  setenv("LOCALAPPDATA", local.c_str(), 1);
  try {
    corpus().process_baseline_mib = process_peak_mib(folder, {"--version"});
    corpus().fits = prepare_image(folder, "frame_6000x4000_float.fits", write_fits);
    corpus().png = prepare_image(folder, "frame_6000x4000.png", write_png);
  } catch (const std::exception& error) {
    fmt::print(stderr, "cannot prepare the preview corpus: {}\n", error.what());
    return false;
  }
  return true;
}

void run_previews(benchmark::State& state, const BenchImage& image) {
  const fs::path target =
      image.preview_folder / kessalo::preview_cache_filename(image.path.string());
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(target);
    state.ResumeTiming();
    benchmark::DoNotOptimize(kessalo::generate_preview_for_image(image.path, image.preview_folder));
  }
  state.counters["image_MiB"] = image.image_mib;
  state.counters["preview_KiB"] = static_cast<double>(fs::file_size(target)) / 1024.0;
  state.counters["process_peak_MiB"] = image.process_peak_mib;
  state.counters["process_baseline_MiB"] = corpus().process_baseline_mib;
}

void BM_FitsPreview(benchmark::State& state) { run_previews(state, corpus().fits); }
BENCHMARK(BM_FitsPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngPreview(benchmark::State& state) { run_previews(state, corpus().png); }
BENCHMARK(BM_PngPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!prepare_corpus()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
