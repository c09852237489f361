// Discovery when files to open run short or a folder cannot be read, made
// through POSIX calls.
#include <sys/resource.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "run/discovery_fixture.h"
#include "test_support.h"

namespace kessalo {
namespace {

// Lowers the number of files this process may hold open, for the lifetime
// of the object, to `headroom` more than it holds now.
class ScopedOpenFileLimit {
 public:
  explicit ScopedOpenFileLimit(rlim_t headroom) {
    getrlimit(RLIMIT_NOFILE, &old_);
    rlim_t open_now = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      (void)entry;
      ++open_now;
    }
    rlimit lowered = old_;
    lowered.rlim_cur = open_now + headroom;
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~ScopedOpenFileLimit() { setrlimit(RLIMIT_NOFILE, &old_); }
  ScopedOpenFileLimit(const ScopedOpenFileLimit&) = delete;
  ScopedOpenFileLimit& operator=(const ScopedOpenFileLimit&) = delete;

 private:
  rlimit old_{};
};

// A walk that holds one folder open per level fails deep in a tree when
// files run short, as it does wherever a folder vanishes or cannot be read;
// stopping there lost every log after it, and in each night below the
// first one visited a deep tree waits. The walk holds one folder open at a
// time and finds every log, whatever order the system lists folders in.
TEST_F(DiscoverLogs, WalkGoesOnPastFoldersDeeperThanFilesMayBeOpen) {
  constexpr int kNights = 5;
  for (int night = 0; night < kNights; ++night) {
    add(fmt::format("night{}/nina/{}", night, kMain));
    std::string deep = fmt::format("night{}/tree", night);
    for (int level = 0; level < 40; ++level) deep += "/t";
    std::filesystem::create_directories(dir / deep);
  }
  std::vector<std::string> found_logs;
  {
    const ScopedOpenFileLimit limit(16);
    found_logs = found();
  }
  EXPECT_EQ(found_logs.size(), size_t{kNights});
}

// A folder that cannot be read is counted and passed over, and the walk goes
// on with every folder after it, whatever order the system lists them in.
TEST_F(DiscoverLogs, FolderThatCannotBeReadIsCountedAndTheWalkGoesOn) {
  constexpr int kFolders = 20;
  for (int i = 0; i < kFolders; ++i) add(fmt::format("night{:02}/nina/{}", i, kMain));
  std::filesystem::create_directories(dir / "deep");
  const testing::UnreadableFolder chain(dir / "deep");

  const DiscoveredLogs result = find_logs(dir.path(), true);
  EXPECT_EQ(result.logs.size(), size_t{kFolders});
  EXPECT_EQ(result.skipped_folders, 1);
  EXPECT_TRUE(result.first_skipped.starts_with((dir / "deep/").string()))
      << result.first_skipped;
  EXPECT_TRUE(result.first_skipped.ends_with(": File name too long")) << result.first_skipped;
}

}  // namespace
}  // namespace kessalo
