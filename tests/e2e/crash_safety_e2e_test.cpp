// Kills the built executable (SIGKILL) at points of a run and runs it again
// undisturbed: the second run succeeds and gives what a run that was never
// disturbed gives, and an analysis file, whenever there is one, is whole.
//
// The kill points are found without timing: the scan of the large log by
// its progress line, the pages by the first file below de/logs, and the
// analysis file by the appearance of its temporary file.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "base/json.h"
#include "log_generator.h"
#include "run/analysis_cache.h"
#include "test_support.h"

namespace kessalo {
namespace {

namespace fs = std::filesystem;
using testing::KessaloProcess;
using testing::read_file;
using testing::RunResult;

// The analysis file without the time it was written; nullopt when it does
// not parse.
std::optional<Json> analysis_in(const fs::path& out) {
  Json data = Json::parse(read_file(out / REPORT_CACHE), nullptr, /*allow_exceptions=*/false);
  if (data.is_discarded() || !data.is_object()) return std::nullopt;
  data.erase("generated");
  return data;
}

class CrashSafety : public ::testing::Test {
 protected:
  // A large log above the row limit and five smaller ones with rows, whose
  // pages take a while to write; the same bytes on every machine. CTest
  // makes them once for the suite (crash_safety_setup.cmake) and names the
  // folder in KESSALO_CRASH_SAFETY_CORPUS; run alone, the suite makes them.
  static void SetUpTestSuite() {
    if (const char* made = std::getenv("KESSALO_CRASH_SAFETY_CORPUS")) {
      corpus_ = made;
      ASSERT_TRUE(fs::exists(corpus_ / "complete")) << "no corpus in " << corpus_;
    } else {
      own_corpus_ = new testing::ScopedTempDir;
      corpus_ = own_corpus_->path();
      loggen::CorpusProfile profile;
      profile.total_bytes = uint64_t{40} << 20;
      profile.large_log_bytes = {uint64_t{30} << 20};
      loggen::write_corpus(root(), profile);
      const RunResult result = run(reference());
      ASSERT_EQ(result.status, 0) << result.err;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root())) {
      if (entry.is_regular_file() &&
          (large_log_.empty() || entry.file_size() > fs::file_size(large_log_))) {
        large_log_ = entry.path();
      }
    }
  }
  static void TearDownTestSuite() { delete own_corpus_; }

  static fs::path reference() { return corpus_ / "reference" / "report"; }
  static fs::path root() { return corpus_ / "search"; }
  static std::vector<std::string> args(const fs::path& out) {
    return {"--cli", "--root", root().string(), "--out", out.string()};
  }
  // Each run has a database of its own; the reference run's is shared.
  static std::vector<std::string> env(const fs::path& out) {
    return {"LOCALAPPDATA=" + (out.parent_path() / "local").string()};
  }
  static RunResult run(const fs::path& out) { return KessaloProcess(args(out), env(out)).wait(); }

  // After a kill: the analysis file parses when it exists; then an
  // undisturbed run gives the reference's analysis and files. Keys are
  // compared without their order, which differs for a log taken over from
  // the analysis file (see KeyOrderAfterAKill).
  void expect_recovery(const fs::path& report, std::string_view point) const {
    if (fs::exists(report / REPORT_CACHE)) {
      EXPECT_TRUE(analysis_in(report)) << point << ": the analysis file left behind does not parse";
    }
    const RunResult again = run(report);
    ASSERT_EQ(again.status, 0) << point << ": " << again.err;
    const auto expected = analysis_in(reference());
    const auto got = analysis_in(report);
    ASSERT_TRUE(expected && got) << point;
    EXPECT_EQ(nlohmann::json::parse(got->dump()), nlohmann::json::parse(expected->dump()))
        << point << ": the analysis differs from an undisturbed run";
    EXPECT_EQ(testing::files_below(report), testing::files_below(reference()))
        << point;
  }

  testing::ScopedTempDir dir;
  fs::path out = dir / "report";

  static testing::ScopedTempDir* own_corpus_;
  static fs::path corpus_;
  static fs::path large_log_;
};

testing::ScopedTempDir* CrashSafety::own_corpus_ = nullptr;
fs::path CrashSafety::corpus_;
fs::path CrashSafety::large_log_;

TEST_F(CrashSafety, KilledWhileScanningTheLargeLog) {
  const std::string scan_line =
      "scan " + large_log_.lexically_relative(root()).string() + " (";
  KessaloProcess child(args(out), env(out));
  ASSERT_TRUE(child.wait_until([&] { return child.out().find(scan_line) != std::string::npos; }))
      << child.wait().out;
  child.kill();
  EXPECT_EQ(child.wait().status, 128 + SIGKILL);
  expect_recovery(out, "scan");
}

TEST_F(CrashSafety, KilledWhileWritingPages) {
  KessaloProcess child(args(out), env(out));
  ASSERT_TRUE(child.wait_until([&] { return !testing::files_below(out / "de/logs").empty(); }))
      << child.wait().out;
  child.kill();
  EXPECT_EQ(child.wait().status, 128 + SIGKILL);
  expect_recovery(out, "pages");
}

// A previous analysis file stays as it was, or is replaced whole, when the
// run writing the next one dies the moment its temporary file appears; what
// a dead run wrote stays in its temporary file, which the next run removes.
TEST_F(CrashSafety, KilledWhileWritingTheAnalysisFile) {
  ASSERT_EQ(run(out).status, 0);
  // A run leaves a file alone that already holds what it would write; an
  // older time of writing makes this one differ from the next run's.
  std::string previous = read_file(out / REPORT_CACHE);
  const std::string generated = "\"generated\": \"";
  const size_t stamp = previous.find(generated);
  ASSERT_NE(stamp, std::string::npos);
  previous.replace(stamp + generated.size(), 19, "2000-01-01T00:00:00");
  testing::write_file(out / REPORT_CACHE, previous);
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, out.c_str(), IN_CREATE), 0);

  KessaloProcess child(args(out), env(out));
  const std::string prefix = std::string(REPORT_CACHE) + ".";
  bool seen = false;
  for (pollfd ready{watch, POLLIN, 0}; !seen && poll(&ready, 1, 300000) > 0;) {
    alignas(inotify_event) char events[4096];
    const ssize_t n = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      const std::string name = event->len ? event->name : "";
      if (name.starts_with(prefix) && name.ends_with(".tmp")) seen = true;
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  }
  child.kill();
  child.wait();
  close(watch);
  ASSERT_TRUE(seen) << "the run did not write its analysis file";
  const std::string left = read_file(out / REPORT_CACHE);
  EXPECT_TRUE(left == previous || analysis_in(out)) << "the analysis file is cut off";
  // What a crash in the middle of the write leaves, whether or not this one
  // came that far: part of the file under a temporary name.
  const fs::path temporary = out / (prefix + "0123456789abcdef.tmp");
  testing::write_file(temporary, previous.substr(0, previous.size() / 2));
  expect_recovery(out, "analysis file");
  EXPECT_FALSE(fs::exists(temporary));
}

// The analysis file's key order is part of its format, so the run after a
// kill should write the keys as an undisturbed run does.
TEST_F(CrashSafety, KeyOrderAfterAKill) {
  KessaloProcess child(args(out), env(out));
  ASSERT_TRUE(child.wait_until([&] { return !testing::files_below(out / "de/logs").empty(); }));
  child.kill();
  child.wait();
  ASSERT_EQ(run(out).status, 0);
  EXPECT_EQ(analysis_in(out)->dump(), analysis_in(reference())->dump());
}

}  // namespace
}  // namespace kessalo
