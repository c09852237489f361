#include "run/discovery.h"

#include <sys/resource.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace kessalo {
namespace {

constexpr std::string_view kMain = "20240115-210344-3.0.0.1234.5678-202401.log";

std::vector<std::string> relative(const std::vector<std::filesystem::path>& logs,
                                  const std::filesystem::path& root) {
  std::vector<std::string> out;
  for (const auto& log : logs) out.push_back(log.lexically_relative(root).generic_string());
  return out;
}

class DiscoverLogs : public ::testing::Test {
 protected:
  void add(std::string_view relative_path) { testing::write_file(dir / relative_path, "x\n"); }
  std::vector<std::string> found(bool subfolders = true) {
    return relative(discover_logs(dir.path(), subfolders), dir.path());
  }
  testing::ScopedTempDir dir;
};

TEST_F(DiscoverLogs, DirectFoldersNeedNoNameTestButDeeperFoldersDo) {
  add("OldKessalo/notes.log");
  add("OldKessalo/deeper/notes.log");
  add("Template_NINA/x.LOG");
  add("Archive/2024/notes.log");
  add("Archive/2024/" + std::string(kMain));
  add("Archive/nina/notes.log");
  add("Archive/N.I.N.A/notes.log");
  add("Archive/TS-1.log");
  add("Archive/ts-1.log");
  add("Archive/12345678.txt");
  EXPECT_EQ(found(), (std::vector<std::string>{
                         "Archive/2024/" + std::string(kMain), "Archive/nina/notes.log",
                         "Archive/TS-1.log", "OldKessalo/notes.log", "Template_NINA/x.LOG"}));
}

TEST_F(DiscoverLogs, SkipsCacheAndRepositoryFoldersInAnyCase) {
  add("NINA/Logs/" + std::string(kMain));
  add("nina/.git/" + std::string(kMain));
  add("nina/LevelDB/" + std::string(kMain));
  add("nina/EBWebView/deep/" + std::string(kMain));
  EXPECT_EQ(found(), (std::vector<std::string>{"NINA/Logs/" + std::string(kMain)}));
}

TEST_F(DiscoverLogs, WithoutSubfoldersOnlyTheSearchFolderItself) {
  add(kMain);
  add("notes.log");
  add("NINA/Logs/" + std::string(kMain));
  EXPECT_EQ(found(false), (std::vector<std::string>{std::string(kMain)}));
}

TEST_F(DiscoverLogs, ResolvesLinksDropsRepeatsAndSortsWithoutCase) {
  add("NINA/Logs/b.log");
  add("NINA/Logs/A.log");
  add("nina/c.log");
  std::filesystem::create_directory_symlink(dir / "NINA", dir / "linked");
  std::filesystem::create_symlink(dir / "NINA/Logs/b.log", dir / "nina/b-link.log");
  EXPECT_EQ(found(), (std::vector<std::string>{"nina/c.log", "NINA/Logs/A.log",
                                               "NINA/Logs/b.log"}));
}

TEST_F(DiscoverLogs, MissingSearchFolderHasNoLogs) {
  for (bool subfolders : {true, false}) {
    const DiscoveredLogs result = find_logs(dir / "missing", subfolders);
    EXPECT_TRUE(result.logs.empty()) << subfolders;
    EXPECT_EQ(result.skipped_folders, 0) << subfolders;
  }
}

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

// The report's own folders below the search folder are never entered.
TEST_F(DiscoverLogs, ExcludedFoldersAreNotEntered) {
  add("report/_entry-cache/nina/" + std::string(kMain));
  add("report/nina/" + std::string(kMain));
  const std::filesystem::path excluded[] = {dir / "report/_entry-cache"};
  EXPECT_EQ(relative(find_logs(dir.path(), true, excluded).logs, dir.path()),
            (std::vector<std::string>{"report/nina/" + std::string(kMain)}));
}

}  // namespace
}  // namespace kessalo
